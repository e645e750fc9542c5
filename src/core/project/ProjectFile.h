// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The project file (".Brovik"): exactly one CBOR item (RFC 8949), the project
// tree, behind the self-describe tag 55799 so that tools recognise the file
// (files without the tag are read too). The coding is CborEncoder's and
// CborDecoder's; here are loading, checking and saving.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/Value.h"
#include "project/CborEncoder.h"
#include "project/ProjectFileError.h"

namespace brovik {

inline constexpr const char* kProjectExtension = ".Brovik";
inline constexpr const char* kOpenErrorTitle = "Cannot open file";
inline constexpr const char* kOpenErrorMessage = "Cannot open the specified file.";

// A project file larger than this is refused before it is read (the smaller
// of this and half the machine's memory).
inline constexpr std::uint64_t kMaxProjectFileBytes = std::uint64_t{4} << 30;

// Checks the shape of a project tree (branches, records, kinds of the fields,
// ranks of the arrays). Returns the reason when it is no project, nullopt when it is.
std::optional<std::string> checkProjectShape(const Value& root);

// Reads and checks a project file; throws ProjectFileError (the reason in what()).
Value loadProject(const std::string& path);
// The same for a project file's bytes already read (standard input).
Value decodeProject(std::string_view bytes);

// Writes the tree to a temporary file in the target's folder, flushes it to
// disk and renames it over the target. Throws ProjectFileError on failure; the
// earlier file is then untouched.
void saveProject(const Value& root, const std::string& path);
// The same with one map of the tree made while the file is written
// (StreamedMap above): the file holds the tree with that map in its place.
// What fill throws ends the save as a failure does, the earlier file untouched.
void saveProject(const Value& root, const std::string& path, const StreamedMap& streamed);

}  // namespace brovik
