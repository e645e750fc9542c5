// SPDX-License-Identifier: GPL-3.0-or-later
// The system-curve index of speed fans gives the very meetings of the full
// search: on falling lines (from zero flow or not), humped lines, lines with
// a missing value, and duty points on, between and beyond the lines.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "selection/SelectionSteps.h"

using namespace brovik;

namespace {

bool sameValue(double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

}  // namespace

TEST(SystemCurveIndex, MeetsTheLinesAsTheFullSearchDoes) {
    const std::size_t P = 40, L = 9;
    NumArray data({P, 9, L}, 0.0);
    std::vector<double> speeds;
    for (std::size_t l = 0; l < L; ++l) {
        const double s = 0.6 + 0.1 * static_cast<double>(l);
        speeds.push_back(1000.0 * s);
        for (std::size_t i = 0; i < P; ++i) {
            const double t = static_cast<double>(i) / (P - 1);
            double q = s * (l % 3 == 0 ? 9000 * t : 1000 + 9000 * t);  // some lines start at zero flow
            double ps = s * s * 4.0 * (1 - t * t);
            if (l == 4) ps = s * s * (2.0 + 4.0 * t - 6.0 * t * t);  // humped: rises, then falls below zero
            if (l == 6 && i == 17) ps = std::nan("");
            data(i, VolumeFlow, l) = q;
            data(i, StaticPressure, l) = ps;
            data(i, TotalPressure, l) = ps + 0.3 * s * s * t;
            data(i, Power, l) = s * s * s * (1.5 + 2 * t);
            data(i, Noise, l) = 70 + 10 * s;
        }
    }
    const selection::Lines lines{&data, &speeds};
    const Map record{{"Units", "Imperial"}, {"Motor Drive", "Direct"}, {"Frequency", "60 Hz"}, {"FEI Base", 1}};
    const DerivedColumns derive(FanSettings::fromRecord(record));
    for (int kind : {StaticPressure, TotalPressure}) {
        const selection::SystemCurveIndex index(lines, kind);
        std::vector<std::size_t> hints(L, 0);  // carried from one duty point to the next
        std::uint32_t seed = 7;
        auto next = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            return static_cast<double>(seed >> 8) / 16777216.0;
        };
        for (int trial = 0; trial < 3000; ++trial) {
            DutyPoint duty;
            duty.kind = kind == StaticPressure ? PressureKind::Static : PressureKind::Total;
            // Flows and pressures over and beyond the map; some on a line's own point.
            duty.flow = 100 + 12000 * next();
            duty.pressure = 6.0 * next();
            if (trial % 10 == 0) {
                const std::size_t i = static_cast<std::size_t>(next() * (P - 1)), l = trial % L;
                duty.flow = data(i, VolumeFlow, l) + 1;
                duty.pressure = data(i, static_cast<std::size_t>(kind), l) * std::pow(duty.flow / (duty.flow - 1), 2);
                if (!(duty.pressure > 0)) duty.pressure = 1;
            }
            Candidate full, fast;
            selection::selectSpeed(lines, record, duty, full);
            selection::selectSpeed(lines, derive, duty, fast, &index, trial % 2 ? &hints : nullptr);
            ASSERT_EQ(fast.reached, full.reached) << duty.flow << " " << duty.pressure;
            ASSERT_EQ(fast.reason, full.reason);
            ASSERT_TRUE(sameValue(fast.value, full.value)) << duty.flow << " " << duty.pressure;
            ASSERT_EQ(fast.lowerLine, full.lowerLine);
            for (std::size_t p = 0; p < 9; ++p) ASSERT_TRUE(sameValue(fast.properties[p], full.properties[p])) << p;
        }
    }
}
