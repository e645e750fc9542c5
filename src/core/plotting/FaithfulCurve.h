// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Smoothing that stays true to the line it smooths. A map's lines are
// smoothed in the plot's own proportions: each axis's range (a logarithmic
// axis in log10) counts as 1, so one "Smoothness" suits a map in CFM and
// in.w.g. as well as one in m3/s and Pa. The smoothing is bounded: the drawn
// curve keeps within `limit` (a fraction of the axes) of the line it was made
// from, in both directions, so it neither strays from the line nor cuts a
// part of it off. Where the asked smoothing would break that bound, less
// smoothing is used, down to the line itself. A closed line stays closed and
// an open one open, whatever its ends.

#include <functional>
#include <string>
#include <vector>

#include "plotting/Clip.h"

namespace brovik {

// The axes a map is drawn on, as the smoothing and the bound measure them.
struct PlotProportions {
    AxisRange x, y;
    // Data units to fractions of the axes; not-a-number where a log axis
    // cannot show the value.
    double u(double vx) const;
    double v(double vy) const;
    double dataX(double u) const;
    double dataY(double v) const;
};

// The largest distance, in fractions of the axes, from a vertex of either
// polyline to the other polyline (the symmetric Hausdorff distance of the
// two, measured at their vertices).
double proportionalDistance(const Polyline& a, const Polyline& b, const PlotProportions& axes);

// Whether every vertex of `lines` lies within `limit` (a fraction of the
// axes) of one of the polylines `by`.
bool coveredBy(const std::vector<Polyline>& lines, const std::vector<Polyline>& by, const PlotProportions& axes,
               double limit);

struct FaithfulSmoothing {
    std::string kind = "Linear";  // "Linear", "Quadratic", "Cubic"
    double tolerance = 0;              // the "Smoothness": about 0.1 % of the axes per step
    int points = 100;                  // points of the drawn curve
    double limit = 0.008;              // the bound, a fraction of the axes
};

// The line smoothed by `how`, within its bound. `accept` may refuse a
// smoothed curve for reasons of the caller (it would be clipped into more
// pieces than the line); the next, weaker smoothing is tried then, and at the
// end the line itself is returned as it is; "Linear" without smoothing is the
// line itself too. The degree follows `kind`
// (SplineError for an unknown one). A closed line repeats its first point at
// the end, and so does its curve.
Polyline smoothFaithfully(const Polyline& line, bool closed, const FaithfulSmoothing& how,
                          const PlotProportions& axes, const std::function<bool(const Polyline&)>& accept = {});

}  // namespace brovik
