// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The value of one hexadecimal digit, for the readers of "#rrggbb" colours
// and of "_xHHHH_" escapes in workbook text.

namespace brovik {

// 0..15, or -1 for a character that is no hexadecimal digit.
constexpr int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace brovik
