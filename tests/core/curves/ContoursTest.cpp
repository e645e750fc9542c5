// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "curves/Contours.h"

using namespace brovik;

namespace {

// Points along y = x at the given positions (the normalised steps keep their ratios).
ContourPoints chainAlong(const std::vector<double>& pos, double sensitivity, const char* connect = "Automatic") {
    return sortPoints(pos, pos, sensitivity, connect);
}

// A family of 3 lines with 6 points each; property 3 rises and falls along each line.
NumArray family() {
    NumArray d({6, 9, 3}, 0.0);
    const double eff[3][6] = {{40, 69.95, 70.02, 75, 70.08, 50}, {30, 50, 69.85, 75, 72, 60}, {20, 30, 40, 50, 60, 65}};
    for (std::size_t l = 0; l < 3; ++l) {
        for (std::size_t i = 0; i < 6; ++i) {
            d(i, 0, l) = 1000.0 * static_cast<double>(i + 1) + 100.0 * static_cast<double>(l);
            d(i, 1, l) = 10.0 - static_cast<double>(i) + static_cast<double>(l);
            d(i, 3, l) = eff[l][i];
        }
    }
    return d;
}

}  // namespace

TEST(CleanPoints, OnePointPerRunClosestToTheValue) {
    const std::vector<double> dist = {0.5, 0.05, 0.02, 0.05, 0.9, 0.9, 0.03, 0.03};
    EXPECT_EQ(cleanPoints({1, 2, 3, 6, 7}, dist), (std::vector<std::size_t>{2, 6}));
    EXPECT_EQ(cleanPoints({0, 2}, dist), (std::vector<std::size_t>{0, 2}));
}

TEST(FindContours, BandRunsAndCrossings) {
    const NumArray d = family();
    // Line 0: run {1, 2} keeps 2 (70.02 is nearer), and point 4 is a second crossing;
    // line 1 (69.85) and line 2 come nowhere near. Two points lie within five
    // mean steps of each other, so the chain closes.
    ContourPoints c = findContours(d, 3, 0, 1, 70.0, 0.1, "Automatic");
    EXPECT_EQ(c.x, (std::vector<double>{3000, 5000, 3000}));
    EXPECT_EQ(c.y, (std::vector<double>{8, 6, 8}));

    c = findContours(d, 3, 0, 1, 70.0, "0.2", "Automatic");
    // Now line 1 point 2 joins: chain from the smallest x.
    EXPECT_EQ(c.x, (std::vector<double>{3000, 3100, 5000, 3000}));

    EXPECT_TRUE(findContours(d, 3, 0, 1, 99.0, 0.1, "Always").x.empty());
    EXPECT_TRUE(findContours(d, 3, 0, 1, 99.0, 0.1, "Always").split.empty());
    EXPECT_THROW(findContours(d, 3, 0, 1, 70.0, "fine", "Automatic"), ContourError);
}

TEST(SortPoints, ChainCutsAndClosing) {
    // Steps 0, 0.1, 0.1, 0.1, 0.8, 0.1: A = 0.2.
    const std::vector<double> six = {0, 0.1, 0.2, 0.3, 1.1, 1.2};
    EXPECT_EQ(chainAlong(six, 3).split, (std::vector<long long>{4}));
    EXPECT_TRUE(chainAlong(six, 5).split.empty());

    // Steps 0, 0.1 x 9, 2.0, 2.0: A ~ 0.408; S = 3 cuts at 10 only.
    std::vector<double> twelve;
    for (int i = 0; i < 10; ++i) twelve.push_back(0.1 * i);
    twelve.push_back(2.9);
    twelve.push_back(4.9);
    ContourPoints c = chainAlong(twelve, 3);
    EXPECT_EQ(c.split, (std::vector<long long>{10}));
    EXPECT_EQ(c.x.size(), 12u);  // open: the ends are far apart

    // Order: greedy nearest neighbour from the smallest x, whatever the input order.
    c = sortPoints({5, 1, 3, 2, 4}, {0, 0.5, 0.2, 0.4, 0.1}, 3);
    EXPECT_EQ(c.x, (std::vector<double>{1, 2, 3, 4, 5}));

    // "Always" closes an open arc back to its start; "Automatic" leaves it open.
    std::vector<double> ax, ay;
    for (int i = 0; i <= 8; ++i) {
        ax.push_back(std::cos(i * 0.3));
        ay.push_back(std::sin(i * 0.3));
    }
    EXPECT_EQ(sortPoints(ax, ay, 3, "Automatic").x.size(), 9u);
    c = sortPoints(ax, ay, 3, "Always");
    ASSERT_EQ(c.x.size(), 10u);
    EXPECT_EQ(c.x.back(), c.x.front());
    // A loop whose ends lie close closes by itself, also under "Along Limits".
    std::vector<double> lx, ly;
    for (int i = 0; i < 12; ++i) {
        lx.push_back(std::cos(i * M_PI / 6));
        ly.push_back(std::sin(i * M_PI / 6));
    }
    c = sortPoints(lx, ly, 5, "Along Limits");
    ASSERT_EQ(c.x.size(), 13u);
    EXPECT_EQ(c.y.back(), c.y.front());
}

TEST(SortPoints, SingleAndDegeneratePoints) {
    ContourPoints one = sortPoints({2}, {3}, 3, "Automatic");
    EXPECT_EQ(one.x, (std::vector<double>{2}));
    EXPECT_EQ(sortPoints({2}, {3}, 3, "Always").x, (std::vector<double>{2, 2}));
    EXPECT_TRUE(sortPoints({}, {}, 3).x.empty());

    // All on one y: every normalised distance is NaN. The chain starts at the
    // smallest x and keeps the input order, nothing is cut, only "Always" closes.
    ContourPoints c = sortPoints({3, 1, 2, 5}, {7, 7, 7, 7}, 3, "Automatic");
    EXPECT_EQ(c.x, (std::vector<double>{1, 3, 2, 5}));
    EXPECT_TRUE(c.split.empty());
    c = sortPoints({4, 4, 4}, {9, 1, 5}, 10, "Always");
    EXPECT_EQ(c.y, (std::vector<double>{9, 1, 5, 9}));
}
