// The duty point of a speed fan: the system curve through the duty point
// meets every line; the line that meets it nearest the duty flow is carried
// by the fan laws to the speed that puts the meeting point on the duty point.
#include <algorithm>
#include <cmath>
#include <limits>

#include "interpolation/DerivedColumns.h"
#include "interpolation/scaledFan.h"
#include "model/NumberText.h"
#include "selection/SelectionSteps.h"

namespace brovik::selection {

namespace {

struct Meeting {
    std::size_t point = 0;  // the segment from point to point + 1
    double t = 0;           // position along the segment
    double flow = 0;
};

// Roots of A t^2 + B t + C in [0, 1], by the cancellation-free form, in the
// order q / A, C / q.
struct Roots {
    double t[2];
    int count = 0;
    void keep(double r) {
        if (r >= 0.0 && r <= 1.0) t[count++] = r;
    }
    const double* begin() const { return t; }
    const double* end() const { return t + count; }
};

Roots rootsInSegment(double A, double B, double C) {
    Roots roots;
    if (A == 0.0) {
        if (B != 0.0) roots.keep(-C / B);
        return roots;
    }
    const double disc = B * B - 4.0 * A * C;
    if (disc < 0.0) return roots;
    const double q = -0.5 * (B + std::copysign(std::sqrt(disc), B));
    roots.keep(q / A);
    if (q != 0.0) roots.keep(C / q);
    return roots;
}

// Where the system curve p = a Q^2 meets each line drawn straight between its
// points. A line met more than once (a stall dip) is taken at its greatest
// flow, on the stable side of the fan curve. Point by point across all lines,
// in the array's memory order.
std::vector<std::optional<Meeting>> meetSystemCurve(const Lines& lines, double a, int pressureProperty) {
    const std::size_t count = lines.count();
    std::vector<std::optional<Meeting>> best(count);
    const double* d = lines.data->data().data();
    const std::size_t stride = static_cast<std::size_t>(kPropertyCount) * count;
    const std::size_t pressureOffset = static_cast<std::size_t>(pressureProperty) * count;
    for (std::size_t i = 0; i + 1 < lines.points(); ++i) {
        const double* flow0 = d + i * stride;
        const double* flow1 = flow0 + stride;
        const double* pressure0 = flow0 + pressureOffset;
        const double* pressure1 = flow1 + pressureOffset;
        for (std::size_t l = 0; l < count; ++l) {
            const double q0 = flow0[l], q1 = flow1[l], p0 = pressure0[l], p1 = pressure1[l];
            if (!std::isfinite(q0) || !std::isfinite(q1) || !std::isfinite(p0) || !std::isfinite(p1)) continue;
            // a (q0 + t dq)^2 = p0 + t dp
            const double dq = q1 - q0, dp = p1 - p0;
            for (double t : rootsInSegment(a * dq * dq, 2.0 * a * q0 * dq - dp, a * q0 * q0 - p0)) {
                const double flow = lerp(q0, q1, t);
                if (!best[l] || flow > best[l]->flow) best[l] = Meeting{i, t, flow};
            }
        }
    }
    return best;
}

}  // namespace

void selectSpeed(const Lines& lines, const Map& record, const DutyPoint& duty, Candidate& out) {
    const int kindColumn = duty.pressureProperty();
    const double a = duty.pressure / (duty.flow * duty.flow);
    std::optional<std::size_t> chosen;
    Meeting meeting;
    const std::vector<std::optional<Meeting>> meetings = meetSystemCurve(lines, a, kindColumn);
    for (std::size_t l = 0; l < lines.count(); ++l) {
        const auto& m = meetings[l];
        if (!std::isfinite((*lines.values)[l]) || !m || !(m->flow > 0.0)) continue;
        if (!chosen || std::fabs(m->flow - duty.flow) < std::fabs(meeting.flow - duty.flow)) {
            chosen = l;
            meeting = *m;
        }
    }
    if (!chosen) {
        out.reason = "The system curve through the duty point meets no speed line of the fan.";
        return;
    }

    const double lineSpeed = (*lines.values)[*chosen];
    const double ratio = duty.flow / meeting.flow;
    const double speed = lineSpeed * ratio;
    const Point met = lerpPoint(lines.point(meeting.point, *chosen), lines.point(meeting.point + 1, *chosen), meeting.t);

    NumArray point({1, static_cast<std::size_t>(kPropertyCount)}, std::vector<double>(met.begin(), met.end()));
    const NumArray scaled = scaledFan(std::move(point), FanSettings::fromRecord(record)).scaleRPM(lineSpeed, {speed});
    for (std::size_t p = 0; p < out.properties.size(); ++p) out.properties[p] = scaled(0, p, 0);
    // The duty point is met exactly; the derived values follow from it.
    out.properties[VolumeFlow] = duty.flow;
    out.properties[static_cast<std::size_t>(kindColumn)] = duty.pressure;
    deriveAt(out.properties, FanSettings::fromRecord(record));

    out.reached = true;
    out.value = speed;
    out.lowerLine = out.upperLine = *chosen;
    out.speedRatio = ratio;

    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (double v : *lines.values) {
        if (!std::isfinite(v)) continue;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    if (speed < lo || speed > hi)
        out.reason = "The speed " + formatShortest(roundHalfEven(speed, 1)) + " RPM lies outside the fan's speeds " +
                     formatShortest(lo) + " to " + formatShortest(hi) + " RPM.";
}

}  // namespace brovik::selection
