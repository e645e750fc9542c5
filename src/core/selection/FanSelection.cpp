// SPDX-License-Identifier: GPL-3.0-or-later
#include "selection/FanSelection.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "interpolation/ScaledFan.h"
#include "model/NumberText.h"
#include "model/TreeKeys.h"
#include "selection/SelectionSteps.h"
#include "selection/SiteAir.h"

namespace brovik {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr int kCurvePoints = 80;  // flows of a blade-angle fan's curve at its selected angle

std::string shown(double value, int property) {
    return formatShortest(roundHalfEven(value, dataIndicesCatPrec[static_cast<std::size_t>(property)]));
}

// The limits a candidate breaks, as one text; empty when it keeps them all.
// A limited property that is not known breaks its limit: the fan cannot be
// shown to keep it. Limits are in the units the candidate is shown in.
// The speed a fan runs at the duty point: the selected speed, or the
// blade-angle fan's measured speed (not-a-number when it has none).
double runningSpeed(const Candidate& c, const Map& record) {
    if (c.kind == FanKind::Speed) return c.value;
    const Value* rpm = record.find("Measured RPM");
    if (rpm && rpm->isNumber()) return rpm->toDouble();
    if (rpm && rpm->isText()) return parseDouble(rpm->asText()).value_or(kNaN);
    return kNaN;
}

double tipSpeed(const Candidate& c, const Map& record) {
    const Value* d = record.find("Diameter");
    const double diameter = d && d->isNumber() ? d->toDouble() : kNaN;
    const double metresOrFeet = c.units == "Imperial" ? diameter / 12.0 : diameter;
    const double perMinute = std::acos(-1.0) * metresOrFeet * runningSpeed(c, record);
    return c.units == "Imperial" ? perMinute : perMinute / 60.0;
}

// How far right of the pressure peak of its curve the duty flow lies, in
// percent of the peak's flow (not-a-number without a curve).
double stallMarginOf(const Candidate& c, const Map& record) {
    const auto curve = curveAtSelection(record, c);
    const auto p = static_cast<std::size_t>(c.standardDuty.pressureProperty());
    double peak = -std::numeric_limits<double>::infinity(), peakFlow = kNaN;
    for (const auto& point : curve)
        if (std::isfinite(point[p]) && std::isfinite(point[VolumeFlow]) && point[p] > peak) {
            peak = point[p];
            peakFlow = point[VolumeFlow];
        }
    if (std::isnan(peakFlow)) return kNaN;
    // A curve that falls from its first point has no unstable side.
    if (peakFlow <= 0) return std::numeric_limits<double>::infinity();
    return 100.0 * (c.standardDuty.flow - peakFlow) / peakFlow;
}

// The engineer's limits on speed, tip speed and stall margin.
void checkRunningLimits(const Candidate& c, const Map& record, const SelectionLimits& limits,
                        std::vector<std::string>& why) {
    const bool imperial = c.units == "Imperial";
    auto above = [&](const std::optional<double>& limit, double v, const char* name, const char* unit, int decimals) {
        if (!limit) return;
        if (std::isnan(v))
            why.push_back(std::string("The fan has no ") + name + " to check.");
        else if (v > *limit)
            why.push_back(std::string(name) + " " + formatRounded(v, decimals) + " " + unit + " is above the limit " +
                          formatShortest(*limit) + " " + unit + ".");
    };
    above(limits.maxSpeed, c.reached ? runningSpeed(c, record) : kNaN, "Speed", "RPM", 0);
    above(limits.maxTipSpeed, c.reached ? tipSpeed(c, record) : kNaN, "Tip speed", imperial ? "ft/min" : "m/s",
          imperial ? 0 : 1);
    if (limits.stallMargin) {
        const double margin = c.reached ? stallMarginOf(c, record) : kNaN;
        if (std::isnan(margin))
            why.push_back("The fan's curve has no pressure peak to check the stall margin against.");
        else if (margin < *limits.stallMargin)
            why.push_back("The duty flow lies " + formatRounded(margin, 1) +
                          " % right of the pressure peak, less than the stall margin " +
                          formatShortest(*limits.stallMargin) + " %.");
    }
}

std::string brokenLimits(const Candidate& c, const Map& record, const SelectionLimits& limits,
                         const CustomerUnits& units) {
    const auto shownValues = shownProperties(c, units);
    const auto unitNames = shownUnitNames(c.units, units);
    std::vector<std::string> why;
    auto check = [&](const std::optional<double>& limit, int p, const char* name, bool atLeast) {
        if (!limit) return;
        const double v = shownValues[static_cast<std::size_t>(p)];
        const std::string& u = unitNames[static_cast<std::size_t>(p)];
        const std::string unit = u.empty() ? "" : " " + u;
        if (std::isnan(v)) {
            why.push_back(std::string("The fan has no ") + name + " at the duty point.");
        } else if (atLeast ? v < *limit : v > *limit) {
            why.push_back(std::string(name) + " " + shown(v, p) + unit + " is " + (atLeast ? "below" : "above") +
                          " the limit " + formatShortest(*limit) + unit + ".");
        }
    };
    check(limits.minFEI, FanEnergyIndex, "FEI", true);
    check(limits.maxNoise, Noise, "Noise", false);
    check(limits.maxPower, Power, "Power", false);
    checkRunningLimits(c, record, limits, why);
    std::string text;
    for (const std::string& w : why) text += (text.empty() ? "" : " ") + w;
    return text;
}

// Power in W, so that fans of both unit systems compare.
double powerInWatts(const Candidate& c) {
    return c.properties[Power] * *unitFactor(Quantity::Power, fanUnit(Quantity::Power, c.units), "W");
}

// Ascending, not-a-number last.
int compareNumbers(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) == std::isnan(b) ? 0 : (std::isnan(a) ? 1 : -1);
    return a < b ? -1 : (b < a ? 1 : 0);
}

