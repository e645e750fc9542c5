// SPDX-License-Identifier: GPL-3.0-or-later
#include "workbook/write/SaveWorkbook.h"

#include "files/AtomicFile.h"
#include "workbook/write/xls/XlsWriter.h"
#include "workbook/write/xlsx/XlsxWriter.h"

namespace brovik::workbook::write {

// Builds the complete bytes with the writer for the workbook's format, then hands them to the
// atomic file write; a workbook without sheets throws before any file is touched.
std::string workbookBytes(Workbook& book) {
    if (book.sheetCount() == 0) throw WorkbookWriteError("A workbook needs at least one sheet.");
    return book.format() == Format::Xlsx ? xlsx::xlsxBytes(book) : xls::xlsBytes(book);
}

void saveWorkbook(Workbook& book, const std::string& path) { writeFileAtomically(path, workbookBytes(book)); }

}  // namespace brovik::workbook::write
