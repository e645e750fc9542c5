// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "curves/RangeEntry.h"

using brovik::decodeEntry;
using brovik::NumArray;
using brovik::RangeResult;
using Kind = RangeResult::Kind;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Smallest element 12.3, largest 31.7, spread over a points x properties x lines array.
NumArray familyData() {
    NumArray d({2, 2, 2});
    d(0, 0, 0) = 20.0;
    d(0, 1, 0) = 31.7;
    d(1, 0, 1) = 12.3;
    d(1, 1, 1) = 25.0;
    d(0, 0, 1) = 14.0;
    d(0, 1, 1) = 30.0;
    d(1, 0, 0) = 18.0;
    d(1, 1, 0) = 22.0;
    return d;
}

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

struct Case {
    const char* text;
    Kind kind;
    std::vector<double> values;
};

}  // namespace

TEST(DecodeEntry, RangesAndListsGiveTheirValuesBitForBitOrAnError) {
    const std::vector<Case> cases = {
        {"(10,30,5)", Kind::Values, {10, 15, 20, 25, 30}},
        {"(min,max,5)", Kind::Values, {12.3, 17.3, 22.3, 27.3}},
        {"(0,1,0.1)", Kind::Values,
         {0, 0.1, 0.2, 0.30000000000000004, 0.4, 0.5, 0.6000000000000001, 0.7000000000000001, 0.8, 0.9, 1.0}},
        {"(0.3,0.8,0.1)", Kind::Values,
         {0.3, 0.4, 0.5, 0.6000000000000001, 0.7000000000000002, 0.8000000000000003}},
        {"(80,20,-5)", Kind::Values, {80, 75, 70, 65, 60, 55, 50, 45, 40, 35, 30, 25}},
        {"(20,80,-5)", Kind::Values, {}},
        {"40,55,50", Kind::Values, {40, 55, 50}},
        {"min,max", Kind::Values, {12.3, 31.7}},
        {"(1,5,1", Kind::Values, {1, 5, 1}},
        {"min, max", Kind::Error, {}},
        {"", Kind::Error, {}},
        // Further numbers of a range are read but not used; an unreadable one fails.
        {"(1,9,2,7)", Kind::Values, {1, 3, 5, 7, 9}},
        {"(1,9,2,x)", Kind::Error, {}},
        {"5", Kind::Values, {5}},
        {"5, 10", Kind::Values, {5, 10}},
        {" 5 ,\t10 ", Kind::Values, {5, 10}},
        {"5,,10", Kind::Error, {}},
        {"MAX", Kind::Error, {}},
        // Parentheses count anywhere, in any order.
        {")10,30,5(", Kind::Values, {10, 15, 20, 25, 30}},
        {"(1e1,3e1,5e0)", Kind::Values, {10, 15, 20, 25, 30}},
        // Ranges the computation has no rule for are unreadable rather than endless.
        {"(1,5)", Kind::Error, {}},
        {"()", Kind::Error, {}},
        {"(1,5,0)", Kind::Error, {}},
        {"(0,1,1e-9)", Kind::Error, {}},
        {"(0,inf,1)", Kind::Error, {}},
    };
    const NumArray data = familyData();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        RangeResult r = decodeEntry(c.text, data);
        ASSERT_EQ(r.kind, c.kind);
        if (c.kind != Kind::Values) continue;
        ASSERT_EQ(r.values.size(), c.values.size());
        for (std::size_t i = 0; i < c.values.size(); ++i) {
            EXPECT_TRUE(sameBits(r.values[i], c.values[i])) << "value " << i << ": " << r.values[i];
        }
    }
    // 100000 values is the most a range may give; more is refused with the count.
    EXPECT_EQ(decodeEntry("(0,99999,1)", data).values.size(), 100000u);
    const RangeResult tooMany = decodeEntry("(0,100000,1)", data);
    EXPECT_EQ(tooMany.kind, Kind::Error);
    EXPECT_EQ(tooMany.message(), "the range stands for 100001 values; a range gives at most 100000");
    EXPECT_EQ(decodeEntry("(0,x,1)", data).message(), "Error, cannot read input.");
}

