// SPDX-License-Identifier: GPL-3.0-or-later
// The duty point of a blade-angle fan: between the two neighbouring lines
// whose pressures at the duty flow bracket the duty pressure.
#include <algorithm>
#include <cmath>

#include "model/NumberText.h"
#include "selection/SelectionSteps.h"

namespace brovik::selection {

namespace {

std::string whyNotReached(const std::vector<std::optional<Point>>& at, const DutyPoint& duty) {
    const auto p = static_cast<std::size_t>(duty.pressureProperty());
    bool any = false, above = true, below = true;
    for (const auto& point : at) {
        if (!point) continue;
        any = true;
        if ((*point)[p] >= duty.pressure) above = false;
        if ((*point)[p] <= duty.pressure) below = false;
    }
    if (!any) return "No blade angle of the fan reaches the flow " + formatShortest(duty.flow) + ".";
    if (above) return "The duty point lies above the highest blade angle at this flow.";
    if (below) return "The duty point lies below the lowest blade angle at this flow.";
    return "The blade angles around the duty point do not both reach this flow.";
}

}  // namespace

void selectBladeAngle(const Lines& lines, const Map& record, const DutyPoint& duty, Candidate& out) {
    const DerivedColumns derive(FanSettings::fromRecord(record));
    selectBladeAngle(lines, derive, atFlow(lines, duty.flow, duty.pressureProperty()), duty, out);
}

void selectBladeAngle(const Lines& lines, const DerivedColumns& derive, const std::vector<std::optional<Point>>& at,
                      const DutyPoint& duty, Candidate& out) {
    const int kindColumn = duty.pressureProperty();
    const auto p = static_cast<std::size_t>(kindColumn);

    const std::vector<std::size_t> order = lines.ascending();
    auto take = [&](std::size_t lower, std::size_t upper, double w) {
        out.reached = true;
        out.lowerLine = lower;
        out.upperLine = upper;
        out.weight = w;
        out.value = lerp((*lines.values)[lower], (*lines.values)[upper], w);
        out.properties = lerpPoint(*at[lower], *at[upper], w);
        out.properties[VolumeFlow] = duty.flow;
        out.properties[p] = duty.pressure;
        derive(out.properties.data(), 1);
    };
    if (order.size() == 1 && at[order[0]] && (*at[order[0]])[p] == duty.pressure) {
        take(order[0], order[0], 0.0);
        return;
    }
    for (std::size_t k = 0; k + 1 < order.size(); ++k) {
        const std::size_t a = order[k], b = order[k + 1];
        if (!at[a] || !at[b]) continue;
        const double pa = (*at[a])[p], pb = (*at[b])[p];
        if (duty.pressure < std::min(pa, pb) || duty.pressure > std::max(pa, pb)) continue;
        take(a, b, pa == pb ? 0.0 : (duty.pressure - pa) / (pb - pa));
        return;
    }
    out.reason = whyNotReached(at, duty);
}

}  // namespace brovik::selection
