// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Small input trees for the interpolation tests: fans laid out as an import
// makes them (family -> fan -> line records with a points x 9 "data").

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "model/NumberText.h"
#include "model/Records.h"
#include "model/Value.h"

namespace brovik::testing {

inline const double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Row {
    double flow, staticPressure, power, noise, totalPressure;
};

// A points x 9 line array; derived columns hold made-up values that must not survive.
inline NumArray lineArray(const std::vector<Row>& rows) {
    NumArray a({rows.size(), 9}, 0.0);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        a(i, 0) = rows[i].flow;
        a(i, 1) = rows[i].staticPressure;
        a(i, 2) = rows[i].power;
        a(i, 3) = -1.0;
        a(i, 4) = rows[i].noise;
        a(i, 5) = rows[i].totalPressure;
        a(i, 6) = -2.0;
        a(i, 7) = -3.0;
        a(i, 8) = -4.0;
    }
    return a;
}

// A plausible measured curve of a fan at `value` (blade angle or speed): n
// points from 10 % to 90 % of the free-delivery flow, pressure falling to zero
// there. `scale` stretches the flow with the line value.
inline std::vector<Row> fanCurve(double value, std::size_t n, double scale = 1.0) {
    std::vector<Row> rows;
    const double qMax = 1000.0 * scale, p0 = 2.0 * scale * scale;
    for (std::size_t j = 0; j < n; ++j) {
        const double q = qMax * (0.1 + 0.8 * static_cast<double>(j) / static_cast<double>(n - 1));
        const double ps = p0 * (1.0 - (q / qMax) * (q / qMax)) + 0.001 * value;
        const double pv = 0.3 * (q / qMax) * (q / qMax) * scale * scale;
        const double power = (0.5 + 0.4 * q / qMax) * scale * scale * scale + 0.01 * value;
        rows.push_back({q, ps, power, 60.0 + 10.0 * q / qMax + 0.1 * value, ps + pv});
    }
    return rows;
}

inline Map lineRecord(NumArray data, const std::string& property) {
    return Map{{"data", std::move(data)},
               {"e", 0},
               {"Interpolation Property", property},
               {"Units", "Imperial"},
               {"Motor Drive", "Direct"},
               {"Frequency", "60 Hz"},
               {"FEI Base", 1},
               {"Measured RPM", "1750"},
               {"Diameter", 24.0}};
}

// A fan record with one line per (value, data), in the given order.
inline Map fanRecord(const std::vector<std::pair<double, NumArray>>& lines, const std::string& property = "Blade Angle",
                     const std::string& measuredRpm = "1750") {
    Map fan{{"e", 0},
            {"Interpolation Property", property},
            {"Units", "Imperial"},
            {"Motor Drive", "Direct"},
            {"Frequency", "60 Hz"},
            {"FEI Base", 1},
            {"Measured RPM", measuredRpm},
            {"Diameter", 24.0}};
    for (const auto& [value, data] : lines) fan.set(formatShortest(value), lineRecord(data, property));
    return fan;
}

// Blade-angle lines at the given angles, each the fan curve of that angle.
inline Map angleFan(const std::vector<double>& angles, std::size_t points = 8) {
    std::vector<std::pair<double, NumArray>> lines;
    for (double a : angles) lines.emplace_back(a, lineArray(fanCurve(a, points, 0.6 + a / 50.0)));
    return fanRecord(lines);
}

// Speed lines by the fan laws from one base curve at 1000 RPM.
inline Map speedFan(const std::vector<double>& speeds, std::size_t points = 8) {
    std::vector<std::pair<double, NumArray>> lines;
    for (double s : speeds) lines.emplace_back(s, lineArray(fanCurve(0.0, points, s / 1000.0)));
    return fanRecord(lines, "RPM");
}

inline Map familyRecord(const std::string& property, std::vector<std::pair<std::string, Map>> fans) {
    Map family{{"e", 0},          {"Interpolation Property", property}, {"Units", "Imperial"},
               {"FEI Base", 1},   {"Measured RPM", "1750"},             {"Diameter", 24.0}};
    for (auto& [name, fan] : fans) family.set(name, std::move(fan));
    return family;
}

inline Value projectWith(std::vector<std::pair<std::string, Map>> families) {
    Value root = newProjectRoot();
    for (auto& [name, family] : families) root.asMap().at("Input Data").asMap().set(name, std::move(family));
    return root;
}

}  // namespace brovik::testing
