// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// UTF-8 for the readers and writers of outside text: encoding a code point,
// decoding one, and checking that a text is well-formed.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brovik::utf8 {

// Appends the UTF-8 bytes of code point cp (at most U+10FFFF). Surrogate
// code points are written like any other three-byte character: the callers
// refuse them where they must not appear.
void append(std::string& out, std::uint32_t cp);

// The code point that starts at text[pos], advancing pos past it; nullopt
// (pos unchanged) for a malformed, overlong or truncated sequence, a
// surrogate, or a value above U+10FFFF.
std::optional<std::uint32_t> decode(std::string_view text, std::size_t& pos);

// Whether the whole text is well-formed UTF-8.
bool isValid(std::string_view text);

// The text with each malformed sequence (as decode refuses it) replaced by
// U+FFFD, one per byte that starts no character.
std::string wellFormed(std::string_view text);

// UTF-16 code units of the text, malformed sequences as in wellFormed; and
// their count.
std::u16string toUtf16(std::string_view text);
std::size_t utf16Length(std::string_view text);

// The longest start of a text that takes at most `units` UTF-16 code units,
// cut on a character boundary.
std::string_view cutToUtf16(std::string_view text, std::size_t units);

}  // namespace brovik::utf8
