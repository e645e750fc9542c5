// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cmath>

#include "curves/SmoothingSpline.h"
#include "plotting/FaithfulCurve.h"

using namespace brovik;

namespace {

// A stair-stepped arc, as marching squares leaves a line on a coarse grid:
// flow 0 .. 4 (m3/s) against pressure 0 .. 1000 (Pa).
Polyline steppedArc(double flowScale = 1.0) {
    Polyline p;
    for (int i = 0; i <= 60; ++i) {
        const double t = i / 60.0;
        const double jitter = (i % 2 ? 1 : -1) * 0.004;
        p.x.push_back(flowScale * (0.5 + 3.0 * t));
        p.y.push_back(1000.0 * (0.8 - 0.6 * t * t + jitter));
    }
    return p;
}

PlotProportions axes(double flowScale = 1.0) {
    return PlotProportions{AxisRange{0, 4.4 * flowScale, false}, AxisRange{0, 1100, false}};
}

}  // namespace

// Every order and smoothness keeps the curve within its bound of the line,
// both ways, where the raw fit of the same smoothness strays far.
TEST(FaithfulCurve, EverySmoothingStaysWithinItsBound) {
    const Polyline line = steppedArc();
    for (const char* kind : {"Linear", "Quadratic", "Cubic"})
        for (double tol : {0.0, 2.0, 10.0, 98.0}) {
            FaithfulSmoothing how;
            how.kind = kind;
            how.tolerance = tol;
            const Polyline c = smoothFaithfully(line, false, how, axes());
            EXPECT_LE(proportionalDistance(c, line, axes()), how.limit + 1e-12) << kind << " " << tol;
        }
    CurveMap raw = computeSpline(line.x, line.y, {}, "Cubic", 2.0);
    ASSERT_EQ(raw.size(), 1u);
    EXPECT_GT(proportionalDistance(Polyline{raw[0].x, raw[0].y}, line, axes()), 0.01);
}

// The smoothing is measured in the plot's proportions: the same line in CFM
// instead of m3/s (x times 2119) is smoothed to the same shape.
TEST(FaithfulCurve, SmoothnessMeansTheSameInEveryUnit) {
    FaithfulSmoothing how;
    how.kind = "Cubic";
    how.tolerance = 4;
    const Polyline metric = smoothFaithfully(steppedArc(), false, how, axes());
    const Polyline imperial = smoothFaithfully(steppedArc(2119.0), false, how, axes(2119.0));
    ASSERT_EQ(metric.x.size(), imperial.x.size());
    for (std::size_t i = 0; i < metric.x.size(); ++i) {
        EXPECT_NEAR(imperial.x[i] / 2119.0, metric.x[i], 1e-9);
        EXPECT_NEAR(imperial.y[i], metric.y[i], 1e-6);
    }
    // And it does smooth: the curve is not the stepped line.
    EXPECT_GT(proportionalDistance(metric, steppedArc(), axes()), 1e-4);
}

// A closed line stays closed; an open line whose ends share their x (a
// U-turn) stays open, and a log axis is measured in decades.
TEST(FaithfulCurve, ClosedStaysClosedAndOpenStaysOpen) {
    Polyline loop, turn;
    for (int i = 0; i <= 40; ++i) {
        const double a = 2 * M_PI * i / 40;
        loop.x.push_back(2 + std::cos(a));
        loop.y.push_back(500 + 300 * std::sin(a));
        const double b = M_PI * i / 40;
        turn.x.push_back(2 + std::sin(b));
        turn.y.push_back(500 + 300 * std::cos(b));
    }
    loop.x.back() = loop.x.front();
    loop.y.back() = loop.y.front();
    FaithfulSmoothing how;
    how.kind = "Cubic";
    how.tolerance = 5;
    const Polyline closed = smoothFaithfully(loop, true, how, axes());
    EXPECT_EQ(closed.x.front(), closed.x.back());
    EXPECT_EQ(closed.y.front(), closed.y.back());
    EXPECT_LE(proportionalDistance(closed, loop, axes()), how.limit + 1e-12);
    const Polyline open = smoothFaithfully(turn, false, how, axes());
    EXPECT_GT(std::fabs(open.y.front() - open.y.back()), 500.0);
    EXPECT_LE(proportionalDistance(open, turn, axes()), how.limit + 1e-12);

    const PlotProportions logY{AxisRange{0, 4.4, false}, AxisRange{1, 1e4, true}};
    EXPECT_NEAR(logY.v(100), 0.5, 1e-12);
    EXPECT_NEAR(logY.dataY(0.75), 1000, 1e-9);
    EXPECT_LE(proportionalDistance(smoothFaithfully(turn, false, how, logY), turn, logY), how.limit + 1e-12);
}

// A caller's refusal (the clipped curve would fall apart) leads to weaker
// smoothing and in the end to the line itself; an unknown order is an error.
TEST(FaithfulCurve, RefusedCurvesGiveWayToTheLine) {
    const Polyline line = steppedArc();
    FaithfulSmoothing how;
    how.kind = "Cubic";
    how.tolerance = 3;
    int asked = 0;
    const Polyline c = smoothFaithfully(line, false, how, axes(), [&](const Polyline&) {
        ++asked;
        return false;
    });
    EXPECT_GE(asked, 2);
    EXPECT_EQ(c.x, line.x);
    EXPECT_EQ(c.y, line.y);
    how.kind = "Spline";
    EXPECT_THROW(smoothFaithfully(line, false, how, axes()), SplineError);
}
