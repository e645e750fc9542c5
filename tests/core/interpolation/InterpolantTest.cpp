// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

#include "interpolation/Interpolant.h"
#include "interpolation/StableOrder.h"

using namespace brovik;

namespace {
// Checks one-dimensional interpolation through points given in any order, and the index sort
// stableOrder. An Interpolant is built from the abscissae and a kind alone, and the ordinates come
// with each evaluation, so one object serves many vectors. Values can be had directly, through
// arguments prepared beforehand, or from coefficients solved first, and these ways must agree
// exactly. Splines are held against polynomials of their own degree, and stableOrder against
// std::stable_sort.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
}

TEST(Interpolant, LinearUsesClampedSegmentsAndExtrapolates) {
    // Abscissae given out of order; the segments follow increasing x.
    const std::vector<double> x = {2.0, 0.0, 1.0, 4.0};
    // The ordinates follow the order of x as given, not the sorted one: 1.0 belongs to x = 2.
    const std::vector<double> y = {1.0, 0.0, 2.0, 5.0};
    const Interpolant f(x, InterpolantKind::Linear);
    const std::vector<double> t = {-1.0, 0.0, 0.5, 1.0, 1.5, 3.0, 4.0, 6.0};
    // Sorted, the points are (0, 0), (1, 2), (2, 1) and (4, 5). The first segment goes on with
    // slope 2, so -1 gives -2, and so does the last, so 6 gives 5 + 2 * 2 = 9.
    const std::vector<double> want = {-2.0, 0.0, 1.0, 2.0, 1.5, 3.0, 5.0, 9.0};
    EXPECT_EQ(f.evaluate(y, t), want);
}

TEST(Interpolant, SplinesThroughTheMinimumPointsAreThePolynomials) {
    // 3 points quadratic: the parabola through them; 4 points cubic: the cubic.
    auto parabola = [](double v) { return 2.0 * v * v - 3.0 * v + 1.0; };
    auto cubic = [](double v) { return 0.5 * v * v * v - v * v + 4.0; };
    const std::vector<double> x3 = {3.0, -1.0, 1.0}, x4 = {0.0, 3.0, 1.0, 2.5};
    std::vector<double> y3, y4;
    for (double v : x3) y3.push_back(parabola(v));
    for (double v : x4) y4.push_back(cubic(v));
    const Interpolant q(x3, InterpolantKind::Quadratic), c(x4, InterpolantKind::Cubic);
    // -5 and 7.5 lie outside both sets of points, where the polynomial must simply go on.
    const std::vector<double> t = {-5.0, -1.0, 0.2, 2.0, 3.0, 7.5};
    const auto gq = q.evaluate(y3, t), gc = c.evaluate(y4, t);
    for (std::size_t i = 0; i < t.size(); ++i) {
        // Far outside the points the values grow large, 91 at 7.5, so the tolerance grows with
        // them.
        EXPECT_NEAR(gq[i], parabola(t[i]), 1e-12 * std::max(1.0, std::fabs(parabola(t[i])))) << t[i];
        EXPECT_NEAR(gc[i], cubic(t[i]), 1e-12 * std::max(1.0, std::fabs(cubic(t[i])))) << t[i];
    }
}

TEST(Interpolant, SplinesReproduceTheirDataAndPolynomialsOfTheirDegree) {
    const std::vector<double> x = {0.0, 0.7, 1.1, 2.0, 3.3, 4.0, 5.2, 6.0, 7.5};
    for (auto kind : {InterpolantKind::Quadratic, InterpolantKind::Cubic}) {
        // The kind's integer value is the degree of its spline, 2 or 3, and picks the matching
        // polynomial.
        const int k = static_cast<int>(kind);
        auto poly = [k](double v) { return k == 2 ? 1.0 - v + 0.25 * v * v : 2.0 + v - 0.5 * v * v + 0.1 * v * v * v; };
        std::vector<double> y;
        for (double v : x) y.push_back(poly(v));
        const Interpolant f(x, kind);
        const std::vector<double> t = {-2.0, 0.35, 3.0, 6.9, 9.0};
        const auto g = f.evaluate(y, t);
        for (std::size_t i = 0; i < t.size(); ++i) EXPECT_NEAR(g[i], poly(t[i]), 1e-10) << k << " at " << t[i];
        const auto atData = f.evaluate(y, x);
        for (std::size_t i = 0; i < x.size(); ++i) EXPECT_NEAR(atData[i], y[i], 1e-12);
    }
}

