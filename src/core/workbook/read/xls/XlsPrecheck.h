// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A look at a legacy .xls file (a compound file holding a BIFF8 "Workbook"
// stream) before FreeXL reads it. FreeXL trusts two things a crafted file can
// lie about: the length field of a directory entry's name (read as UTF-16
// into a fixed 64-byte field) and the sizes of a worksheet's DIMENSIONS
// record (its cell table is allocated from them up front). Both are checked
// here against what the file can hold, so that such a file is refused with
// its cause instead of being read out of bounds or making a huge allocation.

#include <optional>
#include <string>
#include <string_view>

namespace brovik::workbook::read::xls {

// The cause when the compound file's structure or its workbook stream's
// DIMENSIONS records cannot be trusted; nullopt when FreeXL may read it.
// maxCells bounds the cells a DIMENSIONS record may claim.
std::optional<std::string> xlsPrecheckProblem(std::string_view file, std::size_t maxCells);

}  // namespace brovik::workbook::read::xls
