// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Small processed fans for the selection tests, with answers that can be
// worked out by hand.

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "model/Records.h"
#include "model/Value.h"
#include "selection/FanSelection.h"

namespace brovik::selectiontest {

// Builds small fan records and whole project trees in memory for the selection tests. Rows of Pt
// become an array in processedData, processedFan adds the angle or speed of each line and the
// settings, and rootWith hangs the fan under "Processed Data" and "Run", the run name the tests
// pass to selectFans. straight and speedFan supply curves simple enough to work out by hand.
inline const double kNaN = std::numeric_limits<double>::quiet_NaN();

// points x 9 x lines from per-line rows of (flow, static, power, noise, total).
struct Pt {
    double q, ps, power, noise, pt;
};
inline NumArray processedData(const std::vector<std::vector<Pt>>& lines) {
    // The first line sets the point count for all, so lines must not be empty and no later line
    // may be shorter.
    const std::size_t n = lines.front().size();
    NumArray d({n, 9, lines.size()}, 0.0);
    for (std::size_t l = 0; l < lines.size(); ++l) {
        for (std::size_t i = 0; i < n; ++i) {
            const Pt& p = lines[l][i];
            d(i, 0, l) = p.q;
            d(i, 1, l) = p.ps;
            d(i, 2, l) = p.power;
            d(i, 3, l) = 50.0 + static_cast<double>(l);
            d(i, 4, l) = p.noise;
            d(i, 5, l) = p.pt;
            d(i, 6, l) = 40.0 + static_cast<double>(l);
            d(i, 7, l) = 0.9;
            d(i, 8, l) = 1.0 + 0.1 * static_cast<double>(l);
        }
    }
    return d;
}

// values must hold one angle or speed for each line of data, in the same order.
inline Map processedFan(NumArray data, std::vector<double> values, const std::string& property,
                 std::vector<std::string> rawData = {"In", "Fan"}) {
    List raw;
    for (auto& k : rawData) raw.emplace_back(k);
    return Map{{"e", 0},
               {"data", std::move(data)},
               {"Interpolation Angles", NumArray::vector(values)},
               {"Input Angles", List{}},
               {"Units", "Imperial"},
               {"Motor Drive", "Direct"},
               {"Frequency", "60 Hz"},
               {"Measured RPM", "1000"},
               {"Diameter", 24.0},
               {"Entries", Value(defaultEntries(property))},
               {"FEI Base", 1},
               {"rawData", std::move(raw)}};
}

// Two straight blade-angle lines: static pressure 4 - 0.004 Q at 20 degrees and
// 6 - 0.004 Q at 30 degrees; power 1 + 0.002 Q and 2 + 0.002 Q.
inline std::vector<Pt> straight(double p0, double power0, double noise) {
    // With p0 4 and power0 1, flow 500 has static pressure 2 and power 2; with 6 and 2 it has 4
    // and 3. A duty point of 500 at 3 therefore lies midway, at 25 degrees and power 2.5.
    return {{0, p0, power0, noise, p0 + 0.5}, {1000, p0 - 4, power0 + 2, noise + 10, p0 - 3}};
}

inline Value rootWith(const Map& fan, const std::string& family = "Fam", const std::string& name = "Fan") {
    Value root = newProjectRoot();
    Map familyNode{{"e", 0}};
    familyNode.set(name, fan);
    Map run{{"e", 1}};
    run.set(family, std::move(familyNode));
    root.get("Processed Data")->asMap().set("Run", std::move(run));
    return root;
}

// One speed line at 1000 RPM through (0, 4), (400, 3), (800, 0).
inline Map speedFan(std::vector<double> speeds) {
    std::vector<std::vector<Pt>> lines;
    for (double s : speeds) {
        // Flow scales with f, pressure with its square and power with its cube: at 2000 RPM the
        // middle point becomes flow 800, static pressure 12 and power 16. Noise is not scaled.
        const double f = s / 1000;
        lines.push_back({{0, 4 * f * f, 1 * f * f * f, 60, 4.2 * f * f},
                         {400 * f, 3 * f * f, 2 * f * f * f, 70, 3.4 * f * f},
                         {800 * f, 0, 3 * f * f * f, 80, 1.0 * f * f}});
    }
    return processedFan(processedData(lines), speeds, "RPM");
}

}  // namespace brovik::selectiontest