TEST(DecodeEntry, DecimalsOfTheTextAsWritten) {
    const std::pair<const char*, int> cases[] = {
        {"(min,max,0.7)", 1}, {"(min,max,5)", 0}, {"(0.125,2,0.25)", 2}, {"20, 22.5", 1}, {"22.75", 2},
        {"(min,max,1e-3)", 0}, {"min", 0},
    };
    for (const auto& [text, decimals] : cases) EXPECT_EQ(brovik::rangeTextDecimals(text), decimals) << text;
}

TEST(DecodeEntry, MarginTakesInStepsPastTheEnd) {
    RangeResult r = decodeEntry("(0,0.01,0.0005)", std::vector<double>{});
    ASSERT_EQ(r.kind, Kind::Values);
    ASSERT_EQ(r.values.size(), 22u);
    EXPECT_EQ(r.values.front(), 0.0);
    EXPECT_NEAR(r.values.back(), 0.0105, 1e-15);
    // The second value is a + c itself, later ones a + i * ((a + c) - a).
    RangeResult s = decodeEntry("(0.3,0.8,0.1)", std::vector<double>{});
    EXPECT_TRUE(sameBits(s.values[1], 0.3 + 0.1));
    EXPECT_TRUE(sameBits(s.values[5], 0.3 + 5 * ((0.3 + 0.1) - 0.3)));
}

TEST(DecodeEntry, NotANumberInTheData) {
    const std::vector<double> data = {3.0, kNaN, 7.0};
    RangeResult list = decodeEntry("min,max", data);
    ASSERT_EQ(list.kind, Kind::Values);
    ASSERT_EQ(list.values.size(), 2u);
    EXPECT_TRUE(std::isnan(list.values[0]));
    EXPECT_TRUE(std::isnan(list.values[1]));

    EXPECT_EQ(decodeEntry("(min,max,5)", data).kind, Kind::Absent);
    // Not-a-number comes only from the data: the word is no number.
    EXPECT_EQ(decodeEntry("(nan,10,1)", std::vector<double>{}).kind, Kind::Error);
    // The extremes are not taken unless a part names them.
    EXPECT_EQ(decodeEntry("(1,3,1)", data).values, (std::vector<double>{1, 2, 3}));
}

TEST(DecodeEntry, WordsWithoutData) {
    EXPECT_EQ(decodeEntry("min", std::vector<double>{}).kind, Kind::Error);
    EXPECT_EQ(decodeEntry("1,2", std::vector<double>{}).kind, Kind::Values);
}

TEST(DecodeEntry, AnUnreadablePartFailsTheTextWhateverTheDataGive) {
    // A NaN in the data leaves a range of the extremes absent; an unreadable
    // part anywhere in the text, before or after the words, still makes it an
    // error, also as a fourth number that the range does not use.
    const std::vector<double> withNaN = {3.0, kNaN, 7.0};
    ASSERT_EQ(decodeEntry("(min,max,5)", withNaN).kind, Kind::Absent);
    for (const char* text : {"(x,min,5)", "(min,x,5)", "(min,max,x)", "(min,max,5,x)", "x,min", "min,x"})
        EXPECT_EQ(decodeEntry(text, withNaN).kind, Kind::Error) << text;
    EXPECT_STREQ(brovik::kRangeErrorText, "Error, cannot read input.");
}

TEST(DecodeEntry, OnlyDecimalNumbersRead) {
    const std::vector<double> none;
    const char* const refused[] = {"nan",   "NaN",    "-nan", "inf",      "-INF", "Infinity", "(0,inf,1)",
                                   "1,nan", "0x1p3",  "0X10", "1e999",    "1e",   ".",        "1..2",
                                   "e5",    "1_000",  "--1",  "(1,5,nan)"};
    for (const char* text : refused) EXPECT_EQ(decodeEntry(text, none).kind, Kind::Error) << text;

    const std::pair<const char*, std::vector<double>> read[] = {
        {" 5 ,+3,-2.5", {5, 3, -2.5}}, {".5,5.,1e-3", {0.5, 5, 0.001}}, {"1E+2,-0", {100, -0.0}}, {"1e-400", {0}}};
    for (const auto& [text, values] : read) {
        const RangeResult r = decodeEntry(text, none);
        EXPECT_EQ(r.kind, Kind::Values) << text;
        EXPECT_EQ(r.values, values) << text;
    }
}
