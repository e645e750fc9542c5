// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Builds a map entry by entry in time linear in the number of entries, for
// the decoders of outside input: the map's own lookup is linear, which is
// right for the small maps of a project but quadratic for a hostile file with
// a hundred thousand keys. Past a few entries an index over the keys' hashes
// (open addressing, the hashes kept in the slots) takes over; the map keeps
// insertion order.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "model/Value.h"

namespace brovik {

class MapBuilder {
public:
    void reserve(std::size_t n);
    std::size_t size() const { return map_.size(); }

    // Adds the entry; false (and nothing added) when the key is present.
    bool add(std::string key, Value value);
    // Adds the entry, or replaces the value of a present key in place.
    void set(std::string key, Value value);

    Map take() { return std::move(map_); }

private:
    static constexpr std::size_t kLinearUpTo = 8;

    struct Slot {
        std::uint64_t hash = 0;
        std::size_t entry = kEmpty;
    };
    static constexpr std::size_t kEmpty = static_cast<std::size_t>(-1);

    // Index of the entry with the last entry's key, or size() - 1 when the
    // last entry's key is new (it is then indexed).
    std::size_t firstWithLastKey();
    void rebuild(std::size_t slots);
    void place(std::uint64_t hash, std::size_t entry);

    Map map_;
    std::vector<Slot> slots_;  // empty while the map is small; a power of two in size otherwise
    std::size_t expected_ = 0;
};

}  // namespace brovik
