// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The texts inside a worksheet's cells: numbers, cell references and the
// _xHHHH_ escapes of spreadsheet strings.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brovik::workbook::read::xlsx {

// s without XML blanks (space, tab, line ends) at either end.
std::string_view trimBlanks(std::string_view s);

// A finite decimal number (blanks around it and a leading '+' allowed);
// nullopt for anything else.
std::optional<double> readNumber(std::string_view s);

// "AB12" -> column 27, row 11 (zero-based). False when it does not read or
// lies outside the largest sheet.
bool readCellRef(std::string_view ref, std::uint32_t& row, std::uint32_t& col);

// Spreadsheet text escapes characters XML cannot hold as _xHHHH_; this
// decodes them.
std::string unescapeText(std::string_view s);

}  // namespace brovik::workbook::read::xlsx
