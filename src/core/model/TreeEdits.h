// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Edits of the project tree that the window's tree view and setting screens
// make: removing a node or a measured point, and the per-page settings
// ("Entries", one record per plot page) of processed fans and families.

#include <string>
#include <vector>

#include "model/TagPath.h"
#include "model/Value.h"

namespace brovik {

// Removes what path selects: a point deletes its row from the line's "data"
// (later rows move up); a node below a branch root goes with all it holds.
// The branch roots, and paths that select nothing, are left alone; false then.
bool removeNode(Value& root, const TagPath& path);

// True for a processed fan or fan family: the nodes that keep page settings.
bool carriesEntries(const TagPath& path);

// The settings record of plot page 1..4 of the node at path; nullptr when the
// node has none for that page.
Value* pageEntry(Value& root, const TagPath& path, int page);
const Value* pageEntry(const Value& root, const TagPath& path, int page);

// Gives a processed fan's family, and every fan of it, entry as the settings
// of one page; the other pages stay. path is the family or one of its fans.
// False when path is neither.
bool applyEntryToFamily(Value& root, const TagPath& path, int page, const Value& entry);

// The properties of a plot page (1..4) that lines of a performance map can
// show beside the interpolation property and the axes: none on the pressure
// page, "Power", the efficiencies with FEI, "Noise".
std::vector<std::string> pageProperties(int page);

}  // namespace brovik
