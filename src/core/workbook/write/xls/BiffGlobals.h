// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The workbook globals: the records before the first worksheet that every
// sheet refers to (fonts, number formats, cell formats, palette, the sheet
// list and the shared-string table).

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/write/xls/BiffRecords.h"

namespace brovik::workbook::write::xls {

// What the globals substream lists.
struct GlobalsContent {
    std::span<const CellStyle> styles;  // the cell formats from kFirstStyleId on
    std::span<const std::string_view> sheetNames;
    std::span<const std::string> strings;  // the shared strings, UTF-8
    std::uint32_t textCells = 0;           // cells referring to them
    std::span<const std::uint32_t> repeatRows;  // per sheet: rows printed on every page
};

// Writes the workbook globals, BOF to EOF. Returns the stream position of
// each sheet's BOUNDSHEET offset field, to be patched once the sheet's BOF
// has a position.
std::vector<std::size_t> writeWorkbookGlobals(RecordWriter& w, const GlobalsContent& content);

}  // namespace brovik::workbook::write::xls