TEST(Interpolant, NotANumberRules) {
    const std::vector<double> x = {0, 1, 2, 3, 4, 5};
    const std::vector<double> y = {1, 2, kNaN, 4, 3, 1};
    const std::vector<double> t = {-1.0, 0.5, 1.5, 2.5, 3.5, 6.0};
    const auto lin = Interpolant(x, InterpolantKind::Linear).evaluate(y, t);
    // Only the segments from 1 to 2 and from 2 to 3 touch the missing value, so just 1.5 and 2.5
    // are lost. The arguments -1 and 6 continue end segments that do not touch it.
    const bool linNaN[] = {false, false, true, true, false, false};
    for (std::size_t i = 0; i < t.size(); ++i) EXPECT_EQ(std::isnan(lin[i]), linNaN[i]) << t[i];
    // Each spline value depends on all ordinates, so a single gap loses every argument, those
    // outside the data included.
    for (auto kind : {InterpolantKind::Quadratic, InterpolantKind::Cubic})
        for (double v : Interpolant(x, kind).evaluate(y, t)) EXPECT_TRUE(std::isnan(v));
}

TEST(Interpolant, RefusesWhatItCannotBuild) {
    struct Case {
        std::vector<double> x;
        InterpolantKind kind;
    };
    // A kind needs one point more than its degree: 2, 3 or 4. The later cases have enough points
    // and fail for a repeated or a non-finite abscissa.
    const Case bad[] = {
        {{1.0}, InterpolantKind::Linear},
        {{1.0, 2.0}, InterpolantKind::Quadratic},
        {{1.0, 2.0, 3.0}, InterpolantKind::Cubic},
        {{1.0, 2.0, 2.0, 3.0}, InterpolantKind::Cubic},
        {{1.0, 2.0, 2.0}, InterpolantKind::Quadratic},
        {{1.0, kNaN, 3.0}, InterpolantKind::Linear},
        {{1.0, INFINITY, 3.0, 4.0}, InterpolantKind::Cubic},
    };
    for (const auto& c : bad) EXPECT_THROW(Interpolant(c.x, c.kind), InterpolantError);
    // Equal abscissae are taken by "linear"; only the segment between them breaks.
    const Interpolant f(std::vector<double>{0.0, 1.0, 1.0, 2.0}, InterpolantKind::Linear);
    // At x = 1 the line jumps from 1 to 3. 0.5 lies between (0, 0) and (1, 1), and 1.5 between (1,
    // 3) and (2, 4), so equal abscissae must keep their given order.
    const auto v = f.evaluate(std::vector<double>{0.0, 1.0, 3.0, 4.0}, std::vector<double>{0.5, 1.5});
    EXPECT_DOUBLE_EQ(v[0], 0.5);
    EXPECT_DOUBLE_EQ(v[1], 3.5);
}

TEST(Interpolant, KindNames) {
    EXPECT_EQ(parseInterpolantKind("cubic"), InterpolantKind::Cubic);
    // Names are matched with their case, and an unknown one gives an empty optional instead of an
    // exception.
    EXPECT_EQ(parseInterpolantKind("Cubic"), std::nullopt);
    EXPECT_EQ(minimumPairs(InterpolantKind::Quadratic), 3u);
}

