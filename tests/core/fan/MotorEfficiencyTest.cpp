// SPDX-License-Identifier: GPL-3.0-or-later
// Motor efficiency and fan energy index of a line.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "fan/FanFamily.h"

using namespace brovik;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

fanFamily engine(const char* units, const char* drive, const char* frequency, int feiBase = 1) {
    return fanFamily(Map{{"File Name", ""}, {"Drive", drive}, {"Frequency", frequency},
                         {"Units", units}, {"FEI Base", feiBase}});
}

// One point: flow, static pressure, power, total pressure, motor efficiency.
NumArray line(double q, double ps, double p, double pt = kNaN, double etaM = kNaN) {
    NumArray a({1, 9}, kNaN);
    a(0, 0) = q;
    a(0, 1) = ps;
    a(0, 2) = p;
    a(0, 5) = pt;
    a(0, 7) = etaM;
    return a;
}

struct MotorCase {
    const char* units;
    const char* drive;
    const char* frequency;
    double power;
    double expected;
    double tolerance;
};

}  // namespace

TEST(MotorEfficiency, PublishedPoints) {
    const MotorCase cases[] = {
        {"Imperial", "Direct", "60 Hz", 10, 0.919527, 1e-6},
        {"Imperial", "V-Belt", "60 Hz", 10, 0.875004, 1e-6},
        {"Imperial", "Direct", "50 Hz", 10, 0.904244, 1e-6},
        {"Imperial", "Direct", "60 Hz", 300, 0.962, 0},
        {"Imperial", "Direct", "60 Hz", 250, 0.962, 0},   // the limit itself takes the large motor
        {"Metric", "Direct", "50 Hz", 7.5, 0.904398, 1e-6},
        {"Metric", "Direct", "50 Hz", 0.5, 0.799798, 1e-6},  // below 0.75 kW: small motor
        {"Metric", "Direct", "50 Hz", 200, 0.960061, 1e-6},  // exactly the upper limit: middle motor
        {"Metric", "Direct", "50 Hz", 201, 0.96, 0},
        {"Metric", "Direct", "60 Hz", 7.5, 0.919647, 1e-6},
        {"Imperial", "Direct", "400 Hz", 10, 0.0, 0},        // unknown supply: no motor model
        {"SI", "Direct", "50 Hz", 7.5, 0.904398, 1e-6},      // any other unit system is metric
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.units) + " " + c.drive + " " + c.frequency + " P=" + std::to_string(c.power));
        auto eta = engine(c.units, c.drive, c.frequency).motorEfficency(line(1000, 1, c.power));
        ASSERT_EQ(eta.size(), 1u);
        if (c.tolerance == 0) EXPECT_EQ(eta[0], c.expected);
        else EXPECT_NEAR(eta[0], c.expected, c.tolerance);
    }
}

TEST(MotorEfficiency, BeltLossIsPartOfTheResult) {
    // 0.96 * (10 / 12.2)^0.05 = 0.95050...: the belt drive's motor runs at 10 / 0.9505 HP.
    auto direct = engine("Imperial", "Direct", "60 Hz").motorEfficency(line(1, 1, 10 / 0.950502));
    auto belt = engine("Imperial", "V-Belt", "60 Hz").motorEfficency(line(1, 1, 10));
    EXPECT_NEAR(belt[0] / direct[0], 0.950502, 2e-6);
}

TEST(MotorEfficiency, NotANumberAndWholeLines) {
    NumArray a({3, 9}, kNaN);
    a(0, 2) = 10;
    a(1, 2) = kNaN;
    a(2, 2) = 300;
    auto eta = engine("Imperial", "Direct", "60 Hz").motorEfficency(a);
    ASSERT_EQ(eta.size(), 3u);
    EXPECT_NEAR(eta[0], 0.919527, 1e-6);
    EXPECT_TRUE(std::isnan(eta[1]));
    EXPECT_EQ(eta[2], 0.962);
    auto fei = engine("Imperial", "Direct", "60 Hz").FEI(a);
    EXPECT_TRUE(std::isnan(fei[1]));
    // The array is left as it was.
    EXPECT_TRUE(std::isnan(a(0, 7)));
    EXPECT_TRUE(engine("Imperial", "Direct", "60 Hz").motorEfficency(NumArray({0, 9})).empty());
}

TEST(FanEnergyIndex, StaticAndTotalPressureBase) {
    // Static base: the reference fan has 60 % efficiency.
    auto fei = engine("Imperial", "Direct", "60 Hz", 1).FEI(line(10000, 2.0, 10, kNaN, 0.9195273427761209));
    EXPECT_NEAR(fei[0], 0.68968, 5e-6);
    // Total base: the reference fan has 66 % efficiency (AMCA 208), not 60 %.
    fei = engine("Metric", "Direct", "60 Hz", 5).FEI(line(5.0, kNaN, 7.5, 500, 0.9196465171291843));
    EXPECT_NEAR(fei[0], 0.66293, 5e-6);
    // The base chooses the pressure column: the static column is not read for base 5.
    fei = engine("Metric", "Direct", "60 Hz", 5).FEI(line(5.0, 123, 7.5, 500, 0.9196465171291843));
    EXPECT_NEAR(fei[0], 0.66293, 5e-6);
}

TEST(FanEnergyIndex, ZeroMotorEfficiencyGivesZero) {
    auto e = engine("Imperial", "Direct", "25 Hz", 1);
    NumArray a = line(10000, 2.0, 10);
    a(0, 7) = e.motorEfficency(a)[0];
    EXPECT_EQ(a(0, 7), 0.0);
    EXPECT_EQ(e.FEI(a)[0], 0.0);  // infinite electrical input power
}

TEST(FanFamilyRecord, StartsFromTheArguments) {
    fanFamily f(Map{{"File Name", ""}, {"Units", "Imperial"}, {"Diameter", 24}, {"FEI Base", 5},
                    {"Interpolation Property", "Blade Angle"}, {"Measured RPM", "1450"}});
    EXPECT_NEAR(f.fanSize, 0.2917152305474659, 1e-15);
    const Map& d = f.data();
    ASSERT_EQ(d.keys(), (std::vector<std::string>{"e", "Interpolation Property", "Units", "FEI Base", "Measured RPM",
                                                 "Diameter"}));
    EXPECT_EQ(d.at("e"), Value(0));
    EXPECT_EQ(d.at("FEI Base"), Value(5));
    EXPECT_EQ(d.at("Diameter"), Value(24.0));
    fanFamily m(Map{{"File Name", ""}, {"Units", "Metric"}, {"Diameter", 0.5}});
    EXPECT_DOUBLE_EQ(m.fanSize, 0.25 * 0.25 * 3.14);
}
