// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The legacy .xls side of Workbook, read through FreeXL where the build has it.

#include <memory>
#include <string>

#include "workbook/read/Workbook.h"

namespace brovik::workbook::read::xls {

#ifdef BROVIK_HAVE_FREEXL
// Opens a legacy workbook and reads its sheet names. Throws WorkbookReadError.
std::unique_ptr<Workbook> openXlsFile(const std::string& path, const Limits& limits);
#endif

}  // namespace brovik::workbook::read::xls
