// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The plain parts of the start-up update check: the query string sent to the
// maker's update service, the download address read from its answer, and the
// arithmetic of the splash screen's progress bar and pauses.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace brovik {

// The release this build is; sent as "version" with the update query.
inline constexpr std::string_view programVersion = "19.0631";

// An answer longer than this is no answer from the update service.
inline constexpr std::size_t maxUpdateAnswerBytes = 1 << 20;

// Form encoding of one query-string field value: letters, digits and "-._~"
// stand as they are, a blank becomes "+", every other byte "%XX".
std::string formEncode(std::string_view text);

// "productId=…&platform=windows&channel=beta&version=…&key=…", each value
// form-encoded.
std::string buildUpdateQuery(std::string_view productId, std::string_view version, std::string_view key);

// True for an absolute "https://host…" address without blanks or control
// characters.
bool isHttpsAddress(std::string_view address);

// The download address that an answer of the update service offers: the text
// of the first top-level member "url" of a JSON object. No address when the
// answer is empty, is not a JSON object, is too long, has no "url" member,
// when that member is not a text, or when it is not an https address.
std::optional<std::string> downloadAddress(std::string_view answer);

// The splash screen's bar: 11 steps of 10 percent; the bar is 410 pixels at
// 100 percent, lying at x = 96, y = 243 and 7 pixels high.
inline constexpr int splashSteps = 11;
inline constexpr int splashBarX = 96;
inline constexpr int splashBarY = 243;
inline constexpr int splashBarHeight = 7;
inline constexpr int splashBarLength = 410;
int splashBarWidth(int percent);

// The pause after each step is 30 + r milliseconds, r a random whole number
// from 1 to 500; after the last step the screen closes this much later.
inline constexpr int splashPauseBaseMs = 30;
inline constexpr int splashPauseSpreadMs = 500;
inline constexpr int splashCloseDelayMs = 500;

}  // namespace brovik
