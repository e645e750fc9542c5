// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reversible edits of the project tree for the window's undo history. An
// edit names one place of the tree (a map entry or a list element) and holds
// the value that is not there now; exchanging puts the held value in place
// and keeps the one taken out. Exchanging again gives back the start. Values
// are moved, never copied, so an undone removal of a large run holds that run
// once, and a change costs only the part of the tree it touches.

#include <cstddef>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "model/TagPath.h"
#include "model/Value.h"

namespace brovik {

// One step down from the root: a map key or a list position.
using SlotStep = std::variant<std::string, std::size_t>;
using SlotPath = std::vector<SlotStep>;

// The slot of the node a tag path names (node paths only; a point's path
// has no slot of its own: its line's is taken).
SlotPath slotOfNode(const TagPath& path);
// The slot of a node's settings record of plot page 1..4 ("Entries").
SlotPath slotOfPageEntry(const TagPath& node, int page);

class SubtreeSwap {
public:
    // value: what the slot is to hold after the first exchange; nullopt for
    // "no such entry" (a removal).
    SubtreeSwap(SlotPath slot, std::optional<Value> value);

    // Exchanges the slot's value with the held one. A map entry that is
    // absent on one side is appended (or put back at the position it was
    // taken from). False, and nothing changes, when the slot's parent is
    // missing or a list slot has no element.
    bool exchange(Value& root);

    const SlotPath& slot() const { return slot_; }
    // The value held now (nullopt: the entry is absent on the other side).
    const std::optional<Value>& held() const { return held_; }
    // Replaces the held value: a later edit of the same slot that merges
    // into this one keeps this one's older value.
    void keep(std::optional<Value> value) { held_ = std::move(value); }

private:
    SlotPath slot_;
    std::optional<Value> held_;
    std::size_t position_ = static_cast<std::size_t>(-1);  // where a removed entry stood
};

// The line of a measured point with that row removed (a copy of the line):
// what the line's slot holds after "Remove Point". nullopt when the path is
// no point of a line with such a row.
std::optional<Value> lineWithoutPoint(const Value& root, const TagPath& pointPath);

}  // namespace brovik
