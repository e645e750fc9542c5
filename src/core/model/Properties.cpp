// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/Properties.h"

namespace brovik {

const std::array<std::string_view, kPropertyCount> dataIndices = {
    "Volume Flow", "Static Pressure", "Power", "Total Efficiency", "Noise",
    "Total Pressure", "Static Efficiency", "Motor Efficiency", "FEI"};

const std::array<std::string_view, kPropertyCount> imperialUnits = {
    "[CFM]", "[in.w.g.]", "[HP]", "[%]", "[dB(A)]", "[in.w.g.]", "[%]", "[%]", " "};

const std::array<std::string_view, kPropertyCount> metricUnits = {
    "[m3/s]", "[Pa]", "[kW]", "[%]", "[dB(A)]", "[Pa]", "[%]", "[%]", " "};

const std::array<std::string_view, kPropertyCount> dataIndicesShort = {
    "CFM", "Static Pressure in Inch W.G.", "BHP", "EffT", "Noise",
    "Total Pressure in Inch W.G.", "EFFM", "EFFS", "FEI"};

const std::array<int, kPropertyCount> dataIndicesCatPrec = {0, 3, 4, 0, 0, 3, 0, 0, 2};

const std::array<std::string_view, 12> specificKeys = {
    "e", "Interpolation Angles", "Input Angles", "Entries", "Interpolation Property", "Units",
    "Motor Drive", "Frequency", "FEI Base", "rawData", "Measured RPM", "Diameter"};

const std::array<std::string_view, kPropertyCount>& unitLabels(std::string_view unitSystem) {
    return unitSystem == "Imperial" ? imperialUnits : metricUnits;
}

std::optional<int> propertyIndex(std::string_view name) {
    for (int i = 0; i < kPropertyCount; ++i)
        if (dataIndices[static_cast<std::size_t>(i)] == name) return i;
    return std::nullopt;
}

bool isFieldKey(std::string_view key) {
    if (key == "data") return true;
    for (auto k : specificKeys)
        if (k == key) return true;
    return false;
}

double efficiencyConstant(std::string_view unitSystem) {
    return unitSystem == "Imperial" ? 63.62 : 10.0;
}

}  // namespace brovik
