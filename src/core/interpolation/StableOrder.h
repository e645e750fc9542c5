#pragma once
// The order that sorts n values by key(i), equal keys keeping their index
// order. Measured lines come in order of flow, rising or falling, almost
// always, and then one pass finds it without the sort and its buffer.

#include <algorithm>
#include <cstddef>
#include <numeric>
#include <vector>

namespace brovik {

template <class Key>
void stableOrder(std::vector<std::size_t>& order, std::size_t n, Key key) {
    order.resize(n);
    std::iota(order.begin(), order.end(), std::size_t{0});
    bool ascending = true, descending = true;  // descending strictly: no equal keys to keep in order
    for (std::size_t i = 1; i < n && (ascending || descending); ++i) {
        if (key(i) < key(i - 1)) ascending = false;
        if (!(key(i) < key(i - 1))) descending = false;
    }
    if (ascending) return;
    if (descending) std::reverse(order.begin(), order.end());
    else std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return key(a) < key(b); });
}

}  // namespace brovik
