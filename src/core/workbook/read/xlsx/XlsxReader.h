// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The .xlsx side of Workbook: the package's structure (relationships, the
// workbook part, its sheets and date system), the shared strings, and the
// worksheet parts read by the fast scanner or, where it gives up, pugixml.

#include <memory>

#include "workbook/read/Workbook.h"
#include "workbook/read/xlsx/ZipArchive.h"

namespace brovik::workbook::read::xlsx {

// Reads the structure of the workbook in zip. Throws WorkbookReadError.
std::unique_ptr<Workbook> openXlsxArchive(std::unique_ptr<ZipArchive> zip, const Limits& limits);

}  // namespace brovik::workbook::read::xlsx
