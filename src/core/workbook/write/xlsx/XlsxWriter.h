// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The Office Open XML form of a workbook: a zip package of SpreadsheetML
// parts (ECMA-376), deflated as it is produced, one chunk of XML at a time.

#include <string>

#include "workbook/write/Workbook.h"

namespace brovik::workbook::write::xlsx {

// The whole .xlsx package.
std::string xlsxBytes(Workbook& book);

}  // namespace brovik::workbook::write::xlsx
