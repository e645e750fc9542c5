// SPDX-License-Identifier: GPL-3.0-or-later
// The duty point of a speed fan: the system curve through the duty point
// meets every line; the line that meets it nearest the duty flow is carried
// by the fan laws to the speed that puts the meeting point on the duty point.
#include <algorithm>
#include <cmath>
#include <limits>

#include "interpolation/DerivedColumns.h"
#include "interpolation/ScaledFan.h"
#include "model/NumberText.h"
#include "selection/SelectionSteps.h"

namespace brovik::selection {

namespace {

using Meeting = SystemCurveMeeting;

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

// The meetings of one line's segments first to last (the segments
// [first, last)), kept when at a greater flow than the one found so far.
void meetSegments(const Lines& lines, std::size_t l, double a, int pressureProperty, std::size_t first,
                  std::size_t last, std::optional<Meeting>& best) {
    for (std::size_t i = first; i < last; ++i) {
        const double q0 = lines.at(i, VolumeFlow, l), q1 = lines.at(i + 1, VolumeFlow, l);
        const double p0 = lines.at(i, pressureProperty, l), p1 = lines.at(i + 1, pressureProperty, l);
        if (!std::isfinite(q0) || !std::isfinite(q1) || !std::isfinite(p0) || !std::isfinite(p1)) continue;
        const double dq = q1 - q0, dp = p1 - p0;
        for (double t : rootsInSegment(a * dq * dq, 2.0 * a * q0 * dq - dp, a * q0 * q0 - p0)) {
            const double flow = lerp(q0, q1, t);
            if (!best || flow > best->flow) best = Meeting{i, t, flow};
        }
    }
}

}  // namespace

SystemCurveIndex::SystemCurveIndex(const Lines& lines, int pressureProperty)
    : lines_(&lines), pressure_(pressureProperty) {
    const std::size_t n = lines.points(), count = lines.count();
    falling_.assign(count, 0);
    ratio_.assign(count * n, 0.0);
    for (std::size_t l = 0; l < count; ++l) {
        // Flow rising from zero or more, pressure falling and never below
        // zero: then p / Q^2 never rises, along the line or on any segment.
        bool falling = n >= 2;
        for (std::size_t i = 0; i < n && falling; ++i) {
            const double q = lines.at(i, VolumeFlow, l), p = lines.at(i, pressureProperty, l);
            if (!std::isfinite(q) || !std::isfinite(p) || q < 0 || p < 0 || (q == 0 && p == 0)) falling = false;
            if (i > 0 && falling)
                falling = q > lines.at(i - 1, VolumeFlow, l) && p <= lines.at(i - 1, pressureProperty, l);
            if (falling) ratio_[l * n + i] = q == 0 ? HUGE_VAL : p / (q * q);
        }
        falling_[l] = falling;
    }
}

void SystemCurveIndex::meet(double a, std::vector<std::optional<Meeting>>& out,
                            std::vector<std::size_t>* hints) const {
    const Lines& lines = *lines_;
    const std::size_t n = lines.points(), count = lines.count();
    out.assign(count, std::nullopt);
    for (std::size_t l = 0; l < count; ++l) {
        if (!falling_[l]) {
            meetSegments(lines, l, a, pressure_, 0, n - 1, out[l]);
            continue;
        }
        // The first point whose ratio lies below a: the meeting lies on the
        // segment that ends there. Where a lies within rounding of a point's
        // ratio, the segments on both sides of that point are looked at, so
        // that a meeting rounding puts just across it is found as the full
        // search finds it; elsewhere a falling line has no other meeting.
        const double* r = ratio_.data() + l * n;
        // A hint (the answer for a nearby duty point) is taken where it is
        // the answer: the ratios are partitioned, so the place is unique.
        auto isBelow = [&](std::size_t b) { return b <= n && (b == 0 || r[b - 1] >= a) && (b == n || r[b] < a); };
        std::size_t below = hints && (*hints)[l] <= n ? (*hints)[l] : n + 1;
        if (!isBelow(below)) {
            if (below <= n && isBelow(below + 1))
                ++below;
            else if (below <= n && below > 0 && isBelow(below - 1))
                --below;
            else
                below = static_cast<std::size_t>(std::partition_point(r, r + n, [a](double v) { return v >= a; }) - r);
        }
        if (hints) (*hints)[l] = below;
        auto near = [a](double v) { return std::fabs(v - a) <= 1e-9 * std::max(std::fabs(a), std::fabs(v)); };
        // Segments [first, last): by default the one from below - 1 to below.
        std::size_t first = below == 0 ? 0 : below - 1, last = std::min(below, n - 1);
        while (first > 0 && near(r[first])) --first;
        while (last < n - 1 && near(r[last])) ++last;
        if (first < last) meetSegments(lines, l, a, pressure_, first, last, out[l]);
    }
}

void selectSpeed(const Lines& lines, const Map& record, const DutyPoint& duty, Candidate& out) {
    const DerivedColumns derive(FanSettings::fromRecord(record));
    selectSpeed(lines, derive, duty, out, nullptr, nullptr);
}

void selectSpeed(const Lines& lines, const DerivedColumns& derive, const DutyPoint& duty, Candidate& out,
                 const SystemCurveIndex* index, std::vector<std::size_t>* hints) {
    const int kindColumn = duty.pressureProperty();
    const double a = duty.pressure / (duty.flow * duty.flow);
    std::optional<std::size_t> chosen;
    Meeting meeting;
    std::vector<std::optional<Meeting>> meetings;
    if (index)
        index->meet(a, meetings, hints);
    else
        meetings = meetSystemCurve(lines, a, kindColumn);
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

    // The fan laws carry the meeting point to the speed, as scaledFan's
    // scaleRPM does; the duty point is met exactly and the derived values
    // follow from it.
    const double f = speed / lineSpeed;
    out.properties = met;
    scaleBySpeed(met.data(), 1, f, std::pow(f, 2.0), std::pow(f, 3.0), 50.0 * std::log10(f), out.properties.data(), 1);
    out.properties[VolumeFlow] = duty.flow;
    out.properties[static_cast<std::size_t>(kindColumn)] = duty.pressure;
    derive(out.properties.data(), 1);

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
