#pragma once
// Builds a map entry by entry in time linear in the number of entries, for
// the decoders of outside input: the map's own lookup is linear, which is
// right for the small maps of a project but quadratic for a hostile file with
// a hundred thousand keys. Past a few entries a hash index over the keys
// takes over; the map keeps insertion order.

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_set>

#include "model/Value.h"

namespace brovik {

class MapBuilder {
public:
    MapBuilder() : index_(0, KeyHash{this}, KeyEqual{this}) {}
    MapBuilder(const MapBuilder&) = delete;
    MapBuilder& operator=(const MapBuilder&) = delete;

    void reserve(std::size_t n) { map_.reserve(n); }
    std::size_t size() const { return map_.size(); }

    // Adds the entry; false (and nothing added) when the key is present.
    bool add(std::string key, Value value);
    // Adds the entry, or replaces the value of a present key in place.
    void set(std::string key, Value value);

    Map take() { return std::move(map_); }

private:
    static constexpr std::size_t kLinearUpTo = 8;

    struct KeyHash {
        const MapBuilder* self;
        std::size_t operator()(std::size_t i) const {
            return std::hash<std::string_view>{}(self->map_.entry(i).key);
        }
    };
    struct KeyEqual {
        const MapBuilder* self;
        bool operator()(std::size_t a, std::size_t b) const {
            return self->map_.entry(a).key == self->map_.entry(b).key;
        }
    };

    // Index of the entry with the key of the last entry, or size() - 1 when
    // the last entry's key is new.
    std::size_t firstWithLastKey();

    Map map_;
    std::unordered_set<std::size_t, KeyHash, KeyEqual> index_;
};

}  // namespace brovik
