// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "FanFixtures.h"
#include "fan/FanFamily.h"
#include "interpolation/Interpolant.h"
#include "interpolation/FanInterpolation.h"

using namespace brovik;
using namespace brovik::testing;

// Checks four things on fans built in memory by the fixtures: the run of line values, the
// resampling of each measured line in flow, the interpolation between lines, and the record that
// comes out. The engine tests follow one path: interpolateFlow fills interpolatedFlowData (points
// x 9 x measured lines), interpolateAngles turns that into intData (points x 9 x output lines)
// with intAngles beside it, and getData packs the result. The second step works on the first one's
// output, so the order of calls matters. Columns 0, 1, 2, 4 and 5 are interpolated; 3, 6, 7 and 8
// are derived and filled in by the second step.
TEST(SteppedLineValues, StepFromTheFirstLineAndEndOnTheLast) {
    struct Case {
        double first, last, step;
        std::vector<double> want;
    };
    // A last line that the step misses is still added: 25 to 40 by 2 reaches 39 and then ends on
    // 40, a final gap of 1. By 5 the grid hits 40 itself, which must not appear twice.
    const Case cases[] = {
        {25, 40, 2, {25, 27, 29, 31, 33, 35, 37, 39, 40}},
        {25, 40, 5, {25, 30, 35, 40}},
        {25, 40, 4, {25, 29, 33, 37, 40}},
        {40, 25, -5, {40, 35, 30, 25}},
        {40, 25, 1, {}},    // falling lines, rising step: nothing to interpolate
        {25, 40, -1, {}},
        {30, 30, 1, {}},    // a single line
        {30, 30, 0, {}},    // step 0 between equal values counts as nothing to do
    };
    for (const auto& c : cases) {
        EXPECT_EQ(steppedLineValues(c.first, c.last, c.step), c.want) << c.first << " " << c.last << " " << c.step;
    }
    std::vector<double> sixteen;
    for (int a = 25; a <= 40; ++a) sixteen.push_back(a);
    EXPECT_EQ(steppedLineValues(25, 40, 1), sixteen);
    // 2600 / 100 = 26 steps, and both ends count, so 27 values.
    EXPECT_EQ(steppedLineValues(1000, 3600, 100).size(), 27u);

    // 2 + 30 * 0.7 rounds to 23.000000000000004: the last line is 23 itself, not a near-duplicate.
    const auto v = steppedLineValues(2, 23, 0.7);
    // Thirty steps of 0.7 cover the 21 between 2 and 23, which makes 31 values. A 32nd would mean
    // that the rounded value and the exact last line were both kept.
    ASSERT_EQ(v.size(), 31u);
    EXPECT_EQ(v.back(), 23.0);
    // The value before the last is 2 + 29 * 0.7 = 22.3, under the bound of 22.31, so a whole step
    // separates it from 23.
    EXPECT_LT(v[29], 23.0 - 0.69);
}

namespace {

// The column is an int so that the tests can loop over plain lists such as {0, 1, 2, 4, 5}.
double col(const NumArray& a, std::size_t i, int p, std::size_t l) { return a(i, static_cast<std::size_t>(p), l); }

// Line l's resampled flows of an engine.
std::vector<double> flowsOf(const fanInterpolation& e, std::size_t l) {
    std::vector<double> q;
    for (std::size_t i = 0; i < e.interpolatedFlowData.dim(0); ++i) q.push_back(col(e.interpolatedFlowData, i, 0, l));
    return q;
}

}  // namespace

