// SPDX-License-Identifier: GPL-3.0-or-later
#include "plotting/DataSheet.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "curves/ExactContours.h"
#include "model/NumberText.h"
#include "model/Records.h"
#include "selection/SelectionSteps.h"
#include "selection/SiteAir.h"

namespace brovik {

namespace {

// Turns a selected candidate into the data sheet's text and draws its charts, plus an overlay
// comparing several candidates. Operating-point figures come from shownProperties, whereas curves
// are read from the fan's record and carried to site air and customer units by SheetScale. Each
// chart function clears the canvas first and ends in showPlot on every path, also when there is no
// curve to draw. The axis limits come last, because they depend on the largest finite values met
// while the curves were collected.
constexpr Rgba kNeighbourColor{0xb0, 0xb0, 0xb0, 255};
constexpr Rgba kIslandColor{0x4c, 0x9a, 0x6a, 255};
constexpr Rgba kCurveColor{0x1f, 0x4e, 0x9a, 255};
constexpr int kNeighbours = 2;  // lines drawn on either side of the selected one

// From the fan's processed lines (standard air, its own units) to the sheet
// (site air, the customer's units).
struct SheetScale {
    // The first three are multipliers and noise is a decibel term that is added, so these defaults
    // leave values unchanged.
    double flow = 1, pressure = 1, power = 1, noise = 0;

