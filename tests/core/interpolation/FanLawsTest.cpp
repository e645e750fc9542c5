// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cmath>

#include "FanFixtures.h"
#include "fan/FanFamily.h"
#include "interpolation/ScaledFan.h"

using namespace brovik;
using namespace brovik::testing;

namespace {

// Checks the fan laws in two engines: scaledFan takes one line of a processed record to a list of
// speeds, and bubbleScale takes the whole record to one speed and diameter. processedFan builds
// the record both start from, with two lines of four points, the derived columns left at zero, and
// the given speed text and diameter as its reference values. Expected results are ratios to the
// source, such as 8 times the power at twice the speed, while motor efficiency and FEI are
// compared with what fanFamily computes.
Map processedFan(const std::string& measuredRpm, double diameter) {
    // Two lines of four points (points x 9 x lines).
    NumArray data({4, 9, 2}, 0.0);
    for (std::size_t l = 0; l < 2; ++l) {
        // The second line is the first taken from 1000 to 1500: fanCurve applies 1.5 once to flow,
        // squared to pressure and cubed to power. The value 0 drops the terms that do not scale.
        const auto rows = fanCurve(0.0, 4, 1.0 + 0.5 * static_cast<double>(l));
        for (std::size_t i = 0; i < 4; ++i) {
            data(i, 0, l) = rows[i].flow;
            data(i, 1, l) = rows[i].staticPressure;
            data(i, 2, l) = rows[i].power;
            data(i, 4, l) = rows[i].noise;
            data(i, 5, l) = rows[i].totalPressure;
        }
    }
    // ScaleRpm builds its fanFamily with the same drive, frequency, units and final 5, so these
    // have to be changed together.
    ProcessedFanSource s{"Family", "Fan", "RPM", "Imperial", "V-Belt", "60 Hz", measuredRpm, diameter, 5};
    return processedFanSkeleton(s, data, NumArray::vector({1000, 1500}), {1000, 1500});
}

double at(const Map& record, std::size_t i, std::size_t p, std::size_t l) {
    return record.at("data").asArray()(i, p, l);
}

}  // namespace

TEST(ScaleRpm, FanLawsPerSpeed) {
    const Map fan = processedFan("1000", 24.0);
    const scaledFan engine(fan, -1);  // the last line
    // This refers into the engine, which therefore has to outlive it.
    const NumArray& src = engine.data;
    // The first argument is the source line's own speed and the list holds the targets, one output
    // line each, so the ratios are 1 and 2.
    const NumArray out = engine.scaleRPM(1500.0, {1500.0, 3000.0});
    ASSERT_EQ(out.shape(), (std::vector<std::size_t>{4, 9, 2}));
    const fanFamily family(Map{{"File Name", ""}, {"Drive", "V-Belt"}, {"Frequency", "60 Hz"}, {"Units", "Imperial"},
                               {"FEI Base", 5}});
    for (std::size_t i = 0; i < 4; ++i) {
        // The same speed reproduces flow, pressures and power.
        EXPECT_EQ(out(i, 0, 0), src(i, 0));
        EXPECT_EQ(out(i, 5, 0), src(i, 5));
        // Static pressure is rebuilt as a difference of two scaled pressures, which can round even
        // at ratio 1, so it alone gets a tolerance here.
        EXPECT_NEAR(out(i, 1, 0), src(i, 1), 1e-12);
        EXPECT_EQ(out(i, 2, 0), src(i, 2));
        EXPECT_EQ(out(i, 4, 0), src(i, 4));
        // Twice the speed: flow x2, pressures x4, power x8, noise + 50 log10 2.
        EXPECT_DOUBLE_EQ(out(i, 0, 1), 2 * src(i, 0));
        EXPECT_DOUBLE_EQ(out(i, 5, 1), 4 * src(i, 5));
        EXPECT_DOUBLE_EQ(out(i, 1, 1), 4 * src(i, 1));
        EXPECT_DOUBLE_EQ(out(i, 2, 1), 8 * src(i, 2));
        EXPECT_DOUBLE_EQ(out(i, 4, 1), src(i, 4) + 50 * std::log10(2.0));
        // Efficiencies are unchanged by the laws; motor efficiency and FEI are recomputed.
        EXPECT_NEAR(out(i, 3, 1), out(i, 3, 0), 1e-12);
        EXPECT_EQ(out(i, 3, 0), src(i, 5) * src(i, 0) / (src(i, 2) * 63.62));
        NumArray slice({4, 9});
        for (std::size_t r = 0; r < 4; ++r)
            for (std::size_t p = 0; p < 9; ++p) slice(r, p) = out(r, p, 1);
        EXPECT_EQ(out(i, 7, 1), family.motorEfficency(slice)[i]);
        EXPECT_EQ(out(i, 8, 1), family.FEI(slice)[i]);
    }
    // An empty list of speeds gives an array with no lines and is no error.
    EXPECT_EQ(engine.scaleRPM(1500.0, {}).shape(), (std::vector<std::size_t>{4, 9, 0}));
    // The static pressure is the scaled total pressure less the scaled velocity pressure:
    // a missing total pressure makes it missing too.
    Map noTotal = fan;
    noTotal.at("data").asArray()(0, 5, 0) = kNaN;
    EXPECT_TRUE(std::isnan(scaledFan(noTotal, 0).scaleRPM(1000.0, {1200.0})(0, 1, 0)));
}

