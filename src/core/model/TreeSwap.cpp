// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/TreeSwap.h"

#include <cstdint>

#include "model/TreeEdits.h"

namespace brovik {

namespace {

Value* stepInto(Value* node, const SlotStep& step) {
    if (!node) return nullptr;
    if (const auto* key = std::get_if<std::string>(&step)) return node->isMap() ? node->asMap().find(*key) : nullptr;
    const std::size_t at = std::get<std::size_t>(step);
    if (!node->isList() || at >= node->asList().size()) return nullptr;
    return &node->asList()[at];
}

}  // namespace

SlotPath slotOfNode(const TagPath& path) {
    SlotPath slot;
    slot.reserve(path.size());
    // Tag paths run from the node up; slots from the root down.
    for (auto it = path.rbegin(); it != path.rend(); ++it) slot.emplace_back(pathKeyText(*it));
    return slot;
}

SlotPath slotOfPageEntry(const TagPath& node, int page) {
    SlotPath slot = slotOfNode(node);
    slot.emplace_back(std::string("Entries"));
    slot.emplace_back(static_cast<std::size_t>(page > 0 ? page - 1 : 0));
    return slot;
}

SubtreeSwap::SubtreeSwap(SlotPath slot, std::optional<Value> value) : slot_(std::move(slot)), held_(std::move(value)) {}

bool SubtreeSwap::exchange(Value& root) {
    if (slot_.empty()) return false;
    Value* parent = &root;
    for (std::size_t i = 0; i + 1 < slot_.size(); ++i) parent = stepInto(parent, slot_[i]);
    if (!parent) return false;

    const SlotStep& last = slot_.back();
    if (const auto* at = std::get_if<std::size_t>(&last)) {
        if (!parent->isList() || *at >= parent->asList().size() || !held_) return false;
        std::swap(parent->asList()[*at], *held_);
        return true;
    }
    if (!parent->isMap()) return false;
    Map& map = parent->asMap();
    const std::string& key = std::get<std::string>(last);
    const std::size_t index = map.indexOf(key);
    std::optional<Value> taken;
    if (index < map.size()) {
        taken = std::move(map.entry(index).value);
        if (held_) {
            map.entry(index).value = std::move(*held_);
        } else {
            map.erase(key);
            position_ = index;
        }
    } else {
        if (!held_) return true;  // absent on both sides
        map.insertAt(position_, key, std::move(*held_));
    }
    held_ = std::move(taken);
    return true;
}

std::optional<Value> lineWithoutPoint(const Value& root, const TagPath& pointPath) {
    // A point's path is its row, "data", then the line's own path.
    if (pointPath.size() < 3 || !std::holds_alternative<std::int64_t>(pointPath.front())) return std::nullopt;
    const Value* line = findNode(root, TagPath(pointPath.begin() + 2, pointPath.end()));
    if (!line) return std::nullopt;
    // removeNode knows how a point leaves its line; it runs on a copy here.
    Value scratch(Map{});
    scratch.asMap().set("line", *line);
    if (!removeNode(scratch, TagPath{pointPath[0], pointPath[1], std::string("line")})) return std::nullopt;
    return std::move(scratch.asMap().at("line"));
}

}  // namespace brovik
