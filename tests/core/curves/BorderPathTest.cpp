// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <vector>

#include "curves/BorderPath.h"

using namespace brovik;

namespace {

// P = 4 points on each of L = 3 lines; x rises along a line, y falls
// (pressure curves) or rises.
NumArray grid(bool falling) {
    NumArray d({4, 9, 3}, 0.0);
    for (std::size_t l = 0; l < 3; ++l) {
        for (std::size_t i = 0; i < 4; ++i) {
            d(i, 0, l) = 100.0 * static_cast<double>(i) + 10.0 * static_cast<double>(l);
            const double y = 10.0 * static_cast<double>(l + 1) + static_cast<double>(i);
            d(i, 1, l) = falling ? 100.0 - y : y;
        }
    }
    return d;
}

CurveRecord curveBetween(const NumArray& d, std::size_t i0, std::size_t l0, std::size_t i1, std::size_t l1) {
    CurveRecord c;
    c.x = {d(i0, 0, l0) + 1.0, 0.5 * (d(i0, 0, l0) + d(i1, 0, l1)), d(i1, 0, l1) - 1.0};
    c.y = {d(i0, 1, l0) + 0.1, 0.5 * (d(i0, 1, l0) + d(i1, 1, l1)), d(i1, 1, l1) - 0.1};
    return c;
}

}  // namespace

TEST(BorderPath, FallingCurvesRunAlongPointZero) {
    const NumArray d = grid(true);
    BorderPath p = closeContourAlongBorder(d, curveBetween(d, 2, 0, 1, 2));
    EXPECT_EQ(p.first, (GridPoint{2, 0}));
    EXPECT_EQ(p.last, (GridPoint{1, 2}));
    // Up line 2 from point 1 to point 0, along row 0 to line 0, down line 0 to point 1.
    const std::vector<std::pair<std::size_t, std::size_t>> visits = {{1, 2}, {0, 2}, {0, 1}, {0, 0}, {0, 0}, {1, 0}};
    ASSERT_EQ(p.x.size(), visits.size());
    for (std::size_t v = 0; v < visits.size(); ++v) {
        EXPECT_EQ(p.x[v], d(visits[v].first, 0, visits[v].second)) << v;
        EXPECT_EQ(p.y[v], d(visits[v].first, 1, visits[v].second)) << v;
    }
}

TEST(BorderPath, RisingCurvesRunAlongTheLastPoint) {
    const NumArray d = grid(false);
    BorderPath p = closeContourAlongBorder(d, curveBetween(d, 1, 2, 2, 0));
    // Up line 0 from 2 to 3, along row 3 to line 2, down line 2 from 3 to just above 1.
    const std::vector<std::pair<std::size_t, std::size_t>> visits = {{2, 0}, {3, 0}, {3, 1}, {3, 2}, {3, 2}, {2, 2}};
    ASSERT_EQ(p.x.size(), visits.size());
    for (std::size_t v = 0; v < visits.size(); ++v) EXPECT_EQ(p.y[v], d(visits[v].first, 1, visits[v].second)) << v;
}

TEST(BorderPath, ClosedCurvesHaveNoBorder) {
    const NumArray d = grid(true);
    CurveRecord c = curveBetween(d, 2, 0, 1, 2);
    CurveRecord sameX = c;
    sameX.x.back() = sameX.x.front();
    CurveRecord nearly = c;  // a closed fit ends where it starts only up to rounding
    nearly.x.back() = nearly.x.front() * (1 + 1e-15);
    nearly.y.back() = nearly.y.front();
    CurveRecord flagged = c;
    flagged.closed = true;
    for (const CurveRecord& rec : {sameX, nearly, flagged}) {
        BorderPath p = closeContourAlongBorder(d, rec);
        EXPECT_TRUE(p.x.empty());
        EXPECT_EQ(p.first, (GridPoint{0, 0}));
        EXPECT_EQ(p.last, (GridPoint{0, 0}));
    }
    EXPECT_TRUE(closeContourAlongBorder(NumArray({1, 9, 3}), c).x.empty());  // one point per line
}