    static SheetScale of(const DutyPoint& duty, const Candidate& c) {
        auto factor = [&](Quantity q) {
            // Where unitFactor offers no conversion the factor is 1, and the number passes through
            // as it is.
            return unitFactor(q, fanUnit(q, c.units), duty.units.of(q, c.units)).value_or(1.0);
        };
        // Only pressure and power carry the density ratio: at 0.9, a pressure of 500 becomes 450
        // before the unit factor, while flow gets the unit factor alone.
        return {factor(Quantity::Flow), c.densityRatio * factor(Quantity::Pressure),
                c.densityRatio * factor(Quantity::Power), soundPowerDensityTerm(c.densityRatio)};
    }
    // Efficiencies fall to the default case and keep their value, as pressure and power change by
    // the same density ratio and it cancels out.
    double apply(int property, double v) const {
        switch (property) {
            case VolumeFlow: return v * flow;
            case StaticPressure:
            case TotalPressure: return v * pressure;
            case Power: return v * power;
            case Noise: return v + noise;
            default: return v;
        }
    }
};

std::string valueText(double v, int decimals) { return std::isnan(v) ? "-" : formatRounded(v, decimals); }

// Speeds are rounded to whole RPM; any other kind is written as a blade angle, rounded to one
// decimal.
std::string lineValueText(FanKind kind, double v) {
    return kind == FanKind::Speed ? formatRounded(v, 0) + " RPM" : formatShortest(roundHalfEven(v, 1)) + "\u00b0";
}

// The result points into the tree under in.root, so it is valid only while that tree is unchanged.
// Null covers a missing root, a path that finds nothing and a node that is not a map; callers must
// test for it.
const Map* recordOf(const DataSheetInput& in) {
    if (!in.root) return nullptr;
    const Value* node = findNode(*in.root, candidatePath(in.run, in.candidate));
    return node && node->isMap() ? &node->asMap() : nullptr;
}

// Gives one value per curve point and drops none, so two columns of the same curve stay paired by
// index for plotting.
std::vector<double> columnOf(const std::vector<selection::Point>& curve, int p, const SheetScale& s) {
    std::vector<double> out;
    for (const auto& point : curve) out.push_back(s.apply(p, point[static_cast<std::size_t>(p)]));
    return out;
}

// start is the running maximum, which lets callers fold several curves into one limit.
// Not-a-number and infinite values are skipped, and an empty column returns start.
double finiteMax(const std::vector<double>& v, double start) {
    for (double x : v)
        if (std::isfinite(x)) start = std::max(start, x);
    return start;
}

std::string axisText(int property, const std::string& unit) {
    std::string text(dataIndices[static_cast<std::size_t>(property)]);
    return unit.empty() ? text : text + " [" + unit + "]";
}

// A line width of 0 leaves just the marker.
void drawDuty(Canvas& canvas, double x, double y) {
    canvas.plot({x}, {y}, std::nullopt,
                PlotStyle().withColor(colors::orange).withLineWidth(0).withMarker(Marker::Circle).withMarkerSize(10),
                ItemInfo{"duty", "", std::nullopt});
}

// The system curve p = dp (q / dq)^2 through the duty point up to the top of
// the chart, the duty point, and the chart's limits.
void drawSystemCurveAndDuty(Canvas& canvas, double dq, double dp, double xmax, double ymax) {
    std::vector<double> sx, sy;
    for (int k = 0; k <= 40; ++k) {
        const double q = xmax * k / 40.0;
        // Pressure grows with the square of flow: at twice dq it is four times dp. With dq at zero
        // the division is avoided and the curve lies flat on the axis.
        const double p = dq > 0 ? dp * (q / dq) * (q / dq) : 0.0;
        // For a positive dp the pressure only rises with q, so the first sample above the top ends
        // the curve; it stops at the last sample below ymax, not exactly on it.
        if (p > ymax) break;
        sx.push_back(q);
        sy.push_back(p);
    }
    canvas.plot(sx, sy, std::nullopt,
                PlotStyle().withColor(colors::black).withLineWidth(1.0).withLineStyle(LineStyle::Dashed),
                ItemInfo{"system", "", std::nullopt});
    drawDuty(canvas, dq, dp);
    canvas.limits({0, xmax}, {0, ymax});
    canvas.showPlot();
}

}  // namespace

DataSheetText dataSheetText(const DataSheetInput& in) {
    const Candidate& c = in.candidate;
    const DutyPoint& duty = in.duty;
    // units and values are both indexed by property number, so one index picks a figure together
    // with its unit.
    const auto units = shownUnitNames(c.units, duty.units);
    const auto values = shownProperties(c, duty.units);
    const bool imperial = c.units == "Imperial";
    DataSheetText out;
    out.title = "Data Sheet: " + c.family + " / " + c.fan;
    out.heading = in.heading.empty() ? "Fan Data Sheet" : in.heading;
    out.letter = imperial;

    const int kind = duty.pressureProperty();
    const std::string kindName = duty.kind == PressureKind::Static ? "static" : "total";
    const std::string densityUnit = imperial ? "lb/ft3" : "kg/m3";
    // The Duty Point line prints the flow and pressure of duty itself, whereas the table further
    // down prints the candidate's values. The two can differ.
    out.facts = {
        {"Program", in.program + (in.version.empty() ? "" : " " + in.version)},
        {"Date", in.date},
        {"Project", in.project},
        {"Fan", c.fan},
        {"Family", c.family},
        {c.kind == FanKind::Speed ? "Speed" : "Blade Angle", c.reached ? lineValueText(c.kind, c.value) : "-"},
        {"Duty Point", formatRounded(duty.flow, shownDecimals(VolumeFlow, units[VolumeFlow])) + " " +
                           units[VolumeFlow] + ", " +
                           formatRounded(duty.pressure, shownDecimals(kind, units[static_cast<std::size_t>(kind)])) +
                           " " + units[static_cast<std::size_t>(kind)] + " " + kindName},
        {"Site Air", formatRounded(c.density(), imperial ? 4 : 3) + " " + densityUnit +
                         (c.densityRatio == 1.0 ? " (standard air)"
                                                : " (" + formatRounded(c.densityRatio, 3) + " of standard air)")},
        {"Measured Range", c.inRange ? "within the measured lines" : "outside the measured lines"},
    };
    // Without a record the default settings are used, so the FEI row still gets a base in its
    // label.
    const FanSettings settings = [&] {
        const Map* record = recordOf(in);
        return record ? FanSettings::fromRecord(*record) : FanSettings{};
    }();
    // Only 5 reads as the total pressure base; every other setting is labelled static.
    const std::string feiBase = settings.FEIBase == 5 ? "total pressure base" : "static pressure base";
    const std::pair<int, std::string> rows[] = {
        {VolumeFlow, "Volume Flow"},
        {StaticPressure, "Static Pressure"},
        {TotalPressure, "Total Pressure"},
        {Power, "Power"},
        {TotalEfficiency, "Total Efficiency"},
        {StaticEfficiency, "Static Efficiency"},
        {MotorEfficiency, "Motor Efficiency"},
        {FanEnergyIndex, "FEI (" + feiBase + ")"},
        {Noise, "Noise"},
    };
    for (const auto& [p, label] : rows) {
        const auto i = static_cast<std::size_t>(p);
        // The motor model gives a fraction; the sheet reads it in percent.
        if (p == MotorEfficiency)
            out.table.push_back({label, valueText(100.0 * values[i], 1), "%"});
        else
            out.table.push_back({label, valueText(values[i], shownDecimals(p, units[i])), units[i]});
    }
    if (!c.reason.empty()) out.notes.push_back(c.reason);
    // An unreached candidate gets no such note; its speed or blade angle is already shown as "-"
    // in the facts.
    if (c.reached && !c.inRange)
        out.notes.push_back("The duty point lies outside what was measured: the values there are extrapolated.");
    if (c.densityRatio != 1.0)
        out.notes.push_back("Rated at site air: pressures and power in proportion to the density, sound power by "
                            "20 log10 of the density ratio, FEI by AMCA 208 at the site density.");
    out.notes.push_back("Efficiencies, motor efficiency and FEI follow from flow, pressures and power at the duty "
                        "point.");
    return out;
}

// Draws from the general to the particular: neighbouring lines, islands, the selected curve, then
// the system curve and duty point. Neighbours and the selected curve widen xmax and ymax on the
// way, so the limits can be set only after both; islands do not take part.
void drawDataSheetCurves(Canvas& canvas, const DataSheetInput& in) {
    canvas.clearPlot();
    const Candidate& c = in.candidate;
    const Map* record = recordOf(in);
    const auto lines = record ? selection::linesOf(*record) : std::nullopt;
    const int kind = in.duty.pressureProperty();
    const auto units = shownUnitNames(c.units, in.duty.units);
    const SheetScale scale = SheetScale::of(in.duty, c);
    // Labelling comes before the early return so that a chart without curves still names its axes.
    canvas.label(axisText(VolumeFlow, units[VolumeFlow]), axisText(kind, units[static_cast<std::size_t>(kind)]));
    if (!lines || !c.reached) {
        canvas.showPlot();
        return;
    }
    // The map at the sheet's air and units.
    NumArray data = *lines->data;
    // data is indexed by point, property and line. Converting all of it once means the neighbours
    // and islands below read finished values; applying scale to them again would count density and
    // units twice.
    for (std::size_t i = 0; i < data.dim(0); ++i)
        for (int p = 0; p < kPropertyCount; ++p)
            for (std::size_t l = 0; l < data.dim(2); ++l)
                data(i, static_cast<std::size_t>(p), l) = scale.apply(p, data(i, static_cast<std::size_t>(p), l));

    double xmax = 0, ymax = 0;
    // Lines are stored in any order, so neighbours are found by rank in ascending order rather
    // than by storage index. A line missing from order gets the rank order.size(), one past the
    // last.
    const std::vector<std::size_t> order = lines->ascending();
    const auto at = [&](std::size_t line) {
        return static_cast<std::ptrdiff_t>(std::find(order.begin(), order.end(), line) - order.begin());
    };
    // Signed arithmetic is needed, as the subtraction can go below zero before it is clamped.
    // Ranks 4 and 5 of 12 lines give 2 to 7; ranks 0 and 1 give 0 to 3.
    const std::ptrdiff_t from = std::max<std::ptrdiff_t>(0, std::min(at(c.lowerLine), at(c.upperLine)) - kNeighbours);
    const std::ptrdiff_t to = std::min<std::ptrdiff_t>(static_cast<std::ptrdiff_t>(order.size()) - 1,
                                                       std::max(at(c.lowerLine), at(c.upperLine)) + kNeighbours);
    for (std::ptrdiff_t k = from; k <= to; ++k) {
        const std::size_t l = order[static_cast<std::size_t>(k)];
        std::vector<double> x, y;
        for (std::size_t i = 0; i < data.dim(0); ++i) {
            x.push_back(data(i, VolumeFlow, l));
            y.push_back(data(i, static_cast<std::size_t>(kind), l));
        }
        xmax = finiteMax(x, xmax);
        ymax = finiteMax(y, ymax);
        // Only the outermost neighbours are named: the ends of close lines crowd.
        const bool named = k == from || k == to;
        canvas.plot(x, y, named ? std::optional(lineValueText(c.kind, (*lines->values)[l]) + "end") : std::nullopt,
                    PlotStyle().withColor(kNeighbourColor).withLineWidth(1.0),
                    ItemInfo{"curve", c.interpolationProperty(), (*lines->values)[l]});
    }
    // Efficiency islands of the duty's kind, at round values below the best.
    const int eff = in.duty.kind == PressureKind::Static ? StaticEfficiency : TotalEfficiency;
    // The best value is sought over all lines, not just the neighbours drawn. It stays at -1 when
    // no efficiency is finite, which skips the islands.
    double best = -1;
    for (std::size_t i = 0; i < data.dim(0); ++i)
        for (std::size_t l = 0; l < data.dim(2); ++l)
            if (std::isfinite(data(i, static_cast<std::size_t>(eff), l)))
                best = std::max(best, data(i, static_cast<std::size_t>(eff), l));
    if (best > 0) {
        // A best of 83.2 gives a top of 80 and the levels 80, 75, 70, 60 and 50.
        const double top = std::floor(best / 5.0) * 5.0;
        for (double level : {top, top - 5, top - 10, top - 20, top - 30}) {
            // When the best is itself a multiple of five, top equals it and is passed over: at 80
            // the first island is 75. For a low best such as 22, the levels 0 and -10 are dropped.
            if (!(level > 0) || level >= best) continue;
            for (const IsoLine& iso : exactContours(data, static_cast<std::size_t>(eff), VolumeFlow,
                                                    static_cast<std::size_t>(kind), level)) {
                // A contour of fewer than two points has no line to draw.
                if (iso.x.size() < 2) continue;
                canvas.plot(iso.x, iso.y, formatShortest(level) + " %end",
                            PlotStyle().withColor(kIslandColor).withLineWidth(1.0),
                            ItemInfo{"iso", std::string(dataIndices[static_cast<std::size_t>(eff)]), level});
            }
        }
    }
    // The fan's curve at the selected value, the system curve and the duty point.
    const auto curve = curveAtSelection(*record, c);
    // curveAtSelection reads the unconverted record, so its points need scale here, unlike data
    // above. The record cannot be null at this point, since lines would then be empty and the
    // function would have returned.
    const std::vector<double> cx = columnOf(curve, VolumeFlow, scale), cy = columnOf(curve, kind, scale);
    canvas.plot(cx, cy, lineValueText(c.kind, c.value) + "end", PlotStyle().withColor(kCurveColor).withLineWidth(2.0),
                ItemInfo{"curve", c.interpolationProperty(), c.value});
    const auto shownValues = shownProperties(c, in.duty.units);
    const double dq = shownValues[VolumeFlow], dp = shownValues[static_cast<std::size_t>(kind)];
    // Including dq and dp keeps the duty point on the chart even when it lies beyond every curve:
    // curves ending at a flow of 10 with a duty of 12 give an axis up to 12.6.
    xmax = std::max(finiteMax(cx, xmax), dq) * 1.05;
    ymax = std::max(finiteMax(cy, ymax), dp) * 1.1;
    drawSystemCurveAndDuty(canvas, dq, dp, xmax, ymax);
}

// Has no system curve, so it marks the duty point with drawDuty and sets its own limits, with the
// same margins as the pressure chart.
void drawDataSheetPower(Canvas& canvas, const DataSheetInput& in) {
    canvas.clearPlot();
    const Candidate& c = in.candidate;
    const Map* record = recordOf(in);
    const auto units = shownUnitNames(c.units, in.duty.units);
    canvas.label(axisText(VolumeFlow, units[VolumeFlow]), axisText(Power, units[Power]));
    if (!record || !c.reached) {
        canvas.showPlot();
        return;
    }
    const SheetScale scale = SheetScale::of(in.duty, c);
    const auto curve = curveAtSelection(*record, c);
    const std::vector<double> x = columnOf(curve, VolumeFlow, scale), y = columnOf(curve, Power, scale);
    canvas.plot(x, y, lineValueText(c.kind, c.value) + "end", PlotStyle().withColor(kCurveColor).withLineWidth(2.0),
                ItemInfo{"curve", "Power", c.value});
    const auto shownValues = shownProperties(c, in.duty.units);
    // The marker uses the candidate's shown flow and power, which are in the same units as the
    // scaled curve.
    drawDuty(canvas, shownValues[VolumeFlow], shownValues[Power]);
    canvas.limits({0, std::max(finiteMax(x, 0), shownValues[VolumeFlow]) * 1.05},
                  {0, std::max(finiteMax(y, 0), shownValues[Power]) * 1.1});
    canvas.showPlot();
}

}  // namespace brovik

