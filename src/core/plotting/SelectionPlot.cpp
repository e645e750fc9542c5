// SPDX-License-Identifier: GPL-3.0-or-later
#include "plotting/SelectionPlot.h"

#include <algorithm>
#include <cmath>

#include "model/NumberText.h"
#include "model/PlotSettings.h"
#include "model/Properties.h"
#include "model/TreeKeys.h"
#include "plotting/InputPlots.h"

namespace brovik {

namespace {

constexpr Rgba kBracketColor{0x80, 0x80, 0x80, 255};
// Both ends are included, so the curve has 59 equal steps.
constexpr int kSystemCurvePoints = 60;
constexpr double kLabelLift = 0.04;  // of the map's greatest value on the y axis

// Finds the column of the map's data that the page shows on its x or y axis. Pages count from 1
// and the entries list from 0; page wraps to a huge number for plotIndex 0, so the test of
// plotIndex must stay beside the size test. A missing record or an unknown property gives nullopt,
// and the caller then draws the map alone.
std::optional<std::size_t> axisOf(const Map& record, int plotIndex, bool x) {
    const Value* entries = record.find(kEntries);
    if (!entries || !entries->isList()) return std::nullopt;
    const auto page = static_cast<std::size_t>(plotIndex - 1);
    if (plotIndex < 1 || page >= entries->asList().size()) return std::nullopt;
    const Value* axis = entries->asList()[page].get(kAxis);
    if (!axis || !axis->isMap()) return std::nullopt;
    const AxisSettings settings = AxisSettings::fromRecord(axis->asMap());
    const auto p = propertyIndex(x ? settings.xChoiceOr() : settings.yChoiceOr());
    if (!p) return std::nullopt;
    return static_cast<std::size_t>(*p);
}

// The data is indexed by point, property and line; this takes one property along one line. NaN
// points are kept, so x and y columns of the same line stay paired.
std::vector<double> lineColumn(const NumArray& d, std::size_t p, std::size_t line) {
    std::vector<double> out(d.dim(0));
    for (std::size_t i = 0; i < d.dim(0); ++i) out[i] = d(i, p, line);
    return out;
}

std::vector<double> column(const NumArray& d, std::size_t p) {
    std::vector<double> out(d.dim(0));
    for (std::size_t i = 0; i < d.dim(0); ++i) out[i] = d(i, p);
    return out;
}

// Strips the brackets of the unit label, "[Pa]" to "Pa". The length test comes first because
// size() - 2 would wrap on a shorter label.
std::string unitOf(const Candidate& c, int p) {
    const std::string_view label = unitLabels(c.units)[static_cast<std::size_t>(p)];
    if (label.size() < 2 || label.front() != '[') return {};
    return std::string(label.substr(1, label.size() - 2));
}

}  // namespace

// A speed is shown without decimals and an angle rounded to one. A NaN power leaves out the
// separator and the second part altogether.
std::string dutyLabel(const Candidate& c) {
    std::string text = c.kind == FanKind::Speed ? formatRounded(c.value, 0) + " RPM"
                                                : formatShortest(roundHalfEven(c.value, 1)) + "\u00b0";
    const double power = c.properties[Power];
    // The decimals of the selection table, so that map and table agree.
    if (!std::isnan(power)) text += " \u00b7 " + formatRounded(power, displayPrecision(Power, c.units)) + " " + unitOf(c, Power);
    return text;
}

// Draws in layers: the map, the curves that lead to the duty point, then the mark and its label
// last.
std::optional<std::string> plotSelection(Canvas& canvas, const PlotContext& ctx, const std::string& run,
                                         const DutyPoint&, const Candidate& c, const ErrorSink& showError) {
    // The map is the fan's own, at standard air in its own units: the duty
    // point as it was looked up there.
    const DutyPoint& duty = c.standardDuty;
    // Needed here because plotInterpolation draws onto the canvas without clearing it.
    canvas.clearPlot();
    if (!ctx.root) return std::nullopt;
    const TagPath path = candidatePath(run, c);
    const Value* node = findNode(*ctx.root, path);
    if (!node || !node->isMap()) return std::nullopt;
    const Map& record = node->asMap();
    // A copy, so that switching off site air does not reach the caller's context; a "Density" on
    // the page then has no effect on this map.
    PlotContext standardAir = ctx;
    standardAir.siteAir = false;
    // The error is kept and returned at the end instead of at once, so a map that stopped halfway
    // still gets its duty point.
    std::optional<std::string> error = plotInterpolation(canvas, standardAir, path, std::nullopt, showError);

    const auto xProp = axisOf(record, ctx.plotIndex, true);
    const auto yProp = axisOf(record, ctx.plotIndex, false);
    const Value* data = record.find("data");
    // A duty point that was not reached has nothing to mark, so the map stands alone. The rank is
    // tested here because everything below indexes the data by point, property and line.
    if (!c.reached || !xProp || !yProp || !data || !data->isArray() || data->asArray().rank() != 3) {
        canvas.showPlot();
        return error;
    }
    const NumArray& d = data->asArray();
    if (c.kind == FanKind::BladeAngle) {
        // The two lines the point lies between, each labelled with its
        // angle: the lower one at its end, the upper one at its start, so
        // the two labels never cover each other where the lines run close.
        const PlotStyle style = PlotStyle().withColor(kBracketColor).withLineWidth(1.0);
        const Value* angles = record.find(kInterpolationAngles);
        const auto angleText = [&](std::size_t l) -> std::optional<std::string> {
            if (!angles || !angles->isArray() || l >= angles->asArray().size()) return std::nullopt;
            return formatShortest(roundHalfEven(angles->asArray()(l), 1)) + "\u00b0";
        };
        // The line numbers come from the candidate, not from this record, so each is checked
        // against the number of lines before it is used.
        if (c.lowerLine < d.dim(2)) {
            const auto text = angleText(c.lowerLine);
            canvas.plot(lineColumn(d, *xProp, c.lowerLine), lineColumn(d, *yProp, c.lowerLine),
                        text ? std::optional<std::string>(*text + "end") : std::nullopt, style);
        }
        // A point that lies exactly on one line has equal line numbers; that line is then drawn
        // once, with its label at the end.
        if (c.upperLine != c.lowerLine && c.upperLine < d.dim(2)) {
            const std::vector<double> x = lineColumn(d, *xProp, c.upperLine), y = lineColumn(d, *yProp, c.upperLine);
            canvas.plot(x, y, std::nullopt, style);
            const auto text = angleText(c.upperLine);
            // The label goes to the first point finite on both axes: with x of NaN, NaN, 3 and
            // finite y it sits at the third point. The break keeps it to one label.
            for (std::size_t i = 0; text && i < x.size(); ++i)
                if (std::isfinite(x[i]) && std::isfinite(y[i])) {
                    canvas.placeText(PlacedText{*text, x[i], y[i], kBracketColor, "curve-label"});
                    break;
                }
        }
    } else {
        const NumArray scaled = scaledLineOf(record, c);
        if (!scaled.empty())
            canvas.plot(column(scaled, *xProp), column(scaled, *yProp), formatRounded(c.value, 0) + " RPMend",
                        PlotStyle().withColor(colors::orange).withLineWidth(1.5));
        // The system curve is a parabola of pressure over flow, so it is drawn only when the page
        // shows flow against the same kind of pressure as the duty point's.
        if (*xProp == VolumeFlow && static_cast<int>(*yProp) == duty.pressureProperty()) {
            // Up to a little above the highest pressure of the fan's curve.
            double top = duty.pressure;
            for (std::size_t i = 0; i < scaled.dim(0); ++i)
                if (std::isfinite(scaled(i, *yProp))) top = std::max(top, scaled(i, *yProp));
            // Solves p * (x / Q)^2 = 1.1 * top for x. With a duty of 200 at flow 10 and a top of
            // 250, reach is 10 * sqrt(275 / 200) = 11.73, where the curve arrives at 275. A duty
            // pressure of 0 cannot be divided by; the curve then runs flat to 1.2 times the flow.
            const double reach = duty.pressure > 0 ? duty.flow * std::sqrt(1.1 * top / duty.pressure) : 1.2 * duty.flow;
            std::vector<double> x(kSystemCurvePoints), y(kSystemCurvePoints);
            for (int i = 0; i < kSystemCurvePoints; ++i) {
                // Multiplying by reach first keeps the division in floating point; i / 59 alone
                // would be 0 for every point but the last.
                x[i] = reach * i / (kSystemCurvePoints - 1);
                y[i] = duty.pressure * (x[i] / duty.flow) * (x[i] / duty.flow);
            }
            canvas.plot(x, y, std::nullopt,
                        PlotStyle().withColor(colors::black).withLineWidth(1.0).withLineStyle(LineStyle::Dashed));
        }
    }
    // The mark, and its label a little above it so that it leaves the mark free.
    const double x = c.atStandardAir[*xProp], y = c.atStandardAir[*yProp];
    // The greatest finite value over all lines of the map sets the label's distance, so it follows
    // the scale of the map and not the height of the point: a top of 500 lifts the label by 20,
    // whether the point is at 50 or at 400.
    double top = y;
    for (std::size_t i = 0; i < d.dim(0); ++i)
        for (std::size_t l = 0; l < d.dim(2); ++l)
            if (std::isfinite(d(i, *yProp, l))) top = std::max(top, d(i, *yProp, l));
    // A curve of one point with line width 0, so only the circle shows.
    canvas.plot({x}, {y}, std::nullopt,
                PlotStyle().withColor(colors::orange).withLineWidth(0).withMarker(Marker::Circle).withMarkerSize(12));
    // A second curve of one point, without line or marker, exists only to carry the label.
    canvas.plot({x}, {y + kLabelLift * top}, dutyLabel(c) + "end",
                PlotStyle().withColor(colors::black).withLineWidth(0).withMarker(Marker::None));
    canvas.showPlot();
    return error;
}

}  // namespace brovik
