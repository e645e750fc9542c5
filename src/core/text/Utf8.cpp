// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/Utf8.h"

namespace brovik::utf8 {

// Converts between UTF-8 bytes, code points and UTF-16 units. decode judges whether a sequence is
// well-formed, and isValid, wellFormed and toUtf16 walk a text through it with a running position.
// A failed decode leaves that position alone, so the two that substitute U+FFFD must step one byte
// on themselves or they would never finish. append picks the length from the size of the code
// point, for example E2 82 AC for U+20AC.
void append(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        const char bytes[] = {static_cast<char>(0xC0 | (cp >> 6)), static_cast<char>(0x80 | (cp & 0x3F))};
        out.append(bytes, 2);
    } else if (cp < 0x10000) {
        const char bytes[] = {static_cast<char>(0xE0 | (cp >> 12)), static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
                              static_cast<char>(0x80 | (cp & 0x3F))};
        out.append(bytes, 3);
    } else {
        const char bytes[] = {static_cast<char>(0xF0 | (cp >> 18)), static_cast<char>(0x80 | ((cp >> 12) & 0x3F)),
                              static_cast<char>(0x80 | ((cp >> 6) & 0x3F)), static_cast<char>(0x80 | (cp & 0x3F))};
        out.append(bytes, 4);
    }
}

std::optional<std::uint32_t> decode(std::string_view text, std::size_t& pos) {
    if (pos >= text.size()) return std::nullopt;
    const auto lead = static_cast<unsigned char>(text[pos]);
    if (lead < 0x80) return text[pos++];
    std::size_t length;
    // smallest is the lowest code point that needs this length. The bytes C1 81 would give 0x41,
    // which is below 0x80, and are refused.
    std::uint32_t cp, smallest;
    if ((lead & 0xE0) == 0xC0) length = 2, cp = lead & 0x1F, smallest = 0x80;
    else if ((lead & 0xF0) == 0xE0) length = 3, cp = lead & 0x0F, smallest = 0x800;
    else if ((lead & 0xF8) == 0xF0) length = 4, cp = lead & 0x07, smallest = 0x10000;
    else return std::nullopt;  // a continuation byte or 0xF8..0xFF
    // pos is below the size here, so the subtraction cannot wrap, and the loop below stays inside
    // the text.
    if (text.size() - pos < length) return std::nullopt;
    for (std::size_t k = 1; k < length; ++k) {
        const auto b = static_cast<unsigned char>(text[pos + k]);
        if ((b & 0xC0) != 0x80) return std::nullopt;
        // Each continuation byte adds six bits: for E2 82 AC cp goes from 0x2 to 0x82 to 0x20AC.
        cp = (cp << 6) | (b & 0x3F);
    }
    // Overlong forms would give one character two spellings.
    if (cp < smallest || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
    pos += length;
    return cp;
}

bool isValid(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        // Plain ASCII runs are the usual case.
        while (pos < text.size() && static_cast<unsigned char>(text[pos]) < 0x80) ++pos;
        // The run may have reached the end, where decode also returns nullopt; the size test keeps
        // that from counting as malformed.
        if (pos < text.size() && !decode(text, pos)) return false;
    }
    return true;
}

std::string wellFormed(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (const auto cp = decode(text, pos)) {
            append(out, *cp);
        } else {
            // Only one byte is given up, so decoding resumes at the next: E2 82 41 becomes two
            // U+FFFD and then "A".
            append(out, 0xFFFD);
            ++pos;
        }
    }
    return out;
}

std::u16string toUtf16(std::string_view text) {
    std::u16string out;
    // Enough for any input, since no sequence yields more units than it has bytes.
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::uint32_t cp = 0xFFFD;
        if (const auto decoded = decode(text, pos)) cp = *decoded;
        else ++pos;
        if (cp >= 0x10000) {
            // The 20 bits left are split into two halves of 10: U+10348 leaves 0x348 and gives
            // D800 DF48.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

std::size_t utf16Length(std::string_view text) { return toUtf16(text).size(); }

std::string_view cutToUtf16(std::string_view text, std::size_t units) {
    std::size_t count = 0, i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The length comes from the lead byte alone, and a byte that can lead nothing counts as
        // one character of one unit.
        const std::size_t length = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
        const std::size_t width = length == 4 ? 2 : 1;
        // A character that does not fit whole ends the cut, so a surrogate pair is never split:
        // "a" followed by U+1F600 with 2 units leaves just "a".
        if (count + width > units || i + length > text.size()) break;
        count += width;
        i += length;
    }
    return text.substr(0, i);
}

}  // namespace brovik::utf8
