// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The order that sorts n values by key(i), equal keys keeping their index
// order. Measured lines come in order of flow, rising or falling, almost
// always, and then one pass finds it without a sort; lines measured with a
// few points out of place are put in order by moving just those points.
// Keys are finite (callers refuse other flows and abscissae first).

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
    if (descending) {
        std::reverse(order.begin(), order.end());
        return;
    }
    // Ordered by key, then index: a total order, so the result is the stable
    // one whichever permutation the sort starts from. Start from the
    // direction the ends show, and insert each point where it belongs; when
    // the points are far from that order, sort them outright.
    auto before = [&](std::size_t a, std::size_t b) {
        const auto ka = key(a), kb = key(b);
        return ka < kb || (!(kb < ka) && a < b);
    };
    if (key(n - 1) < key(0)) std::reverse(order.begin(), order.end());
    const std::size_t budget = 8 * n;
    std::size_t moves = 0;
    for (std::size_t i = 1; i < n; ++i) {
        const std::size_t v = order[i];
        std::size_t j = i;
        for (; j > 0 && before(v, order[j - 1]); --j) order[j] = order[j - 1];
        order[j] = v;
        moves += i - j;
        if (moves > budget) {
            std::sort(order.begin(), order.end(), before);
            return;
        }
    }
}

}  // namespace brovik
