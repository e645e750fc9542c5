// SPDX-License-Identifier: GPL-3.0-or-later
// The JSON reader on large and hostile texts: many keys in linear time with
// their order kept, and structure beyond a small multiple of the text refused.
#include <gtest/gtest.h>

#include <string>

#include "text/Json.h"
#include "updates/UpdateCheck.h"

using namespace brovik;

TEST(JsonBounds, ManyKeysKeepTheirOrderAndARepeatedKeyKeepsItsPlace) {
    std::string text = "{";
    for (int i = 0; i < 100000; ++i) text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    text += "\"k0\":\"last\"}";
    const Value v = parseJson(text);
    ASSERT_EQ(v.asMap().size(), 100000u);
    EXPECT_EQ(v.asMap().entry(0).key, "k0");
    EXPECT_EQ(*v.get("k0"), Value("last"));
    EXPECT_EQ(v.asMap().entry(99999).key, "k99999");
}

TEST(JsonBounds, StructureFarBeyondTheTextsSizeIsRefused) {
    // Ten million one-digit elements would take half a gigabyte as values.
    std::string list = "[";
    for (int i = 0; i < 10'000'000; ++i) list += "0,";
    list += "0]";
    EXPECT_THROW(parseJson(list), JsonError);
    // An update answer of many keys is read, not refused, within its cap.
    std::string answer = "{";
    for (int i = 0; answer.size() < maxUpdateAnswerBytes - 100; ++i) answer += "\"k" + std::to_string(i) + "\":0,";
    answer += "\"url\":\"https://x.example/setup.exe\"}";
    EXPECT_EQ(downloadAddress(answer), std::optional<std::string>("https://x.example/setup.exe"));
}
