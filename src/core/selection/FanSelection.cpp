#include "selection/FanSelection.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "interpolation/scaledFan.h"
#include "model/NumberText.h"
#include "model/TreeKeys.h"
#include "selection/SelectionSteps.h"

namespace brovik {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

std::string shown(double value, int property) {
    return formatShortest(roundHalfEven(value, dataIndicesCatPrec[static_cast<std::size_t>(property)]));
}

std::string unitText(const Candidate& c, int property) {
    const std::string_view label = unitLabels(c.units)[static_cast<std::size_t>(property)];
    if (label.size() < 2 || label.front() != '[') return {};
    return " " + std::string(label.substr(1, label.size() - 2));
}

// The limits a candidate breaks, as one text; empty when it keeps them all.
// A limited property that is not known breaks its limit: the fan cannot be
// shown to keep it.
std::string brokenLimits(const Candidate& c, const SelectionLimits& limits) {
    std::vector<std::string> why;
    auto check = [&](const std::optional<double>& limit, int p, const char* name, bool atLeast) {
        if (!limit) return;
        const double v = c.properties[static_cast<std::size_t>(p)];
        const std::string unit = unitText(c, p);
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

// Ascending, not-a-number last.
int compareNumbers(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) == std::isnan(b) ? 0 : (std::isnan(a) ? 1 : -1);
    return a < b ? -1 : (b < a ? 1 : 0);
}

void sortByPowerThenNoise(std::vector<Candidate>& list) {
    std::stable_sort(list.begin(), list.end(), [](const Candidate& a, const Candidate& b) {
        const int byPower = compareNumbers(a.properties[Power], b.properties[Power]);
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
}

}  // namespace

Candidate::Candidate() : value(kNaN), weight(kNaN), speedRatio(kNaN) { properties.fill(kNaN); }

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
    if (c.kind == FanKind::Speed)
        selection::selectSpeed(*lines, record, duty, c);
    else
        selection::selectBladeAngle(*lines, duty, c);
    if (c.reached) c.inRange = c.reason.empty() && selection::withinMeasured(root, record, c.kind, c.value, duty.flow);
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
            if (c.reason.empty()) c.reason = brokenLimits(c, limits);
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
