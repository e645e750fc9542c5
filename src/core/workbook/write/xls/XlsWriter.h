// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The Excel 97-2003 form of a workbook: the BIFF8 "Workbook" stream (the
// globals in BiffGlobals, the worksheets in BiffSheet) in a compound file.

#include <string>

#include "workbook/write/Workbook.h"

namespace brovik::workbook::write::xls {

// The whole .xls file.
std::string xlsBytes(Workbook& book);

}  // namespace brovik::workbook::write::xls