TEST(Bubble, SpeedAndSize) {
    const Map fan = processedFan("1000", 24.0);
    const Map original = fan;
    bubbleScale same(fan);
    // Results are held by reference and each target has its own engine, so no comparison depends
    // on what a second call does to an earlier result.
    const Map& s = same.bubble(1000.0, 24.0);
    bubbleScale big(fan);
    const Map& b = big.bubble(1000.0, 48.0);
    bubbleScale fast(fan);
    const Map& f = fast.bubble(2000.0, 24.0);
    for (std::size_t l = 0; l < 2; ++l)
        for (std::size_t i = 0; i < 4; ++i) {
            for (std::size_t p : {0, 1, 2, 4, 5}) EXPECT_EQ(at(s, i, p, l), at(fan, i, p, l));
            // Doubling the diameter at the same speed gives 2^3 for flow, 2^2 for pressure and 2^5
            // for power. Efficiency then changes by 8 * 4 / 32 = 1, that is, not at all.
            EXPECT_DOUBLE_EQ(at(b, i, 0, l), 8 * at(fan, i, 0, l));
            EXPECT_DOUBLE_EQ(at(b, i, 1, l), 4 * at(fan, i, 1, l));
            EXPECT_DOUBLE_EQ(at(b, i, 5, l), 4 * at(fan, i, 5, l));
            EXPECT_DOUBLE_EQ(at(b, i, 2, l), 32 * at(fan, i, 2, l));
            EXPECT_DOUBLE_EQ(at(b, i, 4, l), at(fan, i, 4, l) + 70 * std::log10(2.0));
            EXPECT_DOUBLE_EQ(at(f, i, 4, l), at(fan, i, 4, l) + 50 * std::log10(2.0));
            EXPECT_NEAR(at(b, i, 3, l), at(s, i, 3, l), 1e-9);
            EXPECT_NE(at(b, i, 8, l), at(s, i, 8, l));  // FEI depends on absolute power and pressure
        }
    EXPECT_EQ(b.at("Interpolation Angles"), fan.at("Interpolation Angles"));
    EXPECT_EQ(b.at("rawData"), fan.at("rawData"));
    EXPECT_EQ(Value(fan), Value(original));  // the record handed in keeps its data

    // Speed and size may come as texts.
    bubbleScale texts(fan);
    EXPECT_EQ(Value(texts.bubble(Value("1000"), Value("48"))), Value(b));
    bubbleScale bad(fan);
    // The diameter is valid, so the error can only come from the speed.
    EXPECT_THROW(bad.bubble(Value("fast"), Value("24")), ScalingError);
}

TEST(Bubble, RefusesWhatCannotBeScaled) {
    struct Case {
        const char* rpm;
        double diameter;
        const char* message;
    };
    // An empty and an unreadable speed share one message, while zero has its own. The last case
    // has a usable speed, so only the diameter can be refused.
    const Case cases[] = {
        {"", 24.0, kNoMeasuredRpmMessage},
        {"fast", 24.0, kNoMeasuredRpmMessage},
        {"0", 24.0, kZeroMeasuredRpmMessage},
        {"1750", 0.0, kNoDiameterMessage},
    };
    for (const auto& c : cases) {
        bubbleScale engine(processedFan(c.rpm, c.diameter));
        try {
            engine.bubble(1000.0, 24.0);
            // Reached only when bubble returns normally; the failure is recorded and the remaining
            // cases still run.
            ADD_FAILURE() << "no error for " << c.rpm << " / " << c.diameter;
        } catch (const ScalingError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}
