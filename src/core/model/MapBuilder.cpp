#include "model/MapBuilder.h"

namespace brovik {

std::size_t MapBuilder::firstWithLastKey() {
    const std::size_t last = map_.size() - 1;
    if (map_.size() <= kLinearUpTo) {
        const std::string& key = map_.entry(last).key;
        for (std::size_t i = 0; i < last; ++i)
            if (map_.entry(i).key == key) return i;
        return last;
    }
    if (index_.empty()) {
        index_.reserve(2 * map_.size());
        for (std::size_t i = 0; i < last; ++i) index_.insert(i);
    }
    auto [at, inserted] = index_.insert(last);
    return inserted ? last : *at;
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
