// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A workbook as a file of its format.

#include <string>

#include "workbook/write/Workbook.h"

namespace brovik::workbook::write {

// The whole file: for .xls a compound file with the "Workbook" stream, for
// .xlsx a zip package. Throws WorkbookWriteError for a workbook without sheets.
std::string workbookBytes(Workbook& book);

// Writes the file in one piece: a temporary file next to the target renamed
// over it, so a failed save leaves an earlier file untouched. Throws
// FileWriteError (files/AtomicFile.h).
void saveWorkbook(Workbook& book, const std::string& path);

}  // namespace brovik::workbook::write
