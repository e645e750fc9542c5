// SPDX-License-Identifier: GPL-3.0-or-later
// The options select and datasheet share.
#include "SelectArgs.h"

#include "model/NumberText.h"
#include "selection/SiteAir.h"

namespace brovik::cli {

namespace {

double numberOption(const ParsedArgs& a, const std::string& key) {
    const std::string text = a.required(key);
    const auto value = parseDouble(text);
    if (!value) throw CliUsageError("--" + key + " \"" + text + "\" is not a number");
    return *value;
}

std::optional<double> optionalNumber(const ParsedArgs& a, const std::string& key) {
    if (!a.option(key)) return std::nullopt;
    return numberOption(a, key);
}

}  // namespace

DutyPoint dutyFromArgs(const ParsedArgs& a) {
    DutyPoint duty;
    duty.flow = numberOption(a, "flow");
    duty.pressure = numberOption(a, "pressure");
    const std::string kind = a.option("pressure-kind").value_or("static");
    if (kind == "total")
        duty.kind = PressureKind::Total;
    else if (kind != "static")
        throw CliUsageError("--pressure-kind must be static or total");
    duty.units.flow = a.option("flow-unit").value_or("");
    duty.units.pressure = a.option("pressure-unit").value_or("");
    duty.units.power = a.option("power-unit").value_or("");
    if (const std::string bad = duty.units.check(); !bad.empty()) throw CliUsageError(bad);
    return duty;
}

SelectionLimits limitsFromArgs(const ParsedArgs& a) {
    SelectionLimits limits;
    limits.minFEI = optionalNumber(a, "min-fei");
    limits.maxNoise = optionalNumber(a, "max-noise");
    limits.maxPower = optionalNumber(a, "max-power");
    limits.maxSpeed = optionalNumber(a, "max-speed");
    limits.maxTipSpeed = optionalNumber(a, "max-tip-speed");
    limits.stallMargin = optionalNumber(a, "stall-margin");
    return limits;
}

double densityRatioFromArgs(const ParsedArgs& a, const Value& root, const std::string& run) {
    const SiteAir air{optionalNumber(a, "density"), optionalNumber(a, "altitude"), optionalNumber(a, "temperature")};
    try {
        return air.ratio(runUnitSystem(root, run));
    } catch (const SelectionError& e) {
        throw CliUsageError(e.what());
    }
}

}  // namespace brovik::cli
