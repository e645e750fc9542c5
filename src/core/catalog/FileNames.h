// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// File names made from project data. A fan's key comes from a project file
// and may hold anything; the name made from it must stay inside the chosen
// folder and be one that common file systems accept.

#include <string>
#include <string_view>

namespace brovik {

// One path component made from any text: folder separators, control
// characters and the characters Windows refuses (< > : " | ? *) become "_";
// leading blanks, trailing blanks and dots go; a Windows device name (CON,
// NUL, COM1, ...) gets a leading "_"; "", "." and ".." become "_". At most 200
// bytes, cut on a UTF-8 character boundary.
std::string safeFileName(std::string_view text);

// The file an input-data export writes for the name chosen in the save
// dialog: ".xls" is appended when the file name has no "." at all.
std::string inputExportPath(const std::string& chosen);

}  // namespace brovik
