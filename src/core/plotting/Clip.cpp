// SPDX-License-Identifier: GPL-3.0-or-later
#include "plotting/Clip.h"

#include <algorithm>
#include <cmath>

namespace brovik {
namespace {

// Cuts a polyline down to an axis rectangle, working in the coordinates an axis draws: log10 of
// the value where the axis is logarithmic, the plain value elsewhere. clipPolyline maps both ends
// of a segment forward, gets the visible stretch from clipSegment as a parameter interval, and
// maps cut ends back to data values. The flag open passes from one segment to the next and decides
// whether a segment extends the last piece or starts a new one.
bool usable(double v, bool log) { return std::isfinite(v) && (!log || v > 0); }
double fwd(double v, bool log) { return log ? std::log10(v) : v; }
double back(double v, bool log) { return log ? std::pow(10.0, v) : v; }

// Liang-Barsky: the parameter interval [t0, t1] of p + t * d inside the box.
bool clipSegment(double x0, double y0, double x1, double y1, double xmin, double xmax, double ymin, double ymax,
                 double& t0, double& t1) {
    const double dx = x1 - x0, dy = y1 - y0;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x0 - xmin, xmax - x0, y0 - ymin, ymax - y0};
    t0 = 0;
    t1 = 1;
    for (int i = 0; i < 4; ++i) {
        // A segment parallel to this border would divide by zero; it is either wholly outside,
        // when q is negative, or not limited by this border.
        if (p[i] == 0) {
            if (q[i] < 0) return false;
            continue;
        }
        const double r = q[i] / p[i];
        // Negative p enters across the border and raises t0, positive p leaves and lowers t1. From
        // x = -5 to 15 in a box 0..10, r is 5/20 = 0.25, then 15/20 = 0.75.
        if (p[i] < 0) t0 = std::max(t0, r);
        else t1 = std::min(t1, r);
        if (t0 > t1) return false;
    }
    return true;
}

}  // namespace

bool AxisRange::contains(double v) const {
    return usable(v, log) && v >= std::min(lower, upper) && v <= std::max(lower, upper);
}

std::vector<Polyline> clipPolyline(const std::vector<double>& x, const std::vector<double>& y, const AxisRange& xr,
                                   const AxisRange& yr) {
    std::vector<Polyline> out;
    const std::size_t n = std::min(x.size(), y.size());
    if (n < 2) return out;
    // Written as a negated test so that not-a-number limits are refused along with zero and
    // negative ones, which have no finite logarithm.
    if (xr.log && !(xr.lower > 0 && xr.upper > 0)) return out;
    if (yr.log && !(yr.lower > 0 && yr.upper > 0)) return out;
    const double xa = fwd(xr.lower, xr.log), xb = fwd(xr.upper, xr.log);
    const double ya = fwd(yr.lower, yr.log), yb = fwd(yr.upper, yr.log);
    // Limits may come reversed, for an axis that runs downwards; clipSegment needs them in order.
    const double xmin = std::min(xa, xb), xmax = std::max(xa, xb);
    const double ymin = std::min(ya, yb), ymax = std::max(ya, yb);

    bool open = false;  // the last piece ends at the previous point, unclipped
    for (std::size_t k = 0; k + 1 < n; ++k) {
        if (!usable(x[k], xr.log) || !usable(y[k], yr.log) || !usable(x[k + 1], xr.log) ||
            !usable(y[k + 1], yr.log)) {
            open = false;
            continue;
        }
        const double x0 = fwd(x[k], xr.log), y0 = fwd(y[k], yr.log);
        const double x1 = fwd(x[k + 1], xr.log), y1 = fwd(y[k + 1], yr.log);
        double t0, t1;
        if (!clipSegment(x0, y0, x1, y1, xmin, xmax, ymin, ymax, t0, t1)) {
            open = false;
            continue;
        }
        // Unclipped ends keep their exact input values.
        auto at = [&](double t, std::size_t keep, double a, double b, const AxisRange& r, const std::vector<double>& v) {
            // Comparing exactly is sound here: t0 starts as 0 and t1 as 1, and they change only
            // when a border cuts the segment.
            if (t == 0) return v[keep];
            if (t == 1) return v[keep + 1];
            return back(a + t * (b - a), r.log);
        };
        const double sx = at(t0, k, x0, x1, xr, x), sy = at(t0, k, y0, y1, yr, y);
        const double ex = at(t1, k, x0, x1, xr, x), ey = at(t1, k, y0, y1, yr, y);
        // When the previous piece ended at this very point, its last entry already is the start,
        // so only the end is added.
        if (!(open && t0 == 0)) {
            out.push_back({{sx}, {sy}});
        }
        out.back().x.push_back(ex);
        out.back().y.push_back(ey);
        open = t1 == 1;
    }
    return out;
}

}  // namespace brovik
