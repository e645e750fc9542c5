// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A compound file (the "structured storage" container of the Office 97-2003
// formats, version 3 with 512-byte sectors) holding one stream under the
// root storage. Enough for an Excel 97-2003 workbook, whose only required
// stream is "Workbook".

#include <cstddef>
#include <string>
#include <string_view>

namespace brovik::workbook::write::xls {

inline constexpr std::size_t kSectorSize = 512;
inline constexpr std::size_t kHeaderSize = 512;
// Streams below this size live in the mini stream (64-byte mini sectors).
inline constexpr std::size_t kMiniStreamCutoff = 4096;

// Turns `buffer` into a whole compound file in place. On entry the first
// kHeaderSize bytes are a hole for the header and the rest is the stream's
// content; the stream is left where it is (it becomes sector 0 onwards), and
// the directory, allocation tables and header are added around it. The
// stream name is plain ASCII of at most 31 characters.
void finishCompoundFile(std::string& buffer, std::string_view streamName);

// The same for a stream given on its own.
std::string makeCompoundFile(std::string_view streamName, std::string_view stream);

}  // namespace brovik::workbook::write::xls
