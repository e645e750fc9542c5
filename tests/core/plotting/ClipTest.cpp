// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cmath>

#include "plotting/Clip.h"

using namespace brovik;

namespace {
// The linear cases use this range on both axes. Its ends count as inside, so a point at exactly 0
// or 10 stays.
const AxisRange unit{0, 10, false};
}

TEST(ClipPolyline, InsideStaysWholeAndExact) {
    const std::vector<double> x{0.1, 3, 9.99, 10}, y{0, 5, 7, 10};
    auto pieces = clipPolyline(x, y, unit, unit);
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(pieces[0].x, x);
    EXPECT_EQ(pieces[0].y, y);
}

TEST(ClipPolyline, LeavingAndReenteringGivesTwoPiecesEndingOnTheBorder) {
    // The middle segment, at x = 15, lies wholly outside and gives no piece of its own. The first
    // segment is cut at x = 10, halfway along, and the last one starts again there.
    auto pieces = clipPolyline({5, 15, 15, 5}, {5, 5, 7, 7}, unit, unit);
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0].x, (std::vector<double>{5, 10}));
    EXPECT_EQ(pieces[0].y, (std::vector<double>{5, 5}));
    EXPECT_EQ(pieces[1].x, (std::vector<double>{10, 5}));
    EXPECT_EQ(pieces[1].y, (std::vector<double>{7, 7}));
    // A segment crossing the area with both ends outside keeps its middle.
    pieces = clipPolyline({-10, 20}, {5, 5}, unit, unit);
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(pieces[0].x, (std::vector<double>{0, 10}));
    // Wholly outside, or fewer than two points: nothing.
    EXPECT_TRUE(clipPolyline({20, 30}, {5, 5}, unit, unit).empty());
    EXPECT_TRUE(clipPolyline({5}, {5}, unit, unit).empty());
}

TEST(ClipPolyline, NotANumberAndNonPositiveOnLogAxesBreakTheLine) {
    auto pieces = clipPolyline({1, 2, NAN, 4, 5, 6}, {1, 2, 3, 4, 5, 6}, unit, unit);
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0].x, (std::vector<double>{1, 2}));
    EXPECT_EQ(pieces[1].x, (std::vector<double>{4, 5, 6}));

    // The value 0 has no logarithm, so the third point breaks the line as NAN does above, and 20
    // is not joined to 30.
    const AxisRange logY{1, 1000, true};
    pieces = clipPolyline({1, 2, 3, 4, 5}, {10, 20, 0, 30, 40}, unit, logY);
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0].y, (std::vector<double>{10, 20}));
    EXPECT_EQ(pieces[1].y, (std::vector<double>{30, 40}));
}

TEST(ClipPolyline, LogAxesClipWhereTheDrawnStraightLineCrosses) {
    // From y = 1 to y = 10000 on a log axis ending at 100: halfway in log space.
    auto pieces = clipPolyline({0, 10}, {1, 10000}, unit, AxisRange{1, 100, true});
    ASSERT_EQ(pieces.size(), 1u);
    // In decades y runs from 0 to 4 and the border lies at 2, so the cut is at x = 5.
    // Interpolating y itself would put it near x = 0.1.
    EXPECT_DOUBLE_EQ(pieces[0].x[1], 5);
    EXPECT_NEAR(pieces[0].y[1], 100, 1e-9);
}