TEST(InterpolateFlow, NoExtrapolationSpansTheMeasuredFlows) {
    // The fixture stretches flow by 0.6 + angle / 50, so each line has its own span: 110 to 990 at
    // 25, 130 to 1170 at 35. One grid shared by all lines would fail this test.
    const Map fan = angleFan({25, 30, 35}, 7);
    for (const char* method : {"linear", "quadratic", "cubic"}) {
        fanInterpolation e(fan, {"F", "Fan"});
        // The third argument extends a line to zero static pressure, the fourth back to zero flow.
        // With both false the grid stays within the measured flows.
        e.interpolateFlow(11, method, false, false);
        ASSERT_EQ(e.interpolatedFlowData.shape(), (std::vector<std::size_t>{11, 9, 3}));
        EXPECT_EQ(e.angles, (std::vector<double>{25, 30, 35}));
        for (std::size_t l = 0; l < 3; ++l) {
            // fanRecord writes eight settings ahead of the lines, so entry 8 + l is line l.
            // Another setting in the fixture would shift this index.
            const NumArray& m = fan.entry(8 + l).value.asMap().at("data").asArray();
            const std::size_t last = m.dim(0) - 1;
            for (int p : {0, 1, 2, 4, 5}) {
                EXPECT_NEAR(col(e.interpolatedFlowData, 0, p, l), m(0, static_cast<std::size_t>(p)), 1e-9) << method;
                EXPECT_NEAR(col(e.interpolatedFlowData, 10, p, l), m(last, static_cast<std::size_t>(p)), 1e-9) << method;
            }
            // The fixture puts -1 to -4 into these columns. Zeros here show that the flow step
            // drops the input's derived values instead of resampling them.
            for (int p : {3, 6, 7, 8}) EXPECT_EQ(col(e.interpolatedFlowData, 5, p, l), 0.0);
            // Point i sits at the fraction i / (NoV - 1) of the line's own span.
            const auto q = flowsOf(e, l);
            for (std::size_t i = 0; i < q.size(); ++i)
                EXPECT_NEAR(q[i], m(0, 0) + (m(last, 0) - m(0, 0)) * static_cast<double>(i) / 10.0, 1e-9);
        }
    }
}

TEST(InterpolateFlow, PointOrderInTheWorksheetDoesNotMatter) {
    auto rows = fanCurve(30, 6);
    Map rising = fanRecord({{30.0, lineArray(rows)}});
    // The rows end up in the order 4, 5, 0, 3, 2, 1. Neither the lowest nor the highest flow
    // stands at an end, so taking the first and last row as the limits of the line would show.
    std::swap(rows[0], rows[4]);
    std::reverse(rows.begin() + 1, rows.end());
    Map shuffled = fanRecord({{30.0, lineArray(rows)}});
    for (const char* method : {"linear", "quadratic", "cubic"}) {
        fanInterpolation a(rising), b(shuffled);
        // Both extensions are on, so the points they start from must also be found by value and
        // not by row.
        a.interpolateFlow(20, method, true, true);
        b.interpolateFlow(20, method, true, true);
        EXPECT_TRUE(a.interpolatedFlowData.sameAs(b.interpolatedFlowData)) << method;
    }
}

TEST(InterpolateFlow, ZeroPressureAndZeroFlowContinueTheEndPieces) {
    // Pressures stay above zero: the zero-pressure flow comes from the segment through
    // the two points of lowest pressure, continued.
    const NumArray line = lineArray({{100, 5.0, 1.0, 70, 5.5}, {200, 4.0, 1.5, 71, 4.6}, {300, 2.0, 2.0, 72, 2.8},
                                     {400, 1.0, 2.4, 74, 2.0}});
    const Map fan = fanRecord({{30.0, line}});
    fanInterpolation e(fan);
    e.interpolateFlow(5, "linear", true, true);
    const NumArray& d = e.interpolatedFlowData;
    // Q0 = 400 + (0 - 1) * (400 - 300) / (1 - 2) = 500; grid 0, 125, 250, 375, 500.
    const double grid[] = {0, 125, 250, 375, 500};
    for (std::size_t i = 0; i < 5; ++i) EXPECT_DOUBLE_EQ(col(d, i, 0, 0), grid[i]);
    EXPECT_DOUBLE_EQ(col(d, 4, 1, 0), 0.0);   // static pressure reaches zero at the end
    // The last segment gains 0.4 per 100 of flow, so power at 500 is 2.4 + 0.4.
    EXPECT_DOUBLE_EQ(col(d, 4, 2, 0), 2.8);   // power: last segment continued
    // Zero flow lies 100 before the first point, one whole segment length: pressure is 5 + (5 - 4)
    // = 6, and the noise below is 70 - (71 - 70) = 69.
    EXPECT_DOUBLE_EQ(col(d, 0, 1, 0), 6.0);   // at zero flow: first segment continued
    EXPECT_DOUBLE_EQ(col(d, 0, 4, 0), 69.0);

    // Without the flags the line ends at its measured flows.
    fanInterpolation plain(fan);
    // Four points are the fewest a cubic accepts, and this line has exactly four.
    plain.interpolateFlow(5, "cubic", false, false);
    EXPECT_DOUBLE_EQ(col(plain.interpolatedFlowData, 0, 0, 0), 100.0);
    EXPECT_DOUBLE_EQ(col(plain.interpolatedFlowData, 4, 0, 0), 400.0);
}

