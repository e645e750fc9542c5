// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// File names made from project data. A fan's key comes from a project file
// and may hold anything; the name made from it must stay inside the chosen
// folder and be one that common file systems accept.

#include <set>
#include <string>
#include <string_view>
#include <utility>

namespace brovik {

// One path component made from any text: folder separators, control
// characters and the characters Windows refuses (< > : " | ? *) become "_";
// leading blanks, trailing blanks and dots go; a Windows device name (CON,
// NUL, COM1, ...) gets a leading "_"; "", "." and ".." become "_". At most 200
// bytes, cut on a UTF-8 character boundary.
std::string safeFileName(std::string_view text);

// The names of a batch that writes one file per fan into one folder (the
// catalogs of a node, the maps of a run): "<fan key><ext>", or, when another
// fan of the batch took that name, "<family key> <fan key><ext>", then
// "<family key> <fan key> (2)<ext>" and so on. Names are compared without
// regard to case, as some file systems ignore it, and made safe with
// safeFileName.
class FanFileNames {
public:
    explicit FanFileNames(std::string extension) : extension_(std::move(extension)) {}
    std::string next(const std::string& familyKey, const std::string& fanKey);

private:
    std::string extension_;
    std::set<std::string> taken_;  // lower-cased
};

// The file an input-data export writes for the name chosen in the save
// dialog: ".xls" is appended when the file name has no "." at all.
std::string inputExportPath(const std::string& chosen);

}  // namespace brovik
