// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "curves/SmoothingSpline.h"
#include "curves/fitpack/CurveFit.h"

using namespace brovik;

namespace {

// A falling fan curve: flow in CFM against static pressure in in.w.g.
void fanCurve(std::size_t m, std::vector<double>& x, std::vector<double>& y, double wobble = 0.0) {
    for (std::size_t i = 0; i < m; ++i) {
        const double q = 2000.0 + 1500.0 * static_cast<double>(i);
        x.push_back(q);
        y.push_back(6.0 - 2.5e-9 * q * q + ((i % 2) != 0u ? wobble : -wobble));
    }
}

std::vector<std::vector<double>> ellipse(std::size_t m) {
    std::vector<std::vector<double>> pts(2);
    for (std::size_t i = 0; i < m; ++i) {
        const double a = 2.0 * M_PI * static_cast<double>(i) / static_cast<double>(m - 1);
        pts[0].push_back(i + 1 == m ? pts[0][0] : 10.0 + 4.0 * std::cos(a));
        pts[1].push_back(i + 1 == m ? pts[1][0] : 70.0 + 25.0 * std::sin(a) + 0.3 * std::cos(7.0 * a));
    }
    return pts;
}

}  // namespace

TEST(ComputeSpline, PiecesOfThreePointsOrFewerAreDropped) {
    std::vector<double> x, y;
    fanCurve(15, x, y);
    // Pieces of 2, 10 and 3 points: only the middle one is drawn, under "1".
    CurveMap curves = computeSpline(x, y, {2, 12}, "Cubic", 0.0);
    ASSERT_EQ(curves.size(), 1u);
    EXPECT_EQ(curves[0].key, "1");
    EXPECT_EQ(curves[0].x.size(), 100u);
    EXPECT_DOUBLE_EQ(curves[0].x.front(), x[2]);
    EXPECT_DOUBLE_EQ(curves[0].x.back(), x[11]);

    // A piece of exactly four points is fitted; cut positions past the end give empty pieces.
    curves = computeSpline(x, y, {11, 40, 50}, "Cubic", "0", 7);
    ASSERT_EQ(curves.size(), 2u);
    EXPECT_EQ(curves[0].key, "0");
    EXPECT_EQ(curves[1].key, "1");
    EXPECT_EQ(curves[1].x.size(), 7u);
    EXPECT_TRUE(computeSpline(x, y, {0, 1}, "Linear", 0.0).size() == 1);
}

TEST(ComputeSpline, InterpolatingFitsPassThroughThePoints) {
    std::vector<double> x, y;
    fanCurve(9, x, y, 0.05);
    for (int k = 1; k <= 3; ++k) {
        fitpack::CurveFit fit = fitpack::fitOpenCurve({x, y}, k, 0.0, static_cast<int>(x.size()) + k + 1);
        EXPECT_EQ(fit.status, fitpack::FitStatus::Interpolating);
        auto at = fitpack::evaluateCurve(fit.spline, fit.u);
        for (std::size_t i = 0; i < x.size(); ++i) {
            EXPECT_NEAR(at[0][i], x[i], 1e-9 * 12000) << "k " << k << " point " << i;
            EXPECT_NEAR(at[1][i], y[i], 1e-9 * 6) << "k " << k << " point " << i;
        }
    }
}

TEST(ComputeSpline, ClosedInterpolatingFitsPassThroughThePointsAtEveryDegree) {
    // From the fewest points (fewer unknowns than a row has B-splines) to
    // many, on unevenly spaced loops: the wrapped system must reproduce every
    // point.
    for (int k = 1; k <= 5; ++k) {
        for (std::size_t m : {3u, 4u, 5u, 6u, 7u, 9u, 40u}) {
            std::vector<std::vector<double>> pts(2);
            for (std::size_t i = 0; i + 1 < m; ++i) {
                const double a = 2.0 * M_PI * (static_cast<double>(i) + 0.3 * std::sin(3.0 * i)) / static_cast<double>(m - 1);
                pts[0].push_back(20000.0 + 8000.0 * std::cos(a));
                pts[1].push_back(3.0 + 1.5 * std::sin(a));
            }
            pts[0].push_back(pts[0][0]);
            pts[1].push_back(pts[1][0]);
            fitpack::CurveFit fit = fitpack::fitClosedCurve(pts, k, 0.0, static_cast<int>(m) + 2 * k);
            EXPECT_EQ(fit.status, fitpack::FitStatus::Interpolating);
            auto at = fitpack::evaluateCurve(fit.spline, fit.u);
            for (std::size_t i = 0; i < m; ++i) {
                EXPECT_NEAR(at[0][i], pts[0][i], 1e-9 * 16000) << "k " << k << " m " << m << " point " << i;
                EXPECT_NEAR(at[1][i], pts[1][i], 1e-9 * 3) << "k " << k << " m " << m << " point " << i;
            }
        }
    }
}

TEST(ComputeSpline, EvaluationDoesNotDependOnTheOrderOfParameters) {
    std::vector<double> x, y;
    fanCurve(12, x, y, 0.05);
    for (int k = 1; k <= 5; ++k) {
        fitpack::CurveFit fit = fitpack::fitOpenCurve({x, y}, k, 0.0, static_cast<int>(x.size()) + k + 1);
        // Ascending runs broken by falls, repeats, points outside [0, 1] and
        // several points within one knot interval.
        const std::vector<double> u = {0.5, 0.51, 0.52, 0.9, 0.1, 0.1, 0.3, 1.0, 1.2, -0.2, 0.0, 0.95, 0.96, 0.2};
        auto all = fitpack::evaluateCurve(fit.spline, u);
        for (std::size_t j = 0; j < u.size(); ++j) {
            auto one = fitpack::evaluateCurve(fit.spline, {u[j]});
            EXPECT_EQ(all[0][j], one[0][0]) << "k " << k << " u " << u[j];
            EXPECT_EQ(all[1][j], one[1][0]) << "k " << k << " u " << u[j];
        }
    }
}

