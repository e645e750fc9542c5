// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "model/NumberText.h"

using namespace brovik;

TEST(NumberText, ShortestRoundTripWithOneDecimal) {
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {30, "30.0"}, {12.5, "12.5"}, {1e-05, "1e-05"}, {1e16, "1e+16"}, {0.1 + 0.2, "0.30000000000000004"},
        {0.0001, "0.0001"}, {1.5e-7, "1.5e-07"}, {123456789012345.0, "123456789012345.0"},
        {1e15, "1000000000000000.0"}, {-2.5, "-2.5"}, {0.0, "0.0"}, {-0.0, "-0.0"}, {1e100, "1e+100"},
        {100000, "100000.0"}, {2.2250738585072014e-308, "2.2250738585072014e-308"},
        {std::nan(""), "nan"}, {INFINITY, "inf"}, {-INFINITY, "-inf"},
    };
    for (const auto& c : cases) EXPECT_EQ(formatShortest(c.value), c.text) << c.text;
}

TEST(NumberText, RoundsHalfToEvenOnTheExactBinaryValue) {
    struct Case {
        double value;
        int decimals;
        const char* text;
    };
    const Case cases[] = {
        {2.5, 0, "2"}, {3.5, 0, "4"}, {12.6, 0, "13"}, {1.23456, 3, "1.235"}, {2.675, 2, "2.67"},
        {0.125, 2, "0.12"}, {0.375, 2, "0.38"}, {-0.4, 0, "0"}, {-0.0001, 3, "0.000"}, {1e20, 0, "100000000000000000000"},
        {7.0, 3, "7.000"},
    };
    for (const auto& c : cases) EXPECT_EQ(formatRounded(c.value, c.decimals), c.text) << c.value;
    EXPECT_EQ(roundHalfEven(2.675, 2), 2.67);
    EXPECT_EQ(roundHalfEven(2.5, 0), 2.0);
}

TEST(NumberText, ParsesAsFloatDoes) {
    EXPECT_EQ(parseDouble(" 24.5 "), 24.5);
    EXPECT_EQ(parseDouble("+3"), 3.0);
    EXPECT_EQ(parseDouble("1e3"), 1000.0);
    EXPECT_EQ(parseDouble(".5"), 0.5);
    EXPECT_TRUE(std::isnan(*parseDouble("NaN")));
    EXPECT_EQ(parseDouble("-inf"), -INFINITY);
    EXPECT_EQ(parseDouble("1e999"), INFINITY);
    for (const char* bad : {"", " ", "24,5", "abc", "+-1", "1.2.3", "0x10", "--1"})
        EXPECT_FALSE(parseDouble(bad).has_value()) << bad;
    EXPECT_EQ(parseInteger(" 42 "), 42);
    EXPECT_FALSE(parseInteger("4.2").has_value());
}
