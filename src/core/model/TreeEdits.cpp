// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/TreeEdits.h"

#include <cstdint>

namespace brovik {

namespace {

bool isPoint(const TagPath& path) { return path.size() >= 2 && std::holds_alternative<std::int64_t>(path.front()); }

// The line a point path belongs to: the path without the row and "data".
TagPath lineOfPoint(const TagPath& path) { return TagPath(path.begin() + 2, path.end()); }

bool removePoint(Value& root, const TagPath& path) {
    const auto row = std::get<std::int64_t>(path.front());
    Value* line = findNode(root, lineOfPoint(path));
    Value* data = line ? line->get("data") : nullptr;
    if (!data || !data->isArray() || data->asArray().rank() != 2 || row < 0 ||
        static_cast<std::size_t>(row) >= data->asArray().dim(0))
        return false;
    data->asArray().eraseRow(static_cast<std::size_t>(row));
    return true;
}

Value* entrySlot(Value& node, int page) {
    Value* entries = node.get("Entries");
    if (!entries || !entries->isList() || page < 1) return nullptr;
    auto& list = entries->asList();
    const auto at = static_cast<std::size_t>(page - 1);
    return at < list.size() ? &list[at] : nullptr;
}

}  // namespace

bool removeNode(Value& root, const TagPath& path) {
    if (isPoint(path)) return removePoint(root, path);
    if (path.size() < 2) return false;
    const auto* key = std::get_if<std::string>(&path.front());
    Value* parent = findNode(root, parentPath(path));
    return key && parent && parent->isMap() && parent->asMap().erase(*key);
}

bool carriesEntries(const TagPath& path) {
    if (path.empty()) return false;
    const auto* branch = std::get_if<std::string>(&path.back());
    const auto kind = getSelectedType(path);
    return branch && *branch == "Processed Data" && kind && (*kind == "Fan" || *kind == "Fan Family");
}

Value* pageEntry(Value& root, const TagPath& path, int page) {
    Value* node = findNode(root, path);
    return node ? entrySlot(*node, page) : nullptr;
}

const Value* pageEntry(const Value& root, const TagPath& path, int page) {
    return pageEntry(const_cast<Value&>(root), path, page);
}

bool applyEntryToFamily(Value& root, const TagPath& path, int page, const Value& entry) {
    if (!carriesEntries(path)) return false;
    const TagPath family = *getSelectedType(path) == "Fan" ? parentPath(path) : path;
    Value* familyNode = findNode(root, family);
    if (!familyNode) return true;
    if (Value* slot = entrySlot(*familyNode, page)) *slot = entry;
    for (MapEntry* fan : childEntries(*familyNode))
        if (Value* slot = entrySlot(fan->value, page)) *slot = entry;
    return true;
}

std::vector<std::string> pageProperties(int page) {
    switch (page) {
        case 2: return {"Power"};
        case 3: return {"Static Efficiency", "Total Efficiency", "FEI"};
        case 4: return {"Noise"};
        default: return {};
    }
}

}  // namespace brovik