TEST(InterpolateFlow, SplineEndsLandOnZeroPressureNotBelowIt) {
    // p = 5 (1 - (q/500)^2): the straight continuation of the last two points
    // reaches zero at 528.6, where the curve itself is already at -0.59.
    const NumArray line = lineArray({{100, 4.8, 1.0, 70, 5.5}, {200, 4.2, 1.5, 71, 4.6}, {300, 3.2, 2.0, 72, 3.6},
                                     {400, 1.8, 2.4, 74, 2.2}});
    const Map fan = fanRecord({{30.0, line}});
    for (const char* method : {"quadratic", "cubic"}) {
        fanInterpolation e(fan);
        e.interpolateFlow(9, method, true, false);
        const NumArray& d = e.interpolatedFlowData;
        // The pressures lie on one parabola, which both spline kinds reproduce, so the curve's own
        // root at 500 must be found and not the 528.6 of the straight continuation.
        EXPECT_NEAR(col(d, 8, 0, 0), 500.0, 1e-9) << method;
        // The two bounds together allow a tiny positive remainder from rounding but no negative
        // pressure, however small.
        EXPECT_GE(col(d, 8, 1, 0), 0.0) << method;
        EXPECT_LT(col(d, 8, 1, 0), 1e-12) << method;
        for (std::size_t i = 0; i < 9; ++i) EXPECT_GE(col(d, i, 1, 0), 0.0) << method << " point " << i;
    }
}

TEST(InterpolateFlow, OneAndZeroPoints) {
    const Map fan = angleFan({25, 30}, 5);
    fanInterpolation one(fan);
    // With one point the fraction i / (NoV - 1) would be 0 / 0, so this count needs a rule of its
    // own: the point sits at the start of the line, here zero flow.
    one.interpolateFlow(1, "cubic", false, true);
    ASSERT_EQ(one.interpolatedFlowData.shape(), (std::vector<std::size_t>{1, 9, 2}));
    EXPECT_NEAR(col(one.interpolatedFlowData, 0, 0, 0), 0.0, 1e-9);  // flow over flow reproduces the grid

    fanInterpolation none(fan);
    none.interpolateFlow(0, "linear");
    none.interpolateAngles(1.0, "linear");
    EXPECT_EQ(none.intData.shape(), (std::vector<std::size_t>{0, 9, 6}));
    // The engine is given up here and not read again. KeysAndCopiedFields calls getData on an
    // engine it keeps and reads intData afterwards.
    const Map record = std::move(none).getData();
    EXPECT_EQ(record.at("Interpolation Angles").asArray().size(), 6u);
}

TEST(InterpolateFlow, MissingNoiseByKind) {
    auto rows = fanCurve(30, 8);
    auto allMissing = rows, oneMissing = rows;
    for (auto& r : allMissing) r.noise = kNaN;
    // Eight rows sampled at 15 points put grid point 2j on row j, so the gap at row 4 is grid
    // point 8. Linear interpolation loses points 7 to 9; whether 6 and 10 go too depends on which
    // segment takes a shared end, so the checks below leave the count open.
    oneMissing[4].noise = kNaN;
    const Map fanAll = fanRecord({{30.0, lineArray(allMissing)}});
    const Map fanOne = fanRecord({{30.0, lineArray(oneMissing)}});
    for (const char* method : {"linear", "quadratic", "cubic"}) {
        fanInterpolation a(fanAll), b(fanOne);
        a.interpolateFlow(15, method, false, false);
        b.interpolateFlow(15, method, false, false);
        std::size_t nanCount = 0;
        for (std::size_t i = 0; i < 15; ++i) {
            EXPECT_TRUE(std::isnan(col(a.interpolatedFlowData, i, 4, 0)));
            // A gap in the noise must not spread to another column, whatever the method.
            EXPECT_FALSE(std::isnan(col(b.interpolatedFlowData, i, 1, 0)));
            nanCount += std::isnan(col(b.interpolatedFlowData, i, 4, 0));
        }
        if (std::string(method) == "linear") {
            // Only the grid points on the two segments next to the missing point.
            EXPECT_GT(nanCount, 0u);
            EXPECT_LT(nanCount, 15u);
            EXPECT_FALSE(std::isnan(col(b.interpolatedFlowData, 0, 4, 0)));
            EXPECT_FALSE(std::isnan(col(b.interpolatedFlowData, 14, 4, 0)));
        } else {
            // A spline is solved from all its points together, so one missing noise value takes
            // the whole noise column with it.
            EXPECT_EQ(nanCount, 15u) << method;
        }
    }
}

