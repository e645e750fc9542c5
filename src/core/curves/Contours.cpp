// SPDX-License-Identifier: GPL-3.0-or-later
#include "curves/Contours.h"

#include <cmath>
#include <limits>
#include <optional>

#include "model/NumberText.h"

namespace brovik {
namespace {

// max - min of the values; NaN when one of them is NaN.
double spanOf(const std::vector<double>& v) {
    double lo = v.front(), hi = v.front();
    for (double e : v) {
        if (std::isnan(e)) return e;
        lo = std::min(lo, e);
        hi = std::max(hi, e);
    }
    return std::fabs(hi - lo);
}

}  // namespace

double readPrecision(std::string_view text) {
    std::optional<double> v = parseDouble(text);
    if (!v) throw ContourError("The precision \"" + std::string(text) + "\" is not a number.");
    return *v;
}

std::vector<std::size_t> cleanPoints(const std::vector<std::size_t>& indices, const std::vector<double>& distance) {
    std::vector<std::size_t> kept;
    std::size_t r = 0;
    while (r < indices.size()) {
        std::size_t best = indices[r];
        std::size_t e = r + 1;
        for (; e < indices.size() && indices[e] - indices[e - 1] <= 1; ++e) {
            if (distance[indices[e]] < distance[best]) best = indices[e];
        }
        kept.push_back(best);
        r = e;
    }
    return kept;
}

ContourPoints sortPoints(const std::vector<double>& x, const std::vector<double>& y, double sensitiviy,
                         std::string_view connect) {
    ContourPoints out;
    const std::size_t n = std::min(x.size(), y.size());
    if (n == 0) return out;
    const double nx = spanOf(x);
    const double ny = spanOf(y);
    std::vector<double> px(n), py(n);
    for (std::size_t i = 0; i < n; ++i) {
        px[i] = x[i] / nx;
        py[i] = y[i] / ny;
    }

    // Start at the smallest x; a NaN x never counts as smaller.
    std::size_t start = 0;
    for (std::size_t i = 1; i < n; ++i) {
        if (x[i] < x[start] || (std::isnan(x[start]) && !std::isnan(x[i]))) start = i;
    }

    std::vector<std::size_t> chain{start};
    std::vector<double> step{0.0};
    std::vector<bool> used(n, false);
    used[start] = true;
    std::size_t current = start;
    for (std::size_t taken = 1; taken < n; ++taken) {
        // The nearest remaining point; when no distance compares (NaN), the
        // first remaining point in input order.
        std::size_t next = n;
        double best = std::numeric_limits<double>::quiet_NaN();
        std::size_t firstLeft = n;
        for (std::size_t i = 0; i < n; ++i) {
            if (used[i]) continue;
            if (firstLeft == n) firstLeft = i;
            const double dx = px[i] - px[current];
            const double dy = py[i] - py[current];
            const double d = std::sqrt(dx * dx + dy * dy);
            if (!std::isnan(d) && (next == n || d < best)) {
                next = i;
                best = d;
            }
        }
        if (next == n) next = firstLeft;
        const double dx = px[next] - px[current];
        const double dy = py[next] - py[current];
        step.push_back(std::sqrt(dx * dx + dy * dy));
        used[next] = true;
        chain.push_back(next);
        current = next;
    }

    double sum = 0.0;
    for (double d : step) sum += d;
    const double limit = sensitiviy * (sum / static_cast<double>(n));

    for (std::size_t k = 1; k < n; ++k) {
        if (step[k] - step[k - 1] > limit) out.split.push_back(static_cast<long long>(k));
    }
    const double ex = px[chain.back()] - px[chain.front()];
    const double ey = py[chain.back()] - py[chain.front()];
    const bool close = std::sqrt(ex * ex + ey * ey) < limit || connect == "Always";
    for (std::size_t i : chain) {
        out.x.push_back(x[i]);
        out.y.push_back(y[i]);
    }
    if (close) {
        out.x.push_back(x[chain.front()]);
        out.y.push_back(y[chain.front()]);
    }
    return out;
}

ContourPoints findContours(const NumArray& data, std::size_t quantity, std::size_t xprop, std::size_t yprop,
                           double contourValue, double th, std::string_view connect) {
    std::vector<double> xs, ys;
    if (data.rank() == 3 && quantity < data.dim(1) && xprop < data.dim(1) && yprop < data.dim(1)) {
        const std::size_t points = data.dim(0);
        std::vector<double> distance(points);
        std::vector<std::size_t> candidates;
        for (std::size_t l = 0; l < data.dim(2); ++l) {
            candidates.clear();
            for (std::size_t i = 0; i < points; ++i) {
                distance[i] = std::fabs(data(i, quantity, l) - contourValue);
                if (distance[i] < th) candidates.push_back(i);
            }
            if (candidates.size() >= 2) candidates = cleanPoints(candidates, distance);
            for (std::size_t i : candidates) {
                xs.push_back(data(i, xprop, l));
                ys.push_back(data(i, yprop, l));
            }
        }
    }
    const double sens = quantity < quantSens.size() ? quantSens[quantity] : 3.0;
    return sortPoints(xs, ys, sens, connect);
}

ContourPoints findContours(const NumArray& data, std::size_t quantity, std::size_t xprop, std::size_t yprop,
                           double contourValue, std::string_view th, std::string_view connect) {
    return findContours(data, quantity, xprop, yprop, contourValue, readPrecision(th), connect);
}

}  // namespace brovik