void sortByPowerThenNoise(std::vector<Candidate>& list) {
    std::stable_sort(list.begin(), list.end(), [](const Candidate& a, const Candidate& b) {
        const int byPower = compareNumbers(powerInWatts(a), powerInWatts(b));
        if (byPower != 0) return byPower < 0;
        return compareNumbers(a.properties[Noise], b.properties[Noise]) < 0;
    });
}

void checkDuty(const DutyPoint& duty, const SelectionLimits& limits) {
    if (!std::isfinite(duty.flow) || !(duty.flow > 0.0))
        throw SelectionError("The volume flow of the duty point must be a number greater than 0.");
    if (!std::isfinite(duty.pressure) || duty.pressure < 0.0)
        throw SelectionError("The pressure of the duty point must be a number of at least 0.");
    for (const auto& limit : {limits.minFEI, limits.maxNoise, limits.maxPower, limits.maxSpeed, limits.maxTipSpeed,
                              limits.stallMargin})
        if (limit && std::isnan(*limit)) throw SelectionError("A limit of the selection is not a number.");
    if (!std::isfinite(duty.densityRatio) || !(duty.densityRatio > 0.0))
        throw SelectionError("The air density must be a number greater than 0.");
    if (const std::string bad = duty.units.check(); !bad.empty()) throw SelectionError(bad);
}

// Carries a point at standard air to the site: pressures and power in
// proportion to the density, sound power by 20 log10 r, the derived values
// recomputed at site air.
void toSiteAir(Candidate& c, const Map& record, double sitePressure, int pressureProperty) {
    const double r = c.densityRatio;
    auto& p = c.properties;
    p[StaticPressure] *= r;
    p[TotalPressure] *= r;
    p[Power] *= r;
    p[Noise] += soundPowerDensityTerm(r);
    p[static_cast<std::size_t>(pressureProperty)] = sitePressure;
    FanSettings settings = FanSettings::fromRecord(record);
    settings.densityRatio = r;
    selection::deriveAt(p, settings);
}

}  // namespace

