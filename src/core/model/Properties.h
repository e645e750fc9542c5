// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The fixed tables every part of Brovik shares: the nine properties of a data
// array, their units per unit system, short names and catalog decimals, and
// the reserved keys that mark a node's fields.

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace brovik {

inline constexpr int kPropertyCount = 9;

enum Property : int {
    VolumeFlow = 0,
    StaticPressure = 1,
    Power = 2,
    TotalEfficiency = 3,
    Noise = 4,
    TotalPressure = 5,
    StaticEfficiency = 6,
    MotorEfficiency = 7,
    FanEnergyIndex = 8,
};

// Property names in index order ("Volume Flow", ..., "FEI").
extern const std::array<std::string_view, kPropertyCount> dataIndices;
// Unit labels per unit system ("[CFM]" / "[m3/s]", ...); the FEI label is one blank.
extern const std::array<std::string_view, kPropertyCount> imperialUnits;
extern const std::array<std::string_view, kPropertyCount> metricUnits;
// Column titles of the exported workbooks.
extern const std::array<std::string_view, kPropertyCount> dataIndicesShort;
// Decimal places of displayed and exported values.
extern const std::array<int, kPropertyCount> dataIndicesCatPrec;
// The reserved keys of a node's fields, in their canonical order ("data" is a field too).
extern const std::array<std::string_view, 12> specificKeys;

// "Imperial" gives the imperial labels; any other unit system the metric ones.
const std::array<std::string_view, kPropertyCount>& unitLabels(std::string_view unitSystem);

// Index of a property name, or nullopt.
std::optional<int> propertyIndex(std::string_view name);

// A field key (one of specificKeys or "data"), never the name of a child node.
bool isFieldKey(std::string_view key);

// The efficiency constant: 63.62 for "Imperial", 10 for any other unit system.
double efficiencyConstant(std::string_view unitSystem);

}  // namespace brovik
