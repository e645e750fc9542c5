// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Names of the SpreadsheetML vocabulary (ECMA-376) the package parts use.

namespace brovik::workbook::write::xlsx {

inline constexpr const char* kMainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
inline constexpr const char* kRelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

}  // namespace brovik::workbook::write::xlsx