TEST(InterpolateAngles, LinesBetweenTheMeasuredOnes) {
    const Map fan = angleFan({25, 30, 35, 40}, 8);
    for (const char* method : {"linear", "quadratic", "cubic"}) {
        fanInterpolation e(fan, {"F", "Fan"});
        // The flow step stays cubic while the method of the line step varies, so a failure points
        // to the interpolation between lines.
        e.interpolateFlow(12, "cubic", true, false);
        e.interpolateAngles(2.0, method);
        // Steps of 2 from 25 pass over the measured 30, which is why it is missing here and from
        // the comparison below. 40 is added as the last line.
        EXPECT_EQ(e.intAngles, (std::vector<double>{25, 27, 29, 31, 33, 35, 37, 39, 40}));
        ASSERT_EQ(e.intData.shape(), (std::vector<std::size_t>{12, 9, 9}));
        // The interpolant passes through the measured lines: 25, 35, 40 are lines 0, 5, 8.
        const std::pair<std::size_t, std::size_t> measured[] = {{0, 0}, {5, 2}, {8, 3}};
        // The tolerance is relative above 1 and absolute below it, since flows pass a thousand
        // while pressures stay in single digits.
        for (auto [m, l] : measured)
            for (std::size_t i = 0; i < 12; ++i)
                for (int p : {0, 1, 2, 4, 5})
                    EXPECT_NEAR(col(e.intData, i, p, m), col(e.interpolatedFlowData, i, p, l),
                                1e-9 * std::max(1.0, std::fabs(col(e.interpolatedFlowData, i, p, l))));
        // In between, linear interpolation lies between its neighbours at every point.
        if (std::string(method) == "linear")
            for (std::size_t i = 0; i < 12; ++i) {
                const double lo = col(e.interpolatedFlowData, i, 0, 0), hi = col(e.interpolatedFlowData, i, 0, 1);
                EXPECT_NEAR(col(e.intData, i, 0, 1), lo + (hi - lo) * 0.4, 1e-9);
            }
    }
}

TEST(InterpolateAngles, ASingleLineKeepsTheMeasuredLine) {
    const std::vector<double> angles{30};
    const Map fan = angleFan(angles, 6);
    fanInterpolation e(fan);
    e.interpolateFlow(9, "quadratic", false, false);
    // A cubic across lines would need four of them, and steppedLineValues gives an empty run from
    // 30 to 30. A single line is passed through instead, so the values below are compared exactly.
    e.interpolateAngles(1.0, "cubic");
    EXPECT_EQ(e.intAngles, angles);
    ASSERT_EQ(e.intData.dim(2), 1u);
    for (std::size_t i = 0; i < 9; ++i) {
        for (int p : {0, 1, 2, 4, 5}) EXPECT_EQ(col(e.intData, i, p, 0), col(e.interpolatedFlowData, i, p, 0));
        EXPECT_GT(col(e.intData, i, 3, 0), 0.0);  // derived columns are filled in
        EXPECT_GT(col(e.intData, i, 7, 0), 0.0);
    }
}

// Lines recorded in any order give the run of the same lines recorded in
// ascending order: no measured line is lost or replaced by scaling.
TEST(InterpolateAngles, LinesRecordedInAnyOrderGiveTheAscendingRun) {
    struct Case {
        std::vector<double> recorded;
        bool speeds;
        double step;
    };
    // The orders are mixed, with only the first line in place, or fully falling. 1234 is off the
    // grid of step 100, so it shapes the result without being an output line.
    const Case cases[] = {
        {{25, 45, 30, 20, 40, 35}, false, 1.0},
        {{25, 40, 30, 35}, false, 2.5},
        {{40, 35, 30}, false, 1.0},
        {{1000, 2200, 3600, 1234}, true, 100.0},
        {{3600, 2200, 1000}, true, 100.0},
    };
    for (const auto& c : cases) {
        std::vector<double> ascending = c.recorded;
        std::sort(ascending.begin(), ascending.end());
        // Runs the whole path for one order of lines, so the two results can differ only through
        // that order.
        auto run = [&](const std::vector<double>& lines) {
            const Map fan = c.speeds ? speedFan(lines, 7) : angleFan(lines, 7);
            fanInterpolation e(fan);
            e.interpolateFlow(11, "cubic", true, false);
            e.interpolateAngles(c.step, "linear");
            return std::move(e).getData();
        };
        const Map got = run(c.recorded), want = run(ascending);
        EXPECT_EQ(got.at("Interpolation Angles"), want.at("Interpolation Angles")) << c.recorded.front();
        EXPECT_EQ(got.at("data"), want.at("data")) << c.recorded.front();
        // The list of measured lines must not show the recorded order either.
        EXPECT_EQ(got.at("Input Angles"), want.at("Input Angles"));
        const std::vector<double>& values = got.at("Interpolation Angles").asArray().data();
        EXPECT_EQ(values.front(), ascending.front());
        EXPECT_EQ(values.back(), ascending.back());
        for (double measured : c.recorded) {  // every measured line on the step's grid is one of the run's lines
            // k counts the steps from the lowest line: 2200 gives 12 and must be in the run, while
            // 1234 gives 2.34 and is skipped.
            const double k = (measured - ascending.front()) / c.step;
            if (k == std::round(k)) EXPECT_NE(std::find(values.begin(), values.end(), measured), values.end()) << measured;
        }
    }
}

