// SPDX-License-Identifier: GPL-3.0-or-later
#include "curves/BorderPath.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace brovik {
namespace {

double spanOf(const NumArray& data, std::size_t prop) {
    const std::size_t points = data.dim(0);
    const std::size_t lines = data.dim(2);
    double lo = std::numeric_limits<double>::infinity();
    double hi = -std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < points; ++i) {
        for (std::size_t l = 0; l < lines; ++l) {
            const double v = data(i, prop, l);
            if (std::isnan(v)) return v;
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    }
    return std::fabs(hi - lo);
}

// The grid point nearest to (X, Y) in coordinates scaled by the spans; ties
// and incomparable (NaN) distances keep the earlier point, point index first.
GridPoint nearest(const NumArray& data, std::size_t a, std::size_t b, double sx, double sy, double X, double Y) {
    GridPoint best;
    double bestDist = std::numeric_limits<double>::quiet_NaN();
    for (std::size_t i = 0; i < data.dim(0); ++i) {
        for (std::size_t l = 0; l < data.dim(2); ++l) {
            const double dx = (data(i, a, l) - X) / sx;
            const double dy = (data(i, b, l) - Y) / sy;
            const double d = std::sqrt(dx * dx + dy * dy);
            if (std::isnan(d)) continue;
            if (std::isnan(bestDist) || d < bestDist) {
                bestDist = d;
                best = GridPoint{i, l};
            }
        }
    }
    return best;
}

}  // namespace

BorderPath closeContourAlongBorder(const NumArray& data, const CurveRecord& curve, std::size_t xprop,
                                   std::size_t yprop) {
    BorderPath path;
    if (data.rank() != 3 || data.dim(0) < 2 || data.dim(2) < 1 || xprop >= data.dim(1) || yprop >= data.dim(1) ||
        curve.x.empty() || curve.y.size() != curve.x.size())
        return path;
    const std::size_t P = data.dim(0);
    const std::size_t a = xprop;
    const std::size_t b = yprop;
    const double sx = spanOf(data, a);
    const double sy = spanOf(data, b);

    const double x0 = curve.x.front(), y0 = curve.y.front();
    const double x1 = curve.x.back(), y1 = curve.y.back();
    // A closed fit ends where it starts only up to rounding.
    const bool meets = std::fabs(x1 - x0) <= 1e-9 * sx && std::fabs(y1 - y0) <= 1e-9 * sy;
    if (curve.closed || x0 == x1 || meets) return path;

    path.first = nearest(data, a, b, sx, sy, x0, y0);
    path.last = nearest(data, a, b, sx, sy, x1, y1);
    const std::size_t iF = path.first.point, lF = path.first.line;
    const std::size_t iE = path.last.point, lE = path.last.line;

    auto visit = [&](std::size_t i, std::size_t l) {
        path.x.push_back(data(i, a, l));
        path.y.push_back(data(i, b, l));
    };
    // Whether a line's y falls along it, judged by its first two points.
    auto falling = [&](std::size_t l) { return data(0, b, l) > data(1, b, l); };

    // Up the end line to its high-y end r.
    std::size_t r;
    if (falling(lE)) {
        for (std::size_t i = iE + 1; i-- > 0;) visit(i, lE);
        r = 0;
    } else {
        for (std::size_t i = iE; i < P; ++i) visit(i, lE);
        r = P - 1;
    }
    // Along the border row to the start line.
    if (lF > lE) {
        for (std::size_t l = lE + 1; l <= lF; ++l) visit(r, l);
    } else {
        for (std::size_t l = lE; l-- > lF;) visit(r, l);
    }
    // Down the start line to just short of the start.
    if (falling(lF)) {
        for (std::size_t i = r; i < iF; ++i) visit(i, lF);
    } else {
        for (std::size_t i = r; i > iF; --i) visit(i, lF);
    }
    return path;
}

}  // namespace brovik
