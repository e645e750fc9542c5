#include "selection/FanSelection.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "interpolation/scaledFan.h"
#include "model/NumberText.h"
#include "model/TreeKeys.h"
#include "selection/SelectionSteps.h"
#include "selection/SiteAir.h"

namespace brovik {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

std::string shown(double value, int property) {
    return formatShortest(roundHalfEven(value, dataIndicesCatPrec[static_cast<std::size_t>(property)]));
}

// The limits a candidate breaks, as one text; empty when it keeps them all.
// A limited property that is not known breaks its limit: the fan cannot be
// shown to keep it. Limits are in the units the candidate is shown in.
std::string brokenLimits(const Candidate& c, const SelectionLimits& limits, const CustomerUnits& units) {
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
    for (const auto& limit : {limits.minFEI, limits.maxNoise, limits.maxPower})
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

Candidate::Candidate() : value(kNaN), weight(kNaN), speedRatio(kNaN) {
    properties.fill(kNaN);
    atStandardAir.fill(kNaN);
}

double Candidate::density() const { return densityRatio * standardAirDensity(units); }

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
            if (c.reason.empty()) c.reason = brokenLimits(c, limits, duty.units);
            (c.reason.empty() ? out.candidates : out.rejected).push_back(std::move(c));
        }
    }
    sortByPowerThenNoise(out.candidates);
    sortByPowerThenNoise(out.rejected);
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
