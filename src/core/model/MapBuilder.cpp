// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/MapBuilder.h"

#include <functional>
#include <string_view>

namespace brovik {

namespace {
std::uint64_t hashOf(std::string_view key) { return std::hash<std::string_view>{}(key); }
}  // namespace

void MapBuilder::reserve(std::size_t n) {
    map_.reserve(n);
    expected_ = n;
}

void MapBuilder::place(std::uint64_t hash, std::size_t entry) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t at = static_cast<std::size_t>(hash) & mask;
    while (slots_[at].entry != kEmpty) at = (at + 1) & mask;
    slots_[at] = Slot{hash, entry};
}

void MapBuilder::rebuild(std::size_t slots) {
    std::size_t size = 16;
    while (size < slots) size *= 2;
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(size, Slot{});
    if (old.empty()) {
        for (std::size_t i = 0; i + 1 < map_.size(); ++i) place(hashOf(map_.entry(i).key), i);
    } else {
        for (const Slot& s : old)
            if (s.entry != kEmpty) place(s.hash, s.entry);
    }
}

std::size_t MapBuilder::firstWithLastKey() {
    const std::size_t last = map_.size() - 1;
    const std::string& key = map_.entry(last).key;
    if (map_.size() <= kLinearUpTo) {
        for (std::size_t i = 0; i < last; ++i)
            if (map_.entry(i).key == key) return i;
        return last;
    }
    // At most half the slots in use keeps the probe runs short.
    if (2 * map_.size() > slots_.size()) rebuild(std::max(2 * expected_, 4 * map_.size()));
    const std::uint64_t hash = hashOf(key);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = static_cast<std::size_t>(hash) & mask;; at = (at + 1) & mask) {
        const Slot& s = slots_[at];
        if (s.entry == kEmpty) break;
        if (s.hash == hash && map_.entry(s.entry).key == key) return s.entry;
    }
    place(hash, last);
    return last;
}

bool MapBuilder::add(std::string key, Value value) {
    map_.append(std::move(key), std::move(value));
    if (firstWithLastKey() == map_.size() - 1) return true;
    map_.popBack();
    return false;
}

void MapBuilder::set(std::string key, Value value) {
    map_.append(std::move(key), std::move(value));
    const std::size_t first = firstWithLastKey();
    if (first == map_.size() - 1) return;
    map_.entry(first).value = std::move(map_.entry(map_.size() - 1).value);
    map_.popBack();
}

}  // namespace brovik
