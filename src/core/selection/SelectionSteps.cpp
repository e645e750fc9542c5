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
    const Value* angles = record.find("Interpolation Angles");
    if (!data || !data->isArray() || !angles || !angles->isArray()) return std::nullopt;
    const NumArray& d = data->asArray();
    const NumArray& a = angles->asArray();
    if (d.rank() != 3 || d.dim(1) != static_cast<std::size_t>(kPropertyCount) || d.dim(2) != a.size() ||
        d.dim(0) == 0 || d.dim(2) == 0)
        return std::nullopt;
    return Lines{&d, &a.data()};
}

std::optional<Point> atFlow(const Lines& lines, std::size_t line, double Q, int pressureProperty) {
    const std::size_t n = lines.points();
    std::optional<Point> found;
    if (n == 1 && lines.at(0, VolumeFlow, line) == Q) found = lines.point(0, line);
    for (std::size_t i = 0; !found && i + 1 < n; ++i) {
        const double q0 = lines.at(i, VolumeFlow, line), q1 = lines.at(i + 1, VolumeFlow, line);
        if (!std::isfinite(q0) || !std::isfinite(q1)) continue;
        if (Q < std::min(q0, q1) || Q > std::max(q0, q1)) continue;
        const double t = q1 == q0 ? 0.0 : (Q - q0) / (q1 - q0);
        found = lerpPoint(lines.point(i, line), lines.point(i + 1, line), t);
    }
    if (found && std::isnan((*found)[static_cast<std::size_t>(pressureProperty)])) return std::nullopt;
    return found;
}

}  // namespace brovik::selection
