// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The performance map of a processed fan: its interpolated curves in the
// chosen axes, overlaid with the line settings of the current plot page
// (blade-angle or speed curves, iso-lines, lines of constant pressure or
// flow), and the bubble plot of the same map scaled to other speeds and sizes.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "model/PlotSettings.h"
#include "model/TagPath.h"
#include "model/Value.h"
#include "plotting/Canvas.h"
#include "plotting/InputPlots.h"

namespace brovik {

// Shows a message in an error box titled "Error" and lets the drawing go on.
using ErrorSink = std::function<void(const std::string&)>;

inline constexpr const char* kAxesMustDifferMessage = "X - Axis and Y - Axis must be different.";
inline constexpr const char* kNoPlotDataMessage = "No plot data available for this fan.";

// A speed and size to scale the fan to, and the colour that then replaces the
// colour of every line setting.
struct MapScaling {
    double rpm = 0;
    double diameter = 0;
    Rgba color;
};

// An axis label as the program writes it: the property, a blank and its
// unit in the unit system ("Static Pressure [Pa]").
std::string axisLabelText(std::string_view property, std::string_view unitSystem);
// The label shown for a stored one: a label the program wrote itself (with
// the unit of either system, or without a unit) shows the unit of the fan's
// system; a label the user typed shows as it is.
std::string axisLabelForDisplay(const std::string& stored, std::string_view property, std::string_view unitSystem);

// The site air density of a page's axis settings ("Density", in the fan's
// unit system): nullopt when it is absent or empty (standard air) or does not
// read as a number greater than 0 (mapDensityProblem then says so).
std::optional<double> mapDensity(const AxisSettings& axis);
// Why a page's "Density" cannot be drawn; nullopt when it is absent, empty
// or a number greater than 0.
std::optional<std::string> mapDensityProblem(const AxisSettings& axis);
// The title a map shows: the page's "Title" and, at site air, the air it is
// drawn at, as a catalog names it: "AX-24 (air of 0.0675 lb/ft3)", or
// "Air of 0.0675 lb/ft3" under an empty title.
std::string mapTitle(const std::string& title, std::optional<double> density, std::string_view unitSystem);

// The velocity-pressure factor k: total and static pressure differ by k * Q^2.
// Taken at the high-flow end of the line that reaches the largest flow.
double CFMFactor(const NumArray& data);

// Draws the map of the processed fan at fanPath for the page ctx.plotIndex
// onto the canvas without clearing it, ending with showPlot. With a
// "Density" on the page (and ctx.siteAir) the fan is drawn at that site air,
// as atSiteAir rates it: at the same speed and flow pressures and power times
// r = rho / rho_std, efficiencies as they are, noise plus 20 log10 r, FEI at
// site air; the measured points are carried alike (their efficiencies as
// measured), and the title names the air. A "Density" that does not read is
// said through showError and the map is drawn at standard air. Problems of one
// line setting go to showError and the other settings are still drawn; the
// returned text is an error that stopped the drawing (equal axis labels, an
// unknown axis property, a failed fit). What was drawn before it stays.
std::optional<std::string> plotInterpolation(Canvas& canvas, const PlotContext& ctx, const TagPath& fanPath,
                                             const std::optional<MapScaling>& scaling, const ErrorSink& showError);

// The bubble plot: the map once per speed and size of the page's "rpmScale"
// and "diameterScale" ("All combinations" or "Pairs"), each in a colour of
// the page's colour map, with a legend.
std::optional<std::string> bubblePlot(Canvas& canvas, const PlotContext& ctx, const TagPath& fanPath,
                                      const ErrorSink& showError);

// The measured points of the input fan a processed fan was made from, in the
// page's axes, annotated with the page's "rawData" property; at site air of
// density ratio densityRatio (1: standard air) carried there as the map is.
void plotRawData(Canvas& canvas, const PlotContext& ctx, const TagPath& fanPath, const PlotStyle& style,
                 const ErrorSink& showError, double densityRatio = 1.0);

// Replaces the line settings of a processed fan's page (plotIndex 1 to 4) by
// lines, a map of line id to line setting as the project stores them, each
// checked as a hand-written one (lineSettingProblem). The error text says
// what is wrong when it cannot.
std::optional<std::string> replaceLineSettings(Value& root, const TagPath& fanPath, int plotIndex, const Value& lines);

// Sets the "Density" of a processed fan's page (plotIndex 1 to 4) to a site
// air density in the fan's unit system (brovik-cli plot --density). The error
// text says what is wrong when it cannot.
std::optional<std::string> replaceMapDensity(Value& root, const TagPath& fanPath, int plotIndex, double density);

// The processed-fan branch of updatePlot: the plain map for "Original only",
// the bubble plot otherwise.
ProcessedFanPlotter processedFanPlotter(ErrorSink showError);

}  // namespace brovik
