// SPDX-License-Identifier: GPL-3.0-or-later
#include "selection/CustomerUnits.h"

#include <algorithm>

namespace brovik {

namespace {

struct UnitFactor {
    std::string_view name;
    double toSI;  // m3/s, Pa or W per unit
};

// Conventional water column: 1 mm w.g. = 9.80665 Pa (1000 kg/m3 under standard gravity).
constexpr std::array<UnitFactor, 4> kFlow{{{"m3/s", 1.0}, {"m3/h", 1.0 / 3600.0}, {"l/s", 0.001},
                                           {"CFM", 0.00047194745}}};
constexpr std::array<UnitFactor, 4> kPressure{{{"Pa", 1.0}, {"kPa", 1000.0}, {"mm w.g.", 9.80665},
                                               {"in.w.g.", 248.84}}};
constexpr std::array<UnitFactor, 3> kPower{{{"kW", 1000.0}, {"W", 1.0}, {"HP", 745.7}}};

template <std::size_t N>
std::optional<double> factorIn(const std::array<UnitFactor, N>& table, std::string_view name) {
    for (const UnitFactor& u : table)
        if (u.name == name) return u.toSI;
    return std::nullopt;
}

std::optional<double> toSI(Quantity q, std::string_view name) {
    switch (q) {
        case Quantity::Flow: return factorIn(kFlow, name);
        case Quantity::Pressure: return factorIn(kPressure, name);
        case Quantity::Power: return factorIn(kPower, name);
    }
    return std::nullopt;
}

template <std::size_t N>
std::vector<std::string_view> namesOf(const std::array<UnitFactor, N>& table) {
    std::vector<std::string_view> out;
    for (const UnitFactor& u : table) out.push_back(u.name);
    return out;
}

}  // namespace

const std::vector<std::string_view>& unitChoices(Quantity q) {
    static const std::vector<std::string_view> flow = namesOf(kFlow), pressure = namesOf(kPressure),
                                               power = namesOf(kPower);
    return q == Quantity::Flow ? flow : q == Quantity::Pressure ? pressure : power;
}

std::string_view fanUnit(Quantity q, std::string_view unitSystem) {
    const bool imperial = unitSystem == "Imperial";
    switch (q) {
        case Quantity::Flow: return imperial ? "CFM" : "m3/s";
        case Quantity::Pressure: return imperial ? "in.w.g." : "Pa";
        case Quantity::Power: return imperial ? "HP" : "kW";
    }
    return {};
}

std::optional<double> unitFactor(Quantity q, std::string_view from, std::string_view to) {
    const auto a = toSI(q, from), b = toSI(q, to);
    if (!a || !b) return std::nullopt;
    if (from == to) return 1.0;
    return *a / *b;
}

std::string_view CustomerUnits::of(Quantity q, std::string_view unitSystem) const {
    const std::string& chosen = q == Quantity::Flow ? flow : q == Quantity::Pressure ? pressure : power;
    return chosen.empty() ? fanUnit(q, unitSystem) : std::string_view(chosen);
}

std::string CustomerUnits::check() const {
    const std::pair<Quantity, const std::string*> all[] = {
        {Quantity::Flow, &flow}, {Quantity::Pressure, &pressure}, {Quantity::Power, &power}};
    for (const auto& [q, name] : all) {
        if (name->empty() || toSI(q, *name)) continue;
        std::string list;
        for (std::string_view c : unitChoices(q)) list += (list.empty() ? "" : ", ") + std::string(c);
        return "The unit \"" + *name + "\" is not one of " + list + ".";
    }
    return {};
}

std::optional<Quantity> quantityOf(int property) {
    switch (property) {
        case VolumeFlow: return Quantity::Flow;
        case StaticPressure:
        case TotalPressure: return Quantity::Pressure;
        case Power: return Quantity::Power;
        default: return std::nullopt;
    }
}

std::array<double, kPropertyCount> toCustomerUnits(const std::array<double, kPropertyCount>& properties,
                                                   std::string_view unitSystem, const CustomerUnits& units) {
    std::array<double, kPropertyCount> out = properties;
    for (int p = 0; p < kPropertyCount; ++p) {
        const auto q = quantityOf(p);
        if (!q) continue;
        const auto f = unitFactor(*q, fanUnit(*q, unitSystem), units.of(*q, unitSystem));
        if (f && *f != 1.0) out[static_cast<std::size_t>(p)] *= *f;
    }
    return out;
}

int shownDecimals(int property, std::string_view unit) {
    if (property == VolumeFlow) return unit == "m3/s" ? 3 : unit == "l/s" ? 1 : 0;
    if (property == StaticPressure || property == TotalPressure)
        return unit == "Pa" ? 1 : unit == "kPa" ? 4 : unit == "mm w.g." ? 2 : 3;
    if (property == Power) return unit == "W" ? 0 : unit == "HP" ? 4 : 3;
    return dataIndicesCatPrec[static_cast<std::size_t>(property)];
}

std::array<std::string, kPropertyCount> shownUnitNames(std::string_view unitSystem, const CustomerUnits& units) {
    std::array<std::string, kPropertyCount> out;
    const auto& labels = unitLabels(unitSystem);
    for (int p = 0; p < kPropertyCount; ++p) {
        const auto i = static_cast<std::size_t>(p);
        if (const auto q = quantityOf(p)) {
            out[i] = std::string(units.of(*q, unitSystem));
        } else {
            const std::string_view label = labels[i];
            out[i] = label.size() >= 2 && label.front() == '[' ? std::string(label.substr(1, label.size() - 2)) : "";
        }
    }
    return out;
}

}  // namespace brovik
