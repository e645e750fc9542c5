// SPDX-License-Identifier: GPL-3.0-or-later
// JSON text of the value tree: what toJson writes, what parseJson reads back,
// and the texts the reader refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "text/Json.h"

using namespace brovik;

// Checks the JSON writer and reader against each other and against fixed texts. A tree goes
// through toJson and back through parseJson to compare values, number kinds and key order, while
// escapes and number formats are held to literal texts. Malformed texts must raise JsonError with
// an offset. The tests share no state, so they can run in any order.
TEST(Json, TreeRoundTripsThroughTextKeepingKeyOrder) {
    Map inner{{"z", Value(1)}, {"a", Value(List{Value(true), Value(), Value(-0.5)})}};
    Map root{{"name", Value("Fan \"A\"\\B/\n\t\x01 °C ✓ 𝄞")},
             {"count", Value(-9007199254740993LL)},
             {"ratio", Value(0.1)},
             {"whole", Value(30.0)},
             {"nested", Value(inner)},
             {"empty", Value(Map{})},
             {"none", Value(List{})}};
    for (int indent : {-1, 0, 2}) {
        SCOPED_TRACE(indent);
        const std::string text = toJson(Value(root), indent);
        const Value back = parseJson(text);
        EXPECT_EQ(back, Value(root));
        // Order is checked on its own rather than left to the comparison above. Neither map is in
        // alphabetical order, so sorting the keys would show here.
        EXPECT_EQ(back.asMap().entry(0).key, "name");
        EXPECT_EQ(back.get("nested")->asMap().entry(0).key, "z");
        EXPECT_EQ(back.get("whole")->kind(), Kind::Double);  // 30.0 stays a double
        EXPECT_EQ(back.get("count")->kind(), Kind::Int);
    }
    EXPECT_EQ(toJson(Value(Map{{"k", Value(List{Value(1), Value("x")})}})), R"({"k":[1,"x"]})");
    EXPECT_EQ(toJson(Value(Map{{"k", Value(1)}}), 2), "{\n  \"k\": 1\n}");
}

TEST(Json, EscapesAndUnicode) {
    EXPECT_EQ(toJson(Value("q\"b\\n\nr\rt\tb\bf\f\x1f/")), R"("q\"b\\n\nr\rt\tb\bf\f\u001f/")");
    const struct {
        const char* json;
        const char* text;
    } reads[] = {
        {R"("\u00e9\u20ac")", "é€"},
        {R"("\ud834\udd1e")", "𝄞"},  // a surrogate pair is one character
        {R"("\/\"\\\b\f\n\r\t")", "/\"\\\b\f\n\r\t"},
        {R"("raw ✓ °")", "raw ✓ °"},
    };
    for (const auto& r : reads) EXPECT_EQ(parseJson(r.json), Value(r.text)) << r.json;
}

TEST(Json, Numbers) {
    const struct {
        double value;
        const char* text;
    } written[] = {
        {24.0, "24.0"}, {1e-05, "1e-05"}, {0.1, "0.1"}, {-0.0, "-0.0"}, {1.5e16, "1.5e+16"},
        {5e-324, "5e-324"}, {std::nan(""), "null"},
        {std::numeric_limits<double>::infinity(), "\"inf\""}, {-std::numeric_limits<double>::infinity(), "\"-inf\""},
    };
    // A whole double keeps its ".0", without which it would read back as an integer. JSON has no
    // NaN or infinity, so these become null and quoted strings.
    for (const auto& w : written) EXPECT_EQ(jsonNumber(w.value), w.text);
    for (const auto& w : written) {
        // The non-finite texts do not read back as numbers and are left out. Since -0.0 equals 0.0
        // here, the sign of zero is checked only by the written text above.
        if (std::isfinite(w.value)) {
            EXPECT_EQ(parseJson(w.text).asDouble(), w.value) << w.text;
        }
    }

    EXPECT_EQ(parseJson("-12").kind(), Kind::Int);
    EXPECT_EQ(parseJson("9223372036854775807").asInt(), std::numeric_limits<long long>::max());
    // Beyond 64 bits an integer text reads as the nearest double.
    EXPECT_EQ(parseJson("18446744073709551616").asDouble(), 18446744073709551616.0);
    EXPECT_EQ(parseJson("1E2").asDouble(), 100.0);
    // A number too large for a double becomes infinity instead of an error.
    EXPECT_EQ(parseJson("1e400").asDouble(), std::numeric_limits<double>::infinity());
    // A written array is nested lists of numbers.
    EXPECT_EQ(toJson(Value(NumArray({2, 2}, {1.0, std::nan(""), 0.5, -3.0}))), "[[1.0,null],[0.5,-3.0]]");
}

TEST(Json, MalformedTextIsRefusedWithItsPlace) {
    // Among these are a raw tab inside a string, and surrogate halves that stand alone or are
    // followed by an ordinary character.
    const char* bad[] = {
        "",           "  ",          "{",          "[1,]",         "[1 2]",        "{\"a\" 1}",    "{a:1}",
        "{\"a\":1,}", "\"open",      "\"a\\x\"",   "\"\\u12\"",    "\"\\ud834\"",  "\"\\udd1e\"",  "\"\\ud834\\u0041\"",
        "\"tab\t\"",  "1.",          ".5",         "-",            "1e",           "+1",           "NaN",
        "tru",        "nul",         "[1] 2",      "{} x",         "'a'",
    };
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        try {
            parseJson(text);
            // Reached only if parseJson returns, which means that the bad text was accepted.
            ADD_FAILURE() << "read";
        } catch (const JsonError& e) {
            EXPECT_NE(std::string(e.what()).find("invalid JSON at offset "), std::string::npos) << e.what();
        }
    }
    // Nesting is bounded, so a hostile text cannot exhaust the stack.
    EXPECT_THROW(parseJson(std::string(100000, '[')), JsonError);
    // Together with the line above, this puts the nesting limit at 200 or more and below 100000.
    EXPECT_EQ(parseJson(std::string(200, '[') + std::string(200, ']')).kind(), Kind::List);
}
