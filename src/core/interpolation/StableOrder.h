#pragma once
// The order that sorts n values by key(i), equal keys keeping their index
// order. Measured lines come in order of flow almost always, and then one
// pass finds it without the sort's buffer.

#include <algorithm>
#include <cstddef>
#include <numeric>
#include <vector>

namespace brovik {

template <class Key>
void stableOrder(std::vector<std::size_t>& order, std::size_t n, Key key) {
    order.resize(n);
    std::iota(order.begin(), order.end(), std::size_t{0});
    for (std::size_t i = 1; i < n; ++i)
        if (key(i) < key(i - 1)) {
            std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return key(a) < key(b); });
            return;
        }
}

}  // namespace brovik
