// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The units a customer writes a duty point in and reads its results in,
// whatever the unit system of the fans: flow, pressure and power each in one
// of a few units. Stored data never changes; only what goes in and out of a
// selection is converted. The factors to SI are exact and the import's own
// (1 CFM = 0.00047194745 m3/s, 1 in.w.g. = 248.84 Pa, 1 HP = 745.7 W).

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/Properties.h"

namespace brovik {

enum class Quantity { Flow, Pressure, Power };

// The unit names one quantity may be given in, in the order a choice lists them.
const std::vector<std::string_view>& unitChoices(Quantity q);

// The unit a fan's unit system keeps a quantity in: "CFM", "in.w.g.", "HP"
// for "Imperial"; "m3/s", "Pa", "kW" for any other.
std::string_view fanUnit(Quantity q, std::string_view unitSystem);

// The factor from `from` to `to` (both of one quantity's choices): a value in
// `from` times the factor is the value in `to`. nullopt for an unknown name.
std::optional<double> unitFactor(Quantity q, std::string_view from, std::string_view to);

// The customer's choice per quantity; empty keeps each fan's own unit.
struct CustomerUnits {
    std::string flow;
    std::string pressure;
    std::string power;

    bool empty() const { return flow.empty() && pressure.empty() && power.empty(); }
    // The unit a quantity is shown in for a fan of `unitSystem`.
    std::string_view of(Quantity q, std::string_view unitSystem) const;
    // A message naming the first unit that is not one of the choices; empty when all are known.
    std::string check() const;
};

// The quantity a property is measured in (flow, both pressures, power);
// nullopt for efficiencies, noise and FEI, which no unit choice changes.
std::optional<Quantity> quantityOf(int property);

// Converts a fan's properties (in its own unit system) into the customer's units.
std::array<double, kPropertyCount> toCustomerUnits(const std::array<double, kPropertyCount>& properties,
                                                   std::string_view unitSystem, const CustomerUnits& units);

// The decimals a property's value in a unit is shown with: the catalog's in
// a fan's own units, comparable ones in the others (m3/h 0, l/s 1, kPa 4,
// mm w.g. 2, W 0).
int shownDecimals(int property, std::string_view unit);

// The unit names of the nine properties as shown ("m3/h", "Pa", "kW", "%",
// "dB(A)", ..., "" for FEI).
std::array<std::string, kPropertyCount> shownUnitNames(std::string_view unitSystem, const CustomerUnits& units);

}  // namespace brovik