TEST(ComputeSpline, LinearInterpolationResamplesThePolylineByLength) {
    // Corners at (0,0), (3,4), (3,10): lengths 5 and 6.
    const std::vector<double> x = {0, 3, 3, 3};
    const std::vector<double> y = {0, 4, 7, 10};
    CurveMap curves = computeSpline(x, y, {}, "Linear", 0.0, 12);
    ASSERT_EQ(curves.size(), 1u);
    const CurveRecord& c = curves[0];
    for (std::size_t j = 0; j < 12; ++j) {
        const double along = 11.0 * static_cast<double>(j) / 11.0;  // evenly spaced over the length 11
        const double ex = along <= 5 ? 0.6 * along : 3.0;
        const double ey = along <= 5 ? 0.8 * along : 4.0 + (along - 5.0);
        EXPECT_NEAR(c.x[j], ex, 1e-12) << j;
        EXPECT_NEAR(c.y[j], ey, 1e-12) << j;
    }
}

TEST(ComputeSpline, ClosedPiecesEndWhereTheyStart) {
    auto pts = ellipse(25);
    std::vector<double> x = pts[0], y = pts[1];
    y.back() += 3.0;  // only x decides; the last y is taken from the first
    for (const char* kind : {"Linear", "Quadratic", "Cubic"}) {
        for (double tol : {0.0, 0.5}) {
            CurveMap curves = computeSpline(x, y, {}, kind, tol);
            ASSERT_EQ(curves.size(), 1u);
            const CurveRecord& c = curves[0];
            EXPECT_TRUE(c.closed);
            EXPECT_NEAR(c.x.front(), c.x.back(), 1e-9 * 8);
            EXPECT_NEAR(c.y.front(), c.y.back(), 1e-9 * 50);
        }
    }
}

TEST(ComputeSpline, LargeSmoothingGivesThePolynomialOrTheMeanPoint) {
    std::vector<double> x, y;
    fanCurve(20, x, y, 0.2);
    fitpack::CurveFit open = fitpack::fitOpenCurve({x, y}, 3, 1e12, 26);
    EXPECT_EQ(open.status, fitpack::FitStatus::LeastSquaresPoly);
    EXPECT_EQ(open.spline.knots.size(), 8u);  // a single cubic arc

    auto pts = ellipse(30);
    CurveMap closed = computeSpline(pts[0], pts[1], {}, "Cubic", 98.0);
    ASSERT_EQ(closed.size(), 1u);
    double mx = 0, my = 0;
    for (std::size_t i = 0; i + 1 < pts[0].size(); ++i) {
        mx += pts[0][i];
        my += pts[1][i];
    }
    mx /= 29.0;
    my /= 29.0;
    for (std::size_t j = 0; j < 100; ++j) {
        EXPECT_NEAR(closed[0].x[j], mx, 1e-12);
        EXPECT_NEAR(closed[0].y[j], my, 1e-12);
    }
}

TEST(ComputeSpline, SmoothingFitMeetsItsResidualTarget) {
    std::vector<double> x, y;
    fanCurve(40, x, y, 0.15);
    const double s = 0.3;  // well below what the single cubic arc leaves
    fitpack::CurveFit fit = fitpack::fitOpenCurve({x, y}, 3, s, 46);
    EXPECT_EQ(fit.status, fitpack::FitStatus::Smoothing);
    EXPECT_LE(std::fabs(fit.fp - s), 0.001 * s);
}

TEST(ComputeSpline, Failures) {
    std::vector<double> x, y;
    fanCurve(6, x, y);
    EXPECT_THROW(computeSpline(x, y, {}, "Spline", 0.0), SplineError);
    EXPECT_THROW(computeSpline(x, y, {}, "cubic", 0.0), SplineError);
    EXPECT_THROW(computeSpline(x, y, {}, "Cubic", "smooth"), SplineError);
    EXPECT_THROW(computeSpline(x, y, {}, "Cubic", "nan"), SplineError);
    EXPECT_NO_THROW(computeSpline(x, y, {}, "Cubic", " 5 "));

    std::vector<double> dx = x, dy = y;  // two consecutive points coincide
    dx[3] = dx[2];
    dy[3] = dy[2];
    EXPECT_THROW(computeSpline(dx, dy, {}, "Quadratic", 1.0), SplineError);
    EXPECT_THROW(computeSpline({1, 1, 1, 1, 1}, {2, 2, 2, 2, 2}, {}, "Linear", 0.0), SplineError);
    std::vector<double> nx = x;
    nx[4] = std::nan("");
    EXPECT_THROW(computeSpline(nx, y, {}, "Cubic", 0.0), SplineError);
    // An error in any piece fails the whole call, even after a good piece.
    std::vector<double> x2 = x, y2 = y;
    x2.insert(x2.end(), dx.begin(), dx.end());
    y2.insert(y2.end(), dy.begin(), dy.end());
    EXPECT_THROW(computeSpline(x2, y2, {6}, "Cubic", 0.0), SplineError);
}
