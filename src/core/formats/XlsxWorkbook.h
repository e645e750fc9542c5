#pragma once
// The .xlsx side of Workbook: the package's structure (relationships, the
// workbook part, its sheets and date system), the shared strings, and the
// worksheet parts read by the fast scanner or, where it gives up, pugixml.

#include <memory>

#include "formats/Xlsx.h"
#include "formats/ZipArchive.h"

namespace brovik::xlsx {

// Reads the structure of the workbook in zip. Throws XlsxError.
std::unique_ptr<Workbook> openXlsxArchive(std::unique_ptr<ZipArchive> zip, const Limits& limits);

}  // namespace brovik::xlsx
