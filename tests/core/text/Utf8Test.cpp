// SPDX-License-Identifier: GPL-3.0-or-later
// The one UTF-8 helper: encoding every length, decoding back, and the
// sequences that are not well-formed.
#include <gtest/gtest.h>

#include "text/Utf8.h"

using namespace brovik;

TEST(Utf8, EncodesAndDecodesEveryLength) {
    const struct {
        std::uint32_t cp;
        const char* bytes;
    } table[] = {{0x41, "A"}, {0x7F, "\x7F"}, {0x80, "\xC2\x80"}, {0xE9, "é"}, {0x7FF, "\xDF\xBF"},
                 {0x800, "\xE0\xA0\x80"}, {0x20AC, "€"}, {0xFFFD, "\xEF\xBF\xBD"}, {0x10000, "\xF0\x90\x80\x80"},
                 {0x1D11E, "𝄞"}, {0x10FFFF, "\xF4\x8F\xBF\xBF"}};
    for (const auto& t : table) {
        SCOPED_TRACE(t.cp);
        std::string out;
        utf8::append(out, t.cp);
        EXPECT_EQ(out, t.bytes);
        std::size_t pos = 0;
        EXPECT_EQ(utf8::decode(out, pos), t.cp);
        EXPECT_EQ(pos, out.size());
        EXPECT_TRUE(utf8::isValid(out));
    }
}

TEST(Utf8, MalformedSequencesAreRefused) {
    const char* bad[] = {
        "\x80",              // a lone continuation byte
        "\xC3",              // truncated
        "\xE2\x82",          // truncated
        "\xC3\x28",          // continuation missing
        "\xC0\xAF",          // overlong '/'
        "\xE0\x80\xAF",      // overlong
        "\xF0\x80\x80\xAF",  // overlong
        "\xED\xA0\x80",      // a surrogate
        "\xF4\x90\x80\x80",  // above U+10FFFF
        "\xF8\x88\x80\x80\x80", "\xFF",
    };
    for (const char* b : bad) {
        SCOPED_TRACE(testing::PrintToString(std::string(b)));
        std::size_t pos = 0;
        EXPECT_FALSE(utf8::decode(b, pos));
        EXPECT_EQ(pos, 0u);
        EXPECT_FALSE(utf8::isValid(std::string("ok ") + b + " ok"));
    }
    EXPECT_TRUE(utf8::isValid(""));
    EXPECT_TRUE(utf8::isValid("plain text, Grüße, 漢字"));
}
