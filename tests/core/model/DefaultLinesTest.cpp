// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cmath>

#include "model/DefaultLines.h"
#include "model/PlotSettings.h"
#include "model/Properties.h"

using namespace brovik;

namespace {

// A family of `lines` lines with power from p0 to p1, efficiency up to
// peak, noise from n0 to n1 and FEI from 0.4 to 1.46.
NumArray family(double p0, double p1, double peak, double n0, double n1, std::size_t lines = 5) {
    const std::size_t points = 20;
    NumArray d({points, 9, lines}, NAN);
    for (std::size_t i = 0; i < points; ++i)
        for (std::size_t l = 0; l < lines; ++l) {
            const double f = (static_cast<double>(i) + static_cast<double>(l)) / static_cast<double>(points + lines - 2);
            d(i, Power, l) = p0 + (p1 - p0) * f;
            d(i, TotalEfficiency, l) = peak * 4 * f * (1 - f);
            d(i, Noise, l) = n0 + (n1 - n0) * f;
            d(i, FanEnergyIndex, l) = 0.4 + 1.06 * f;
        }
    return d;
}

std::string rangeOf(const Map& lines, const std::string& prop) {
    for (const auto& e : lines) {
        const LineSetting s = LineSetting::fromRecord(e.value.asMap());
        if (s.propOr() == prop) return s.rangeOr();
    }
    return "(none)";
}

}  // namespace

TEST(DefaultLines, NiceStepsAreOneTwoOrFiveTimesAPowerOfTen) {
    const std::pair<double, double> cases[] = {{0.03, 0.05}, {0.1, 0.1}, {0.11, 0.2}, {0.26, 0.5}, {3, 5}, {7, 10},
                                               {140, 200}};
    for (const auto& [least, step] : cases) EXPECT_DOUBLE_EQ(niceStep(least), step) << least;
}

// Rounded steps that suit each fan's own range and units, a colour per
// property, the curves on every page.
TEST(DefaultLines, PagesGetRoundedStepsOfTheirProperty) {
    const std::vector<double> angles{20, 25, 30, 35, 40, 45};
    const NumArray imperial = family(0.15, 1.45, 72.4, 71.2, 84.6);
    const NumArray metric = family(0.8, 15.5, 81.0, 68.0, 97.0);
    struct Case {
        const NumArray* data;
        int page;
        const char* prop;
        const char* range;
    } cases[] = {
        {&imperial, 2, "Power", "(0.2,1.4,0.2)"},
        {&metric, 2, "Power", "(2,14,2)"},
        {&imperial, 3, "Total Efficiency", "(45,70,5)"},
        {&metric, 3, "Total Efficiency", "(55,75,5)"},  // 80 lies within a point of the peak
        {&imperial, 3, "FEI", "(0.5,1.4,0.1)"},
        {&imperial, 4, "Noise", "(75,80,5)"},
        {&metric, 4, "Noise", "(70,95,5)"},
        {&imperial, 1, "Blade Angle", "(20,45,5)"},
    };
    for (const Case& c : cases) {
        const Map lines = defaultLineSettings(c.page, *c.data, angles, "Blade Angle");
        EXPECT_EQ(rangeOf(lines, c.prop), c.range) << c.prop << " page " << c.page;
        EXPECT_EQ(rangeOf(lines, "Blade Angle"), "(20,45,5)");
    }
    EXPECT_EQ(defaultLineSettings(1, imperial, angles, "Blade Angle").size(), 1u);
    // FEI is offered switched off; colours differ by property.
    const Map eff = defaultLineSettings(3, imperial, angles, "Blade Angle");
    EXPECT_FALSE(*LineSetting::fromRecord(eff.at("2").asMap()).active);
    EXPECT_NE(defaultLineColor("Power"), defaultLineColor("Total Efficiency"));
    EXPECT_EQ(LineSetting::defaults("Noise").colorOr(), defaultLineColor("Noise"));
    // Speeds: the first and last line and rounded speeds between them.
    const Map speeds = defaultLineSettings(1, imperial, {900, 1000, 1100, 1200, 1300, 1400, 1500, 1600, 1700, 1800}, "RPM");
    EXPECT_EQ(rangeOf(speeds, "RPM"), "900,1200,1400,1600,1800");
}
