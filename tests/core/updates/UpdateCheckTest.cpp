// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <string>

#include "updates/UpdateCheck.h"

using namespace brovik;

// Checks the query sent to ask for an update, the address taken from the answer, and the width of
// the splash bar. buildUpdateQuery writes its fields in a fixed order with encoded values, and
// downloadAddress gives either an address or no value. The functions are called directly on
// literal texts, so no network is needed.
TEST(UpdateQuery, FieldsInOrderWithFixedPlatformAndChannel) {
    EXPECT_EQ(buildUpdateQuery("BRV-7", "19.0631", "k3y"),
              "productId=BRV-7&platform=windows&channel=beta&version=19.0631&key=k3y");
    // Empty values keep their field names, so the query has the same five fields whatever the
    // input.
    EXPECT_EQ(buildUpdateQuery("", "19.0631", ""), "productId=&platform=windows&channel=beta&version=19.0631&key=");
}

// A blank becomes "+" and a real "+" becomes "%2B", so the two stay distinct. Characters outside
// ASCII are encoded byte by byte, which turns the two bytes of é into "%C3%A9".
TEST(UpdateQuery, ValuesAreFormEncoded) {
    // A key must not be able to add or replace fields of the query.
    EXPECT_EQ(buildUpdateQuery("a b", "19.0631", "x&platform=linux=%+/\xC3\xA9"),
              "productId=a+b&platform=windows&channel=beta&version=19.0631&key=x%26platform%3Dlinux%3D%25%2B%2F%C3%A9");
    EXPECT_EQ(formEncode("Az09-._~"), "Az09-._~");
    // The explicit length is needed because a string built from the bare literal would end at the
    // NUL and be empty.
    EXPECT_EQ(formEncode(std::string("\0\n", 2)), "%00%0A");
}

TEST(UpdateAnswer, DownloadAddress) {
    struct Case {
        const char* answer;
        const char* url;  // nullptr: no offer
    };
    // The first top-level "url" decides even when it is unusable: null followed by a good address
    // gives no offer. This differs from parseJson, which keeps the last value of a repeated key.
    // Member "f" holds text that looks like a "url" member, which a plain text search would
    // wrongly match.
    const Case cases[] = {
        {R"({"url":"https://updates.example.com/setup.exe"})", "https://updates.example.com/setup.exe"},
        // JSON may escape "/"; the address is the decoded text.
        {R"({"version": "19.1", "url" : "https:\/\/dl.example.com\/a\/setup.exe?x=1&y=\u0032"})",
         "https://dl.example.com/a/setup.exe?x=1&y=2"},
        // The first "url" member wins.
        {R"({"url":"https://first.example/setup.exe","url":"https://second.example/setup.exe"})",
         "https://first.example/setup.exe"},
        {R"({"a":{"url":"https://nested.example/x"},"b":[1,{"url":"x"}],"c":-1.5e3,"d":true,"e":null,)"
         R"("f":"q\"url\":\"https://trap/","url":"https://top.example/x"})",
         "https://top.example/x"},
        {"  {\n\t\"url\"\r:\"HTTPS://Upper.example/s.exe\" }  ", "HTTPS://Upper.example/s.exe"},
        // No offer.
        {"", nullptr},
        {"Internal Server Error", nullptr},
        {R"({"version":"20.0"})", nullptr},
        {R"({})", nullptr},
        {R"(["url","https://x.example/"])", nullptr},
        {R"("https://x.example/")", nullptr},
        {R"({"url":"http://plain.example/setup.exe"})", nullptr},
        {R"({"url":"ftp://x.example/setup.exe"})", nullptr},
        {R"({"url":"https://"})", nullptr},
        {R"({"url":"https:///path"})", nullptr},
        {R"({"url":"https://a b.example/"})", nullptr},
        {R"({"url":"https://x.example/\n"})", nullptr},
        {R"({"url":""})", nullptr},
        {R"({"url":null,"url":"https://second.example/"})", nullptr},
        {R"({"url":["https://x.example/"]})", nullptr},
        {R"({"nested":{"url":"https://x.example/"}})", nullptr},
        // Truncated or broken JSON gives no offer even when the address is whole.
        {R"({"url":"https://x.example/setup.exe")", nullptr},
        {R"({"url":"https://x.example/setup.exe"} trailing)", nullptr},
        {R"({"url":"https://x.example/setup.exe",})", nullptr},
    };
    for (const auto& c : cases) {
        const auto url = downloadAddress(c.answer);
        if (c.url) {
            // ASSERT leaves the test here when there is no address, so the next line never
            // dereferences an empty optional.
            ASSERT_TRUE(url.has_value()) << c.answer;
            EXPECT_EQ(*url, c.url) << c.answer;
        } else {
            EXPECT_FALSE(url.has_value()) << c.answer << " -> " << url.value_or("");
        }
    }
}

TEST(UpdateAnswer, OversizedAnswerIsNoOffer) {
    // The "pad" string is left open here, filled past the cap and closed below. The JSON is thus
    // well-formed with a good address, and only its size can rule it out.
    std::string answer = R"({"url":"https://x.example/setup.exe","pad":")";
    answer.append(maxUpdateAnswerBytes, 'p');
    answer += "\"}";
    EXPECT_FALSE(downloadAddress(answer).has_value());
}

TEST(SplashBar, ElevenStepsUpTo410Pixels) {
    // Each step of 10 adds 41 pixels, so 30 gives 123. If splashSteps grew, the added entries
    // would be zero and the comparison would fail.
    const int expected[splashSteps] = {0, 41, 82, 123, 164, 205, 246, 287, 328, 369, 410};
    for (int i = 0; i < splashSteps; ++i) EXPECT_EQ(splashBarWidth(i * 10), expected[i]);
}
