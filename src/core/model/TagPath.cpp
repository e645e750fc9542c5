// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/TagPath.h"

#include <array>

#include "model/Properties.h"
#include "model/TreeKeys.h"

namespace brovik {

TagPath tagPathFromRootKeys(const std::vector<std::string>& rootFirst) {
    TagPath path;
    path.reserve(rootFirst.size());
    for (auto it = rootFirst.rbegin(); it != rootFirst.rend(); ++it) path.emplace_back(*it);
    return path;
}

std::string pathKeyText(const PathKey& key) {
    if (const auto* s = std::get_if<std::string>(&key)) return *s;
    return std::to_string(std::get<std::int64_t>(key));
}

std::vector<std::string> rootKeysOf(const TagPath& path) {
    std::vector<std::string> out;
    out.reserve(path.size());
    for (auto it = path.rbegin(); it != path.rend(); ++it) out.push_back(pathKeyText(*it));
    return out;
}

namespace {

template <typename V>
V* walk(V& root, const TagPath& path, std::size_t stopAt) {
    V* cur = &root;
    for (std::size_t i = path.size(); i > stopAt; --i) {
        const auto* key = std::get_if<std::string>(&path[i - 1]);
        if (!key || !cur->isMap()) return nullptr;
        cur = cur->asMap().find(*key);
        if (!cur) return nullptr;
    }
    return cur;
}

}  // namespace

Lookup searchNestedDict(const Value& root, const TagPath& path) {
    Lookup out;
    if (path.empty()) return out;
    if (const auto* row = std::get_if<std::int64_t>(&path.front())) {
        const Value* data = walk(root, path, 1);
        if (!data || !data->isArray() || data->asArray().rank() != 2) return out;
        const NumArray& a = data->asArray();
        if (*row < 0 || static_cast<std::size_t>(*row) >= a.dim(0)) return out;
        out.row = a.row(static_cast<std::size_t>(*row));
        out.isRow = true;
        return out;
    }
    out.node = walk(root, path, 0);
    return out;
}

Value* findNode(Value& root, const TagPath& path) { return walk(root, path, 0); }
const Value* findNode(const Value& root, const TagPath& path) { return walk(root, path, 0); }

bool updateDict(Value& root, const TagPath& path, Value value) {
    if (path.empty()) return false;
    const auto* key = std::get_if<std::string>(&path.front());
    Value* parent = walk(root, path, 1);
    if (!key || !parent || !parent->isMap()) return false;
    parent->asMap().set(*key, std::move(value));
    return true;
}

std::optional<std::string> getSelectedType(const TagPath& path) {
    static const std::array<const char*, 6> inputKinds = {"Input Data", "Fan Family", "Fan",
                                                          "Line", "Data", "Point"};
    static const std::array<const char*, 5> processedKinds = {
        "Processed Data", "Interpolation Name", "Fan Family", "Fan", "Fan"};
    if (path.empty()) return std::nullopt;
    const auto* branch = std::get_if<std::string>(&path.back());
    if (!branch) return std::nullopt;
    std::size_t n = path.size();
    if (*branch == kInputData && n <= inputKinds.size()) return inputKinds[n - 1];
    if (*branch == kProcessedData && n <= processedKinds.size()) return processedKinds[n - 1];
    return std::nullopt;
}

TagPath parentPath(const TagPath& path) {
    if (path.empty()) return {};
    return TagPath(path.begin() + 1, path.end());
}

Value defaultDataRecord() {
    Map m;
    m.set("data", NumArray({1, 8}, 0.0));
    m.set(kInterpolationProperty, "");
    return m;
}

std::vector<const MapEntry*> childEntries(const Value& node) {
    std::vector<const MapEntry*> out;
    if (!node.isMap()) return out;
    for (const auto& e : node.asMap())
        if (!isFieldKey(e.key) && e.value.isMap()) out.push_back(&e);
    return out;
}

std::vector<MapEntry*> childEntries(Value& node) {
    std::vector<MapEntry*> out;
    if (!node.isMap()) return out;
    for (auto& e : node.asMap())
        if (!isFieldKey(e.key) && e.value.isMap()) out.push_back(&e);
    return out;
}

}  // namespace brovik
