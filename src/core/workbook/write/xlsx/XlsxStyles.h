// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The styles part (xl/styles.xml): number formats, the two fonts, fills and
// borders listed once each, and a cell format per registered style.

#include <vector>

#include "workbook/write/Workbook.h"
#include "workbook/write/xlsx/ZipWriter.h"

namespace brovik::workbook::write::xlsx {

void writeStyles(ZipWriter& zip, const std::vector<CellStyle>& styles);

}  // namespace brovik::workbook::write::xlsx