std::array<double, kPropertyCount> shownProperties(const Candidate& c, const CustomerUnits& units) {
    return toCustomerUnits(c.properties, c.units, units);
}

std::string runUnitSystem(const Value& root, const std::string& run) {
    const Value* processed = root.get(kProcessedData);
    const Value* runNode = processed ? processed->get(run) : nullptr;
    bool any = false;
    if (runNode && runNode->isMap())
        for (const MapEntry* family : childEntries(*runNode))
            for (const MapEntry* fan : childEntries(family->value)) {
                const Value* units = fan->value.get("Units");
                if (!units || !units->isText() || units->asText() != "Imperial") return "Metric";
                any = true;
            }
    return any ? "Imperial" : "Metric";
}

FanKind fanKindOf(const Value& root, const Map& record) {
    auto kindOf = [](const Value* v) -> std::optional<FanKind> {
        if (!v || !v->isText()) return std::nullopt;
        if (v->asText() == "RPM") return FanKind::Speed;
        if (v->asText() == "Blade Angle") return FanKind::BladeAngle;
        return std::nullopt;
    };
    if (const Value* entries = record.find(kEntries); entries && entries->isList())
        for (const Value& e : entries->asList())
            if (auto kind = kindOf(e.get(kInterpolationProperty))) return *kind;
    if (const Value* raw = record.find("rawData"); raw && raw->isList() && raw->asList().size() == 2 &&
                                                   raw->asList()[0].isText() && raw->asList()[1].isText()) {
        const Value* input = root.get(kInputData);
        const Value* family = input ? input->get(raw->asList()[0].asText()) : nullptr;
        const Value* fan = family ? family->get(raw->asList()[1].asText()) : nullptr;
        if (fan)
            if (auto kind = kindOf(fan->get(kInterpolationProperty))) return *kind;
    }
    return FanKind::BladeAngle;
}

Candidate selectFan(const Value& root, const Map& record, const std::string& family, const std::string& fan,
                    const DutyPoint& duty) {
    Candidate c;
    c.family = family;
    c.fan = fan;
    c.kind = fanKindOf(root, record);
    if (const Value* units = record.find("Units"); units && units->isText()) c.units = units->asText();
    const auto lines = selection::linesOf(record);
    if (!lines) {
        c.reason = "The fan holds no processed lines.";
        return c;
    }
    // The duty point in the fan's units; its pressure met at site air is
    // looked up at standard air.
    const double flowFactor = unitFactor(Quantity::Flow, duty.units.of(Quantity::Flow, c.units),
                                         fanUnit(Quantity::Flow, c.units)).value_or(1.0);
    const double pressureFactor = unitFactor(Quantity::Pressure, duty.units.of(Quantity::Pressure, c.units),
                                             fanUnit(Quantity::Pressure, c.units)).value_or(1.0);
    const double sitePressure = duty.pressure * pressureFactor;
    c.densityRatio = duty.densityRatio;
    c.standardDuty = DutyPoint{duty.flow * flowFactor, sitePressure / c.densityRatio, duty.kind};
    if (c.kind == FanKind::Speed)
        selection::selectSpeed(*lines, record, c.standardDuty, c);
    else
        selection::selectBladeAngle(*lines, record, c.standardDuty, c);
    if (!c.reached) return c;
    c.atStandardAir = c.properties;
    if (c.densityRatio != 1.0) toSiteAir(c, record, sitePressure, duty.pressureProperty());
    c.inRange = c.reason.empty() && selection::withinMeasured(root, record, c.kind, c.value, c.standardDuty.flow);
    return c;
}

