// SPDX-License-Identifier: GPL-3.0-or-later
#include "plotting/Colors.h"

#include <cstdio>

#include "text/HexDigit.h"

namespace brovik {

// Converts colours to and from hex text, two digits per channel; alpha stays 255 unless the text
// has nine characters.
std::optional<Rgba> rgbaFromHex(std::string_view text) {
    if ((text.size() != 7 && text.size() != 9) || text[0] != '#') return std::nullopt;
    int v[4] = {0, 0, 0, 255};
    for (std::size_t i = 1, k = 0; i < text.size(); i += 2, ++k) {
        int hi = hexDigit(text[i]), lo = hexDigit(text[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        v[k] = hi * 16 + lo;
    }
    return Rgba{v[0], v[1], v[2], v[3]};
}

std::string hexOf(const Rgba& c) {
    char buf[8];
    // Masking keeps each channel at two digits, so the text and its terminator exactly fill the
    // eight bytes.
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", c.r & 0xff, c.g & 0xff, c.b & 0xff);
    return buf;
}

}  // namespace brovik
