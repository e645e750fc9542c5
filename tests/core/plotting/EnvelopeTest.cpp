// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cmath>

#include "plotting/Envelope.h"

using namespace brovik;

namespace {

// Two lines of three points: the outline is the square (0,0)-(2,0)-(2,2)-(0,2)
// with a notch: the middle of the first line lies at (1, 0.5).
NumArray notchedSquare() {
    NumArray d({3, 9, 2}, 0.0);
    const double line0[3][2] = {{0, 2}, {1, 0.5}, {2, 0}};  // point i of line 0
    const double line1[3][2] = {{0, 2.0001}, {2, 2}, {2.0001, 0}};
    for (std::size_t i = 0; i < 3; ++i) {
        d(i, 0, 0) = line0[i][0];
        d(i, 1, 0) = line0[i][1];
        d(i, 0, 1) = line1[i][0];
        d(i, 1, 1) = line1[i][1];
    }
    return d;
}

}  // namespace

TEST(Envelope, ClipsAcrossTheOutlineAndKeepsWhatIsInside) {
    const Envelope env(notchedSquare(), 0, 1);
    ASSERT_FALSE(env.empty());
    EXPECT_TRUE(env.contains(1.5, 1.0));
    EXPECT_FALSE(env.contains(1.0, 0.2));  // in the notch
    EXPECT_FALSE(env.contains(3.0, 1.0));

    // A line that dips into the notch: two pieces, each ending on the outline.
    auto pieces = env.clip({0.5, 1.0, 1.5}, {1.5, 0.2, 1.5});
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_NEAR(pieces[0].x.front(), 0.5, 1e-12);
    EXPECT_LT(pieces[0].x.back(), 1.0);
    EXPECT_GT(pieces[1].x.front(), 1.0);
    for (const auto& p : pieces)
        for (std::size_t k = 0; k < p.x.size(); ++k) EXPECT_GE(p.y[k], 2.0 - 1.5 * p.x[k] - 1e-9);

    // Not-a-number points break the line; a line wholly outside gives nothing.
    EXPECT_EQ(env.clip({0.5, 1.0, NAN, 1.2, 1.5}, {1, 1, 1, 1, 1}).size(), 2u);
    EXPECT_TRUE(env.clip({5, 6}, {5, 6}).empty());
}

TEST(Envelope, PathBetweenTwoPointsTakesTheShorterWayAlongTheOutline) {
    const Envelope env(notchedSquare(), 0, 1);
    // From the middle of the first line to the top near the left: round the
    // corner (0, 2), not the long way through (2, 0).
    Polyline p = env.pathBetween(0.5, 1.25, 0.5, 2.1);
    ASSERT_EQ(p.x.size(), 4u);
    EXPECT_NEAR(p.x.front(), 0.5, 1e-9);
    EXPECT_NEAR(p.y.front(), 1.25, 1e-9);
    EXPECT_EQ(p.x[1], 0.0);
    EXPECT_EQ(p.y[1], 2.0);
    EXPECT_NEAR(p.x.back(), 0.5, 1e-4);  // the top edge slopes a little
    for (std::size_t k = 0; k < p.x.size(); ++k) EXPECT_GT(p.y[k], 1.2);
}