Selection selectFans(const Value& root, const std::string& run, const DutyPoint& duty, const SelectionLimits& limits) {
    checkDuty(duty, limits);
    const Value* processed = root.get(kProcessedData);
    const Value* runNode = processed ? processed->get(run) : nullptr;
    if (run.empty() || !runNode || !runNode->isMap() || isFieldKey(run))
        throw SelectionError("There is no run \"" + run + "\" under Processed Data.");
    Selection out;
    for (const MapEntry* family : childEntries(*runNode)) {
        for (const MapEntry* fan : childEntries(family->value)) {
            Candidate c = selectFan(root, fan->value.asMap(), family->key, fan->key, duty);
            if (c.reason.empty()) c.reason = brokenLimits(c, fan->value.asMap(), limits, duty.units);
            (c.reason.empty() ? out.candidates : out.rejected).push_back(std::move(c));
        }
    }
    sortByPowerThenNoise(out.candidates);
    sortByPowerThenNoise(out.rejected);
    return out;
}

std::vector<std::array<double, kPropertyCount>> curveAtSelection(const Map& record, const Candidate& c) {
    std::vector<std::array<double, kPropertyCount>> out;
    if (!c.reached) return out;
    if (c.kind == FanKind::Speed) {
        const NumArray line = scaledLineOf(record, c);
        for (std::size_t i = 0; i < line.dim(0); ++i) {
            selection::Point p;
            for (std::size_t k = 0; k < p.size(); ++k) p[k] = line(i, k);
            out.push_back(p);
        }
        return out;
    }
    const auto lines = selection::linesOf(record);
    if (!lines) return out;
    // Between the two lines at common flows, as the selection itself
    // interpolates: the curve passes through the duty point.
    double lo = -std::numeric_limits<double>::infinity(), hi = -lo;
    for (std::size_t l : {c.lowerLine, c.upperLine}) {
        double a = std::numeric_limits<double>::infinity(), b = -a;
        for (std::size_t i = 0; i < lines->points(); ++i) {
            const double q = lines->at(i, VolumeFlow, l);
            if (!std::isfinite(q)) continue;
            a = std::min(a, q);
            b = std::max(b, q);
        }
        lo = std::max(lo, a);
        hi = std::min(hi, b);
    }
    if (!(lo <= hi)) return out;
    std::vector<double> flows;
    for (int k = 0; k < kCurvePoints; ++k) flows.push_back(lo + (hi - lo) * k / (kCurvePoints - 1));
    flows.push_back(c.standardDuty.flow);
    // The lines' own points too, so that the curve keeps their corners (its
    // pressure peak among them).
    for (std::size_t l : {c.lowerLine, c.upperLine})
        for (std::size_t i = 0; i < lines->points(); ++i)
            if (const double q = lines->at(i, VolumeFlow, l); q >= lo && q <= hi) flows.push_back(q);
    std::sort(flows.begin(), flows.end());
    flows.erase(std::unique(flows.begin(), flows.end()), flows.end());
    for (double q : flows) {
        const auto at = selection::atFlow(*lines, q, c.standardDuty.pressureProperty());
        if (!at[c.lowerLine] || !at[c.upperLine]) continue;
        out.push_back(selection::lerpPoint(*at[c.lowerLine], *at[c.upperLine], c.weight));
    }
    return out;
}

TagPath candidatePath(const std::string& run, const Candidate& candidate) {
    return tagPathFromRootKeys({kProcessedData, run, candidate.family, candidate.fan});
}

NumArray scaledLineOf(const Map& record, const Candidate& candidate) {
    if (candidate.kind != FanKind::Speed || !candidate.reached) return {};
    const auto lines = selection::linesOf(record);
    if (!lines || candidate.lowerLine >= lines->count()) return {};
    const double lineSpeed = (*lines->values)[candidate.lowerLine];
    const NumArray scaled = scaledFan(record, static_cast<long long>(candidate.lowerLine))
                                .scaleRPM(lineSpeed, {candidate.value});
    NumArray out({scaled.dim(0), static_cast<std::size_t>(kPropertyCount)});
    for (std::size_t i = 0; i < scaled.dim(0); ++i)
        for (std::size_t p = 0; p < out.dim(1); ++p) out(i, p) = scaled(i, p, 0);
    return out;
}

}  // namespace brovik
