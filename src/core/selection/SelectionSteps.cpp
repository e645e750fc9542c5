// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/TreeKeys.h"
#include "selection/SelectionSteps.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace brovik::selection {

Point lerpPoint(const Point& a, const Point& b, double w) {
    Point out;
    for (std::size_t p = 0; p < out.size(); ++p) out[p] = lerp(a[p], b[p], w);
    return out;
}

void deriveAt(Point& point, const FanSettings& settings) {
    // A point is a 9 x 1 block: one value per property.
    const DerivedColumns derive(settings);
    derive(point.data(), 1);
}

Point Lines::point(std::size_t i, std::size_t line) const {
    Point out;
    for (std::size_t p = 0; p < out.size(); ++p) out[p] = (*data)(i, p, line);
    return out;
}

std::vector<std::size_t> Lines::ascending() const {
    std::vector<std::size_t> order;
    for (std::size_t l = 0; l < count(); ++l)
        if (!std::isnan((*values)[l])) order.push_back(l);
    std::stable_sort(order.begin(), order.end(),
                     [this](std::size_t a, std::size_t b) { return (*values)[a] < (*values)[b]; });
    return order;
}

std::optional<Lines> linesOf(const Map& record) {
    const Value* data = record.find("data");
    const Value* angles = record.find(kInterpolationAngles);
    if (!data || !data->isArray() || !angles || !angles->isArray()) return std::nullopt;
    const NumArray& d = data->asArray();
    const NumArray& a = angles->asArray();
    if (d.rank() != 3 || d.dim(1) != static_cast<std::size_t>(kPropertyCount) || d.dim(2) != a.size() ||
        d.dim(0) == 0 || d.dim(2) == 0)
        return std::nullopt;
    return Lines{&d, &a.data()};
}

std::vector<std::optional<Point>> atFlow(const Lines& lines, double Q, int pressureProperty) {
    const std::size_t n = lines.points(), count = lines.count();
    std::vector<std::optional<Point>> out(count);
    if (n == 1) {
        for (std::size_t l = 0; l < count; ++l)
            if (lines.at(0, VolumeFlow, l) == Q) out[l] = lines.point(0, l);
    }
    // Point by point across all lines: the flows of one point are contiguous
    // for all lines, so the search reads the array in its memory order.
    std::vector<std::size_t> segment(count, n);
    std::size_t pending = count;
    const double* flows = lines.data->data().data();
    const std::size_t stride = static_cast<std::size_t>(kPropertyCount) * count;
    for (std::size_t i = 0; pending > 0 && n > 1 && i + 1 < n; ++i) {
        const double* q0 = flows + i * stride;
        const double* q1 = q0 + stride;
        std::size_t found = 0;
        for (std::size_t l = 0; l < count; ++l) {
            // Without branches, so that the loop runs as vector code; a - a
            // is 0 only for finite values.
            const double a = q0[l], b = q1[l];
            const bool finite = (a - a == 0.0) & (b - b == 0.0);
            const bool bracket = ((a <= Q) & (Q <= b)) | ((b <= Q) & (Q <= a));
            const bool take = (segment[l] == n) & finite & bracket;
            segment[l] = take ? i : segment[l];
            found += take;
        }
        pending -= found;
    }
    for (std::size_t l = 0; l < count; ++l) {
        const std::size_t i = segment[l];
        if (i == n) continue;
        const double q0 = lines.at(i, VolumeFlow, l), q1 = lines.at(i + 1, VolumeFlow, l);
        const double t = q1 == q0 ? 0.0 : (Q - q0) / (q1 - q0);
        out[l] = lerpPoint(lines.point(i, l), lines.point(i + 1, l), t);
    }
    for (auto& point : out)
        if (point && std::isnan((*point)[static_cast<std::size_t>(pressureProperty)])) point.reset();
    return out;
}

}  // namespace brovik::selection
