// SPDX-License-Identifier: GPL-3.0-or-later
#include "plotting/FaithfulCurve.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "curves/SmoothingSpline.h"
#include "curves/fitpack/CurveFit.h"

namespace brovik {

namespace {

double fwd(double v, bool log) { return log ? (v > 0 ? std::log10(v) : std::numeric_limits<double>::quiet_NaN()) : v; }
double back(double v, bool log) { return log ? std::pow(10.0, v) : v; }

double toFraction(double v, const AxisRange& r) {
    const double a = fwd(r.lower, r.log), b = fwd(r.upper, r.log);
    return (fwd(v, r.log) - a) / (b - a);
}

double fromFraction(double f, const AxisRange& r) {
    const double a = fwd(r.lower, r.log), b = fwd(r.upper, r.log);
    return back(a + f * (b - a), r.log);
}

// Squared distance from (px, py) to the segment from (ax, ay) to (bx, by).
double segmentDistance2(double px, double py, double ax, double ay, double bx, double by) {
    const double ex = bx - ax, ey = by - ay;
    const double len2 = ex * ex + ey * ey;
    double t = len2 > 0 ? ((px - ax) * ex + (py - ay) * ey) / len2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    const double dx = px - (ax + t * ex), dy = py - (ay + t * ey);
    return dx * dx + dy * dy;
}

double distance(double ax, double ay, double bx, double by) {
    return std::sqrt((ax - bx) * (ax - bx) + (ay - by) * (ay - by));
}

// Points in fractions of the axes.
struct Fractions {
    std::vector<double> u, v;
    std::size_t size() const { return u.size(); }
};

// Distance from point (px, py) to the segments first..last-1 of the polyline.
double distanceTo(double px, double py, const Fractions& f, std::size_t first, std::size_t last) {
    if (f.size() == 1) return distance(px, py, f.u[0], f.v[0]);
    double best = std::numeric_limits<double>::infinity();
    for (std::size_t s = first; s < last && s + 1 < f.size(); ++s)
        best = std::min(best, segmentDistance2(px, py, f.u[s], f.v[s], f.u[s + 1], f.v[s + 1]));
    return std::sqrt(best);
}

// Whether every point of `from` lies within `limit` of the polyline `to`.
// The points carry parameters along their lines (ascending, 0 to 1). The
// point of `to` at the same parameter is on `to`, so when it is near enough
// the point is; only a point that is not is checked against the whole line.
bool within(const Fractions& from, const std::vector<double>& fromParam, const Fractions& to,
            const std::vector<double>& toParam, double limit) {
    const double limit2 = limit * limit;
    std::size_t seg = 0;
    for (std::size_t i = 0; i < from.size(); ++i) {
        const double t = fromParam[i];
        while (seg + 2 < toParam.size() && toParam[seg + 1] < t) ++seg;
        if (to.size() >= 2) {
            const double len = toParam[seg + 1] - toParam[seg];
            const double f = len > 0 ? std::clamp((t - toParam[seg]) / len, 0.0, 1.0) : 0.0;
            const double x = to.u[seg] + f * (to.u[seg + 1] - to.u[seg]);
            const double y = to.v[seg] + f * (to.v[seg + 1] - to.v[seg]);
            const double dx = from.u[i] - x, dy = from.v[i] - y;
            if (dx * dx + dy * dy <= limit2) continue;
        }
        if (distanceTo(from.u[i], from.v[i], to, 0, to.size()) > limit) return false;
    }
    return true;
}

}  // namespace

double PlotProportions::u(double vx) const { return toFraction(vx, x); }
double PlotProportions::v(double vy) const { return toFraction(vy, y); }
double PlotProportions::dataX(double f) const { return fromFraction(f, x); }
double PlotProportions::dataY(double f) const { return fromFraction(f, y); }

double proportionalDistance(const Polyline& a, const Polyline& b, const PlotProportions& axes) {
    auto fractions = [&](const Polyline& p) {
        Fractions f;
        for (std::size_t i = 0; i < std::min(p.x.size(), p.y.size()); ++i) {
            f.u.push_back(axes.u(p.x[i]));
            f.v.push_back(axes.v(p.y[i]));
        }
        return f;
    };
    const Fractions fa = fractions(a), fb = fractions(b);
    if (fa.size() == 0 || fb.size() == 0) return fa.size() == fb.size() ? 0.0 : std::numeric_limits<double>::infinity();
    double worst = 0;
    for (std::size_t i = 0; i < fa.size(); ++i) worst = std::max(worst, distanceTo(fa.u[i], fa.v[i], fb, 0, fb.size()));
    for (std::size_t i = 0; i < fb.size(); ++i) worst = std::max(worst, distanceTo(fb.u[i], fb.v[i], fa, 0, fa.size()));
    return worst;
}

bool coveredBy(const std::vector<Polyline>& lines, const std::vector<Polyline>& by, const PlotProportions& axes,
               double limit) {
    std::vector<Fractions> targets;
    for (const Polyline& p : by) {
        Fractions f;
        for (std::size_t i = 0; i < std::min(p.x.size(), p.y.size()); ++i) {
            f.u.push_back(axes.u(p.x[i]));
            f.v.push_back(axes.v(p.y[i]));
        }
        if (f.size() > 0) targets.push_back(std::move(f));
    }
    // Neighbouring points are near neighbouring segments: each point first
    // looks around where the point before it was found.
    constexpr std::size_t reach = 4;
    std::size_t lastTarget = 0, lastSegment = 0;
    for (const Polyline& p : lines)
        for (std::size_t i = 0; i < std::min(p.x.size(), p.y.size()); ++i) {
            const double a = axes.u(p.x[i]), b = axes.v(p.y[i]);
            if (!targets.empty()) {
                const Fractions& f = targets[lastTarget];
                const std::size_t first = lastSegment > reach ? lastSegment - reach : 0;
                if (distanceTo(a, b, f, first, lastSegment + reach) <= limit) continue;
            }
            bool near = false;
            for (std::size_t t = 0; t < targets.size() && !near; ++t) {
                const Fractions& f = targets[t];
                for (std::size_t s = 0; s + 1 < std::max<std::size_t>(f.size(), 2) && !near; ++s)
                    if (distanceTo(a, b, f, s, s + 1) <= limit) {
                        near = true;
                        lastTarget = t;
                        lastSegment = s;
                    }
            }
            if (!near) return false;
        }
    return true;
}

Polyline smoothFaithfully(const Polyline& line, bool closed, const FaithfulSmoothing& how,
                          const PlotProportions& axes, const std::function<bool(const Polyline&)>& accept) {
    const int degree = splineDegree(how.kind);
    if (!std::isfinite(how.tolerance)) throw SplineError("The smoothness is not a number.");
    // Straight pieces without smoothing: the line as it is.
    if (degree == 1 && how.tolerance == 0) return line;
    const std::size_t n = std::min(line.x.size(), line.y.size());

    // The line in fractions of the axes, without repeated points.
    Fractions pts;
    for (std::size_t i = 0; i < n; ++i) {
        const double a = axes.u(line.x[i]), b = axes.v(line.y[i]);
        if (!std::isfinite(a) || !std::isfinite(b)) return line;  // not all of it can be shown: kept as it is
        if (pts.size() > 0 && distance(a, b, pts.u.back(), pts.v.back()) < 1e-12) continue;
        pts.u.push_back(a);
        pts.v.push_back(b);
    }
    if (closed && pts.size() > 1 && (pts.u.back() != pts.u.front() || pts.v.back() != pts.v.front())) {
        pts.u.push_back(pts.u.front());
        pts.v.push_back(pts.v.front());
    }
    const std::size_t m = pts.size();
    if (m < (closed ? 5u : 4u) || how.points < 2) return line;

    // The parameter of every point of the line: its chord length, as the fit takes it.
    std::vector<double> lineParam(m, 0.0);
    for (std::size_t i = 1; i < m; ++i)
        lineParam[i] = lineParam[i - 1] + distance(pts.u[i], pts.v[i], pts.u[i - 1], pts.v[i - 1]);
    if (!(lineParam.back() > 0)) return line;
    for (double& t : lineParam) t /= lineParam[m - 1];

    const auto count = static_cast<std::size_t>(how.points);
    std::vector<double> curveParam(count);
    for (std::size_t j = 0; j < count; ++j) curveParam[j] = static_cast<double>(j) / static_cast<double>(count - 1);

    // The asked smoothing first, then weaker ones, then the straight pieces
    // between the points.
    std::vector<std::pair<int, double>> tries;
    const double perPoint = 0.001 * std::fabs(how.tolerance);
    const double s0 = perPoint * perPoint * static_cast<double>(m - 1);
    if (s0 > 0)
        for (double f : {1.0, 0.25, 1.0 / 16, 1.0 / 64}) tries.emplace_back(degree, s0 * f);
    tries.emplace_back(degree, 0.0);
    if (degree != 1) tries.emplace_back(1, 0.0);

    const std::vector<std::vector<double>> coords{pts.u, pts.v};
    for (const auto& [k, s] : tries) {
        int nest = static_cast<int>(m) + 2 * k;
        if (!closed && s == 0.0) nest = static_cast<int>(m) + k + 1;
        nest = std::max(nest, 2 * k + 3);
        fitpack::CurveFit fit;
        try {
            fit = closed ? fitpack::fitClosedCurve(coords, k, s, nest) : fitpack::fitOpenCurve(coords, k, s, nest);
        } catch (const fitpack::FitInputError&) {
            break;
        }
        std::vector<std::vector<double>> curve = fitpack::evaluateCurve(fit.spline, curveParam);
        Fractions c{std::move(curve[0]), std::move(curve[1])};
        if (closed) {
            c.u.back() = c.u.front();
            c.v.back() = c.v.front();
        }
        if (!within(c, curveParam, pts, lineParam, how.limit) || !within(pts, lineParam, c, curveParam, how.limit))
            continue;
        Polyline out;
        out.x.resize(count);
        out.y.resize(count);
        for (std::size_t j = 0; j < count; ++j) {
            out.x[j] = axes.dataX(c.u[j]);
            out.y[j] = axes.dataY(c.v[j]);
        }
        if (closed) {
            out.x.back() = out.x.front();
            out.y.back() = out.y.front();
        }
        if (accept && !accept(out)) continue;
        return out;
    }
    return line;
}

}  // namespace brovik
