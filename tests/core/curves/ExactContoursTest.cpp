// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cmath>

#include "curves/ExactContours.h"

using namespace brovik;

namespace {

// Five lines of five points on the unit grid (x = point, y = line) with a
// value that peaks in the middle: 1 at the centre node, 0 elsewhere, and a
// ramp along the lines in property 2.
NumArray bump() {
    NumArray d({5, 9, 5}, 0.0);
    for (std::size_t i = 0; i < 5; ++i)
        for (std::size_t l = 0; l < 5; ++l) {
            d(i, 0, l) = static_cast<double>(i);
            d(i, 1, l) = static_cast<double>(l);
            d(i, 2, l) = static_cast<double>(i);
        }
    d(2, 3, 2) = 1.0;
    return d;
}

}  // namespace

TEST(ExactContours, AnIslandClosesAndARampEndsOnTheBorder) {
    const NumArray d = bump();
    auto island = exactContours(d, 3, 0, 1, 0.5);
    ASSERT_EQ(island.size(), 1u);
    EXPECT_TRUE(island[0].closed);
    // Four crossings half-way to the centre's neighbours, then back to the start.
    ASSERT_EQ(island[0].x.size(), 5u);
    EXPECT_EQ(island[0].x.front(), island[0].x.back());
    for (std::size_t k = 0; k < 4; ++k)
        EXPECT_DOUBLE_EQ(std::fabs(island[0].x[k] - 2) + std::fabs(island[0].y[k] - 2), 0.5);

    auto ramp = exactContours(d, 2, 0, 1, 1.25);
    ASSERT_EQ(ramp.size(), 1u);
    EXPECT_FALSE(ramp[0].closed);
    ASSERT_EQ(ramp[0].x.size(), 5u);
    for (double x : ramp[0].x) EXPECT_DOUBLE_EQ(x, 1.25);

    // The joined form: one piece per line with its closed flag.
    const ContourPoints joined = joinIsoLines({island[0], ramp[0]});
    EXPECT_EQ(joined.x.size(), 10u);
    EXPECT_EQ(joined.split, (std::vector<long long>{5}));
    EXPECT_EQ(joined.closed, (std::vector<bool>{true, false}));
}

TEST(ExactContours, ACellWithAMissingValueIsLeftOut) {
    NumArray d = bump();
    d(2, 3, 2) = 1.0;
    d(3, 3, 3) = NAN;  // the cell (2, 2) loses a corner: the island opens there
    auto lines = exactContours(d, 3, 0, 1, 0.5);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_FALSE(lines[0].closed);
    EXPECT_EQ(lines[0].x.size(), 4u);
    EXPECT_TRUE(exactContours(d, 3, 0, 1, 7.0).empty());
    EXPECT_TRUE(exactContours(d, 3, 0, 1, NAN).empty());
}