namespace brovik {

namespace {

// Six colours told apart in print and by most colour-blind readers.
constexpr Rgba kCompared[kMaxCompared] = {{0x1f, 0x77, 0xb4, 255}, {0xd6, 0x27, 0x28, 255},
                                          {0x2c, 0xa0, 0x2c, 255}, {0x94, 0x67, 0xbd, 255},
                                          {0xff, 0x7f, 0x0e, 255}, {0x8c, 0x56, 0x4b, 255}};

}  // namespace

// Each candidate gets its own SheetScale towards the units of the one duty, so fans with different
// densities or native units can share the axes.
void drawCandidateOverlay(Canvas& canvas, const Value& root, const std::string& run, const DutyPoint& duty,
                          const std::vector<Candidate>& candidates) {
    canvas.clearPlot();
    const int kind = duty.pressureProperty();
    // dq and dp begin as the figures of duty and are replaced by the shown values of the first
    // candidate drawn.
    double xmax = 0, ymax = 0, dq = duty.flow, dp = duty.pressure;
    std::string xUnit, yUnit;
    std::size_t drawn = 0;
    for (const Candidate& c : candidates) {
        // drawn counts curves, not candidates looked at, so a skipped candidate uses up neither a
        // place nor a colour, and the index into kCompared stays in range. Of eight candidates
        // with the second unreached, the first and the third to seventh are drawn.
        if (drawn == kMaxCompared) break;
        const Value* node = findNode(root, candidatePath(run, c));
        if (!c.reached || !node || !node->isMap()) continue;
        const SheetScale scale = SheetScale::of(duty, c);
        const auto curve = curveAtSelection(node->asMap(), c);
        const std::vector<double> x = columnOf(curve, VolumeFlow, scale), y = columnOf(curve, kind, scale);
        canvas.plot(x, y, c.fan + " " + lineValueText(c.kind, c.value) + "end",
                    PlotStyle().withColor(kCompared[drawn]).withLineWidth(1.5),
                    ItemInfo{"curve", c.interpolationProperty(), c.value});
        xmax = finiteMax(x, xmax);
        ymax = finiteMax(y, ymax);
        // The first curve drawn settles the axis units and the duty point for the whole chart;
        // later candidates only widen the limits.
        if (drawn == 0) {
            const auto units = shownUnitNames(c.units, duty.units);
            const auto shownValues = shownProperties(c, duty.units);
            xUnit = units[VolumeFlow];
            yUnit = units[static_cast<std::size_t>(kind)];
            dq = shownValues[VolumeFlow];
            dp = shownValues[static_cast<std::size_t>(kind)];
        }
        ++drawn;
    }
    // Units are known only after the loop. If nothing was drawn they are empty, and axisText
    // leaves out the brackets.
    canvas.label(axisText(VolumeFlow, xUnit), axisText(kind, yUnit));
    if (drawn == 0) {
        canvas.showPlot();
        return;
    }
    xmax = std::max(xmax, dq) * 1.05;
    ymax = std::max(ymax, dp) * 1.1;
    drawSystemCurveAndDuty(canvas, dq, dp, xmax, ymax);
}

}  // namespace brovik
