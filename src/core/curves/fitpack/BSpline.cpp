// SPDX-License-Identifier: GPL-3.0-or-later
#include "curves/fitpack/BSpline.h"

namespace brovik::fitpack {

namespace {

// The recurrence with the degree fixed at compile time, so that its loops unroll.
template <int K>
void bsplineValuesOf(const double* t, double x, std::size_t l, double* out) {
    double previous[K + 1];
    out[0] = 1.0;
    for (int j = 1; j <= K; ++j) {
        for (int i = 0; i < j; ++i) previous[i] = out[i];
        out[0] = 0.0;
        for (int i = 0; i < j; ++i) {
            const double right = t[l + static_cast<std::size_t>(i) + 1];
            const double left = t[l + static_cast<std::size_t>(i) + 1 - static_cast<std::size_t>(j)];
            if (right == left) {
                out[i + 1] = 0.0;
                continue;
            }
            const double f = previous[i] / (right - left);
            out[i] += f * (right - x);
            out[i + 1] = f * (x - left);
        }
    }
}

}  // namespace

void bsplineValues(const double* t, int k, double x, std::size_t l, double* out) {
    switch (k) {
        case 1: return bsplineValuesOf<1>(t, x, l, out);
        case 2: return bsplineValuesOf<2>(t, x, l, out);
        case 3: return bsplineValuesOf<3>(t, x, l, out);
        case 4: return bsplineValuesOf<4>(t, x, l, out);
        default: return bsplineValuesOf<5>(t, x, l, out);
    }
}

std::size_t findInterval(const std::vector<double>& t, int k, double x) {
    const std::size_t first = static_cast<std::size_t>(k);
    const std::size_t last = t.size() - static_cast<std::size_t>(k) - 2;
    std::size_t lo = first;
    std::size_t hi = last;
    if (!(x >= t[lo + 1])) return lo;
    if (x >= t[hi]) return hi;
    // t[lo + 1] <= x < t[hi]: bisect for the last knot at or below x.
    while (hi - lo > 1) {
        std::size_t mid = lo + (hi - lo) / 2;
        if (x >= t[mid]) {
            lo = mid;
        } else {
            hi = mid;
        }
    }
    return lo;
}

}  // namespace brovik::fitpack
