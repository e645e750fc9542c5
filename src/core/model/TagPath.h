// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Tag paths address nodes of the project tree: the node's own key first, the
// branch key ("Input Data" or "Processed Data") last. A point's path starts
// with its row number, an integer.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "model/Value.h"

namespace brovik {

using PathKey = std::variant<std::string, std::int64_t>;
using TagPath = std::vector<PathKey>;

// Builds a tag path from keys given root first ("Input Data", family, fan, ...).
TagPath tagPathFromRootKeys(const std::vector<std::string>& rootFirst);
// The keys root first, row numbers as decimal text.
std::vector<std::string> rootKeysOf(const TagPath& path);
std::string pathKeyText(const PathKey& key);

// The result of a lookup: a node of the tree, or the row of a point.
struct Lookup {
    const Value* node = nullptr;      // set for node paths (and a line's "data")
    std::vector<double> row;          // set for point paths
    bool isRow = false;
    bool found() const { return node != nullptr || isRow; }
};

// Walks from the root taking, for each element from the last to the first,
// the entry with that key. A row number left over at a line's "data" array
// selects that row. Absent elements give a Lookup that is not found.
Lookup searchNestedDict(const Value& root, const TagPath& path);
// Mutable access to a node (not a row); nullptr when absent.
Value* findNode(Value& root, const TagPath& path);
const Value* findNode(const Value& root, const TagPath& path);

// Walks down to the second element and sets the entry named by the first
// (replaced in place when present, appended when not). False when the walk fails.
bool updateDict(Value& root, const TagPath& path, Value value);

// The kind of the node at path: "Input Data", "Fan Family", "Fan", "Line",
// "Data", "Point" on the input branch; "Processed Data", "Interpolation Name",
// "Fan Family", "Fan", "Fan" on the processed branch; nullopt when nothing is
// selected or the path fits neither.
std::optional<std::string> getSelectedType(const TagPath& path);

// The path of the parent (the path without its first element).
TagPath parentPath(const TagPath& path);

// The record getData/getParentData yield when nothing is selected:
// "data" = a 1 x 8 array of zeros and "Interpolation Property" = "".
Value defaultDataRecord();

// The children of a node: the entries whose key is no field key and whose
// value is a map, in order.
std::vector<const MapEntry*> childEntries(const Value& node);
std::vector<MapEntry*> childEntries(Value& node);

}  // namespace brovik
