// SPDX-License-Identifier: GPL-3.0-or-later
// Whether a selected point lies within the fan's measured lines, as opposed
// to the parts of the processed fan made by extrapolation along the flow or
// by the fan laws beyond the measured speeds.
#include <algorithm>
#include <cmath>
#include <limits>

#include "model/NumberText.h"
#include "model/TreeKeys.h"
#include "selection/SelectionSteps.h"

namespace brovik::selection {

namespace {

struct MeasuredLine {
    double value;
    const NumArray* data;  // points x 9
};

const Map* inputFanOf(const Value& root, const Map& record) {
    const Value* raw = record.find("rawData");
    if (!raw || !raw->isList() || raw->asList().size() != 2) return nullptr;
    const List& keys = raw->asList();
    if (!keys[0].isText() || !keys[1].isText()) return nullptr;
    const Value* input = root.get(kInputData);
    const Value* family = input ? input->get(keys[0].asText()) : nullptr;
    const Value* fan = family ? family->get(keys[1].asText()) : nullptr;
    return fan && fan->isMap() ? &fan->asMap() : nullptr;
}

// The measured lines in ascending value; their flow spans are filled in
// only when asked for (flowSpan), since only two of them are needed.
std::vector<MeasuredLine> measuredLines(const Map& fan) {
    std::vector<MeasuredLine> out;
    for (const MapEntry& e : fan) {
        if (isFieldKey(e.key) || !e.value.isMap()) continue;
        const auto value = parseDouble(e.key);
        const Value* data = e.value.get("data");
        if (!value || !std::isfinite(*value) || !data || !data->isArray()) continue;
        const NumArray& d = data->asArray();
        if (d.rank() != 2 || d.dim(1) != static_cast<std::size_t>(kPropertyCount)) continue;
        bool anyFlow = false;  // a line without flows measures nothing
        for (std::size_t i = 0; i < d.dim(0) && !anyFlow; ++i) anyFlow = std::isfinite(d(i, VolumeFlow));
        if (anyFlow) out.push_back({*value, &d});
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const MeasuredLine& a, const MeasuredLine& b) { return a.value < b.value; });
    return out;
}

// The least and greatest finite flow of a measured line (lo > hi when it has none).
std::pair<double, double> flowSpan(const MeasuredLine& m) {
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (std::size_t i = 0; i < m.data->dim(0); ++i) {
        const double q = (*m.data)(i, VolumeFlow);
        if (!std::isfinite(q)) continue;
        lo = std::min(lo, q);
        hi = std::max(hi, q);
    }
    return {lo, hi};
}

bool withinInputAngles(const Map& record, double value) {
    const Value* angles = record.find(kInputAngles);
    if (!angles) return false;
    std::vector<double> values;
    if (angles->isList()) {
        for (const Value& v : angles->asList())
            if (v.isNumber()) values.push_back(v.toDouble());
    } else if (angles->isArray()) {
        values = angles->asArray().data();
    }
    std::erase_if(values, [](double v) { return !std::isfinite(v); });
    if (values.empty()) return false;
    const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
    return value >= *lo && value <= *hi;
}

}  // namespace

bool withinMeasured(const Value& root, const Map& record, FanKind kind, double value, double flow) {
    const Map* fan = inputFanOf(root, record);
    if (!fan) return withinInputAngles(record, value);
    const std::vector<MeasuredLine> lines = measuredLines(*fan);
    // Speed fans: a measured line's flows at the selected speed.
    auto span = [&](const MeasuredLine& m) {
        const double f = kind == FanKind::Speed ? value / m.value : 1.0;
        const auto [lo, hi] = flowSpan(m);
        return std::pair{lo * f, hi * f};
    };
    auto inside = [&](const MeasuredLine& a, const MeasuredLine& b) {
        const double w = a.value == b.value ? 0.0 : (value - a.value) / (b.value - a.value);
        const auto [loA, hiA] = span(a);
        const auto [loB, hiB] = span(b);
        return flow >= lerp(loA, loB, w) && flow <= lerp(hiA, hiB, w);
    };
    if (lines.size() == 1) return value == lines[0].value && inside(lines[0], lines[0]);
    for (std::size_t j = 0; j + 1 < lines.size(); ++j)
        if (value >= lines[j].value && value <= lines[j + 1].value) return inside(lines[j], lines[j + 1]);
    return false;
}

}  // namespace brovik::selection
