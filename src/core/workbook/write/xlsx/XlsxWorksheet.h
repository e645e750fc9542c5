// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One worksheet part (xl/worksheets/sheetN.xml): dimension, panes, column
// widths, the cells row by row, merged ranges and the print setup. Numbers
// are written in their shortest round-trip text, so a reader gets back
// exactly the double that was stored.

#include <cstddef>

#include "workbook/write/Workbook.h"
#include "workbook/write/xlsx/ZipWriter.h"

namespace brovik::workbook::write::xlsx {

// Writes sheet number si (from 0); returns how many of its cells are texts.
std::size_t writeWorksheet(ZipWriter& zip, Sheet& sheet, std::size_t si);

}  // namespace brovik::workbook::write::xlsx
