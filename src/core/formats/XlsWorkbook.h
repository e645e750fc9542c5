#pragma once
// The legacy .xls side of Workbook, read through FreeXL where the build has it.

#include <memory>
#include <string>

#include "formats/Xlsx.h"

namespace brovik::xlsx {

#ifdef BROVIK_HAVE_FREEXL
// Opens a legacy workbook and reads its sheet names. Throws XlsxError.
std::unique_ptr<Workbook> openXlsFile(const std::string& path, const Limits& limits);
#endif

}  // namespace brovik::xlsx