TEST(InterpolateAngles, DerivedColumnsAreRecomputed) {
    const Map fan = angleFan({25, 30, 35, 40}, 8);
    fanInterpolation e(fan);
    e.interpolateFlow(10, "linear", false, false);
    e.interpolateAngles(2.5, "quadratic");
    // These settings repeat those of the fixture's fan. If one side changes alone, columns 7 and 8
    // below stop matching.
    const fanFamily family(Map{{"File Name", ""}, {"Drive", "Direct"}, {"Frequency", "60 Hz"}, {"Units", "Imperial"},
                               {"FEI Base", 1}});
    for (std::size_t l = 0; l < e.intAngles.size(); ++l) {
        // fanFamily takes a points x 9 array, so each output line is cut out of the
        // three-dimensional one first.
        NumArray line({10, 9});
        for (std::size_t i = 0; i < 10; ++i)
            for (std::size_t p = 0; p < 9; ++p) line(i, p) = e.intData(i, p, l);
        const auto eta = family.motorEfficency(line);
        const auto fei = family.FEI(line);
        for (std::size_t i = 0; i < 10; ++i) {
            const double q = line(i, 0), ps = line(i, 1), power = line(i, 2), pt = line(i, 5);
            // Column 3 uses the total pressure and column 6 the static one. The comparison is
            // exact, so even a reordering of the factors could fail by rounding.
            EXPECT_EQ(line(i, 3), pt * q / (power * 63.62));
            EXPECT_EQ(line(i, 6), ps * q / (power * 63.62));
            EXPECT_EQ(line(i, 7), eta[i]);
            EXPECT_EQ(line(i, 8), fei[i]);
        }
    }
}

TEST(FanInterpolationRecord, KeysAndCopiedFields) {
    const Map fan = angleFan({25, 35}, 5);
    // The pair given here comes back unchanged as rawData.
    fanInterpolation e(fan, {"Family A", "Fan 1"});
    e.interpolateFlow(4, "linear");
    e.interpolateAngles(5.0, "linear");
    const Map r = e.getData();
    // The vectors are compared element by element, so the order of the keys is checked as well as
    // their names.
    EXPECT_EQ(r.keys(), (std::vector<std::string>{"e", "data", "Interpolation Angles", "Input Angles", "Units",
                                                  "Motor Drive", "Frequency", "Measured RPM", "Diameter", "Entries",
                                                  "FEI Base", "rawData"}));
    EXPECT_EQ(r.at("Interpolation Angles").asArray().data(), (std::vector<double>{25, 30, 35}));
    EXPECT_EQ(r.at("Input Angles"), Value(List{Value(25.0), Value(35.0)}));
    EXPECT_EQ(r.at("rawData"), Value(List{Value("Family A"), Value("Fan 1")}));
    EXPECT_EQ(r.at("Measured RPM"), Value("1750"));
    EXPECT_EQ(r.at("Diameter"), Value(24.0));
    EXPECT_EQ(r.at("FEI Base"), Value(1));
    const List& entries = r.at("Entries").asList();
    ASSERT_EQ(entries.size(), 4u);
    for (const Value& entry : entries) EXPECT_EQ(entry.asMap().at("Interpolation Property"), Value("Blade Angle"));
    EXPECT_TRUE(r.at("data").asArray().sameAs(e.intData));
}
