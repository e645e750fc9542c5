// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A worksheet substream: its settings, the cell table in blocks of 32 rows
// (ROW records, cell records, a DBCELL record that points back at them),
// then the window, the merged ranges and EOF.

#include <span>

#include "workbook/write/xls/BiffRecords.h"

namespace brovik::workbook::write::xls {

// What a worksheet substream holds: cells in row-major order, one per
// position.
struct SheetContent {
    std::span<const detail::Cell> cells;
    std::span<const detail::Range> merges;
    std::span<const detail::Width> widths;  // by column
    bool active = false;                    // the sheet shown on opening
    const PrintSetup* print = nullptr;
};

// Writes one worksheet, BOF to EOF.
void writeWorksheet(RecordWriter& w, const SheetContent& sheet);

}  // namespace brovik::workbook::write::xls