// The two-step evaluation (coefficients of many vectors, then one vector's
// values) gives evaluateMany's values bit for bit, missing values included,
// for few and many abscissae (up to 16 of them are evaluated eight arguments
// at a time) and argument counts that do not fill a vector; an interpolant
// assigned anew, prepared into used storage, gives a fresh one's values.
TEST(Interpolant, CoefficientsThenValuesEqualEvaluateMany) {
    Interpolant reused(std::vector<double>{0.0, 1.0, 2.0, 3.0, 4.0}, InterpolantKind::Cubic);
    // Forty arguments are more than the 22 used for n = 6 and fewer than the 49 for n = 17, so the
    // reused storage has to shrink as well as grow.
    Interpolant::Points reusedAt = reused.prepare(std::vector<double>(40, 1.0));
    // 16 and 17 stand on either side of the limit for evaluating eight arguments at a time.
    for (std::size_t n : {6u, 13u, 16u, 17u}) {
        std::vector<double> x(n);
        // 7 shares no factor with these n, so j * 7 mod n takes each index once. Steps of 0.9
        // shifted by at most 0.1 leave the abscissae at least 0.7 apart, as splines refuse equal
        // ones.
        for (std::size_t j = 0; j < n; ++j) x[j] = static_cast<double>((j * 7) % n) * 0.9 + 0.1 * std::sin(j);  // not in order
        const double top = 0.9 * static_cast<double>(n - 1);
        std::vector<double> t;
        for (double v = -1.0; v < top + 2.0; v += 0.37) t.push_back(v);
        // The other arguments rise, so this one catches a segment search that only moves forward.
        t.push_back(0.0);  // falling back to the start
        // Eight vectors: a line's columns, solved side by side in registers.
        for (std::size_t count : {3u, 8u}) {
            for (InterpolantKind kind : {InterpolantKind::Linear, InterpolantKind::Quadratic, InterpolantKind::Cubic}) {
                SCOPED_TRACE(std::string(interpolantKindName(kind)) + " on " + std::to_string(n) + " x " +
                             std::to_string(count));
                // One row per abscissa and one column per vector: vector r has its value for x[j]
                // at j * count + r. The results use the same layout, with the argument in place of
                // the abscissa.
                std::vector<double> ys(x.size() * count);
                for (std::size_t j = 0; j < x.size(); ++j)
                    for (std::size_t r = 0; r < count; ++r) {
                        const double v = static_cast<double>(r / 3) + x[j];
                        // Vectors 2 and 5 have a gap at j = 2, between vectors without one, so a
                        // missing value that leaks into its neighbours would show.
                        ys[j * count + r] = r % 3 == 0 ? std::sin(v) : r % 3 == 1 ? v * v - 2.0
                                            : j == 2       ? std::nan("")
                                                           : 1.0 / (1.0 + v);
                    }
                const Interpolant f(x, kind);
                const Interpolant::Points at = f.prepare(t);
                std::vector<double> many(t.size() * count), scratch, c, one(t.size()), again(t.size() * count);
                std::vector<char> missing;
                f.evaluateMany(ys, count, at, many, scratch);
                reused.assign(x, kind);
                // The prepared arguments refer to the current abscissae, so this has to follow
                // assign.
                reused.prepare(t, reusedAt);
                reused.evaluateMany(ys, count, reusedAt, again, scratch);
                f.coefficientsMany(ys, count, c, missing);
                std::vector<double> y(x.size()), single(t.size());
                for (std::size_t r = 0; r < count; ++r) {
                    // The coefficients are interleaved like the ordinates: vector r starts at
                    // offset r and goes on in strides of count.
                    f.evaluateCoefficients(c.data() + r, count, missing[r] != 0, at, one.data());
                    for (std::size_t j = 0; j < x.size(); ++j) y[j] = ys[j * count + r];
                    f.evaluate(y, at, single);
                    for (std::size_t m = 0; m < t.size(); ++m) {
                        const double a = many[m * count + r], b = one[m], d = again[m * count + r], e = single[m];
                        // NaN is unequal to itself, so missing values are checked apart. Where a
                        // is a number, a NaN from another way still fails the comparisons below.
                        if (std::isnan(a)) {
                            EXPECT_TRUE(std::isnan(b) && std::isnan(d) && std::isnan(e));
                        } else {
                            EXPECT_EQ(a, b) << "vector " << r << " at " << t[m];
                            EXPECT_EQ(a, d) << "vector " << r << " at " << t[m];
                            EXPECT_EQ(a, e) << "vector " << r << " at " << t[m];
                        }
                    }
                }
            }
        }
    }
}

TEST(StableOrder, SortsByKeyAndKeepsEqualKeysInTheirOrder) {
    struct Case {
        std::vector<double> keys;
        std::vector<std::size_t> order;
    };
    // order lists indices by rising key: {2, 0, 1, 0} gives {1, 3, 2, 0}, with the two zeros in
    // the order of their indices 1 and 3.
    const std::vector<Case> cases{
        {{}, {}},
        {{5}, {0}},
        {{1, 2, 2, 3}, {0, 1, 2, 3}},     // rising, ties kept
        {{4, 3, 2, 1}, {3, 2, 1, 0}},     // falling: reversed
        {{3, 2, 2, 1}, {3, 1, 2, 0}},     // falling with a tie: the tie keeps its order
        {{2, 0, 1, 0}, {1, 3, 2, 0}},     // mixed
        {{9, 8, 6, 7, 5, 5, 4, 1}, {7, 6, 4, 5, 2, 3, 1, 0}},  // falling, two points out of place, a tie
        {{1, 3, 2, 3, 4, 6, 5}, {0, 2, 1, 3, 4, 6, 5}},        // rising, points out of place, a tie
    };
    for (const auto& c : cases) {
        std::vector<std::size_t> order{9, 9};  // reused storage is overwritten
        brovik::stableOrder(order, c.keys.size(), [&](std::size_t i) { return c.keys[i]; });
        EXPECT_EQ(order, c.order);
    }
    // Far from any order (the outright sort) and in runs of ties: as a stable sort.
    std::vector<double> keys;
    // The 500 keys take 61 different values, each 8 or 9 times, so an unstable sort would very
    // likely differ from the expected order.
    for (std::size_t i = 0; i < 500; ++i) keys.push_back(static_cast<double>((i * 7919) % 61));
    std::vector<std::size_t> want(keys.size()), order;
    std::iota(want.begin(), want.end(), std::size_t{0});
    std::stable_sort(want.begin(), want.end(), [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
    brovik::stableOrder(order, keys.size(), [&](std::size_t i) { return keys[i]; });
    EXPECT_EQ(order, want);
}
