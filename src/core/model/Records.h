// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Builders of the standard records of the project tree: the root, the
// default axis settings of a plot page, the default line setting, a plot-page
// entry and the skeletons of processed families and fans.

#include <optional>
#include <string>
#include <vector>

#include "model/Value.h"

namespace brovik {

inline constexpr int kPlotPageCount = 4;
// Plot pages in order; the page number minus one is the position in "Entries".
inline constexpr const char* kPlotPages[kPlotPageCount] = {"Pressure", "Power", "Efficiency", "Noise"};

// A root with its two branches, each holding only "e" = 0.
Value newProjectRoot();

// The default axis settings ("Xlab", "Ylab", "Xchoice", "Ychoice", "Title",
// "rawData", "rpmScale", "diameterScale", "scaleOption", "colormap").
Map standardInterpolationPlot();

// The default line setting; "Prop" is the fan's interpolation property.
Map defaultLineSetting(const std::string& interpolationProperty);

// A plot-page entry with default axis settings and no lines; with an
// interpolation property (processed fans) it carries "Interpolation Property".
Map defaultPlotEntry(const std::optional<std::string>& interpolationProperty = std::nullopt);

// "Entries": four default plot-page entries.
List defaultEntries(const std::optional<std::string>& interpolationProperty = std::nullopt);

// The record of a new processed family: "e" = 0 and default "Entries".
Map processedFamilySkeleton();

// What a processed fan copies from its source fan.
struct ProcessedFanSource {
    std::string familyKey;
    std::string fanKey;
    std::string interpolationProperty;
    Value units;
    Value motorDrive;
    Value frequency;
    Value measuredRpm;
    Value diameter;
    Value feiBase;
};

// The record of a processed fan in its fixed entry order.
// "Input Angles" is a list of numbers; "Interpolation Angles" a numeric vector.
Map processedFanSkeleton(const ProcessedFanSource& source, NumArray data, NumArray interpolationAngles,
                         const std::vector<double>& inputAngles);

// The smallest whole number whose decimal text is not yet a key of properties.
std::string nextLineId(const Map& properties);

}  // namespace brovik
