// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Opens a workbook by what its first bytes are: an .xlsx package (a zip
// archive) or a legacy .xls (a compound file, read through FreeXL where the
// build has it). Everything read is bounded (entry sizes, cell and sheet
// counts); anything malformed raises WorkbookReadError, never undefined
// behaviour.

#include <memory>
#include <string>

#include "workbook/read/Workbook.h"

namespace brovik::workbook::read {

// Opens an .xlsx (or, with FreeXL, an .xls) file and reads its sheet list.
// Throws WorkbookReadError whose what() is the cause for a "FILE: cause" line
// ("no such file", "not a workbook (no zip archive)"); RepeatedSheetName
// when two worksheets share a name.
std::unique_ptr<Workbook> openWorkbook(const std::string& path, const Limits& limits = {});
// The same from bytes in memory (.xlsx only).
std::unique_ptr<Workbook> openWorkbookBytes(std::string bytes, const Limits& limits = {});

}  // namespace brovik::workbook::read
