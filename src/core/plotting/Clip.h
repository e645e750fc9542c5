// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Clipping polylines to the plot area. Vector output (SVG) does not reliably
// keep clip paths, so the canvas clips what it draws itself: a polyline
// becomes the pieces that lie inside the axis ranges, broken wherever a
// point is not-a-number or cannot be shown on a logarithmic axis.

#include <vector>

namespace brovik {

struct AxisRange {
    double lower = 0, upper = 1;
    bool log = false;  // clip in log10 space, where a logarithmic axis draws straight
    bool contains(double v) const;
};

struct Polyline {
    std::vector<double> x, y;
};

// The pieces of the polyline (x_k, y_k) inside the rectangle; each piece has
// at least two points. Segments are clipped where they cross the border.
std::vector<Polyline> clipPolyline(const std::vector<double>& x, const std::vector<double>& y, const AxisRange& xr,
                                   const AxisRange& yr);

}  // namespace brovik
