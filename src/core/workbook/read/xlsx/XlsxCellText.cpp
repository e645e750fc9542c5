// SPDX-License-Identifier: GPL-3.0-or-later
#include "workbook/read/xlsx/XlsxCellText.h"

#include <charconv>
#include <cmath>

#include "text/HexDigit.h"
#include "workbook/read/SheetBuilder.h"
#include "text/Utf8.h"

namespace brovik::workbook::read::xlsx {

namespace {

// Reads the small texts of a worksheet: numbers, cell references and escaped strings. trimBlanks
// returns a view into its input, so the input must outlive the result, and readNumber builds on
// it. readNumber and readCellRef accept a text just when the whole of it fits, and report failure
// by their return value rather than by throwing.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

std::string_view trimBlanks(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

std::optional<double> readNumber(std::string_view s) {
    s = trimBlanks(s);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    double v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // p must reach the end, so "12a" is refused, and the finite test drops the "inf" and "nan"
    // that from_chars accepts.
    if (ec != std::errc() || p != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

bool readCellRef(std::string_view ref, std::uint32_t& row, std::uint32_t& col) {
    std::uint32_t c = 0, r = 0;
    std::size_t p = 0;
    int letters = 0;
    while (p < ref.size() && ref[p] >= 'A' && ref[p] <= 'Z') {
        // Letters count in base 26 from A = 1: "AB" gives 1 * 26 + 2 = 28, which is column 27 once
        // zero-based. The letter and digit limits keep c and r from overflowing.
        c = c * 26 + static_cast<std::uint32_t>(ref[p] - 'A' + 1);
        if (++letters > 3) return false;
        ++p;
    }
    int digits = 0;
    while (p < ref.size() && ref[p] >= '0' && ref[p] <= '9') {
        r = r * 10 + static_cast<std::uint32_t>(ref[p] - '0');
        if (++digits > 7) return false;
        ++p;
    }
    if (p != ref.size() || letters == 0 || digits == 0 || c > kMaxColumns || r == 0 || r > kMaxRows) return false;
    row = r - 1;
    col = c - 1;
    return true;
}

std::string unescapeText(std::string_view s) {
    if (s.find("_x") == std::string_view::npos) return std::string(s);
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        // "_x0041_" becomes "A". If the four characters are not all hex digits, the underscore is
        // copied alone and scanning resumes at the x.
        if (s[i] == '_' && i + 6 < s.size() && s[i + 1] == 'x' && s[i + 6] == '_') {
            std::uint32_t cp = 0;
            bool ok = true;
            for (std::size_t k = 2; k < 6; ++k) {
                int d = hexDigit(s[i + k]);
                if (d < 0) {
                    ok = false;
                    break;
                }
                cp = cp * 16 + static_cast<std::uint32_t>(d);
            }
            if (ok) {
                utf8::append(out, cp);
                i += 7;
                continue;
            }
        }
        out += s[i++];
    }
    return out;
}

}  // namespace brovik::workbook::read::xlsx
