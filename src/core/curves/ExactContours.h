// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Exact iso-lines: marching squares on the processed fan's own curvilinear
// grid. Node (i, l) is point i of line l, placed at (D[i, xprop, l],
// D[i, yprop, l]) with the value D[i, quantity, l]; the cells lie between
// neighbouring points of neighbouring lines. A crossing is found on every
// cell edge whose ends lie on either side of the value (a node counts as
// above when its value is greater), by linear interpolation along the edge.
// A cell with a not-a-number corner is left out; a saddle cell is decided by
// the mean of its four corners. A line that closes inside the grid comes
// back to its first point; any other ends on the family's border or at a
// left-out cell.
//
// A pure function of its arguments, so iso-values may be worked on in
// parallel.

#include <cstddef>
#include <limits>
#include <vector>

#include "curves/Contours.h"
#include "model/Value.h"

namespace brovik {

struct IsoLine {
    std::vector<double> x, y;
    bool closed = false;  // the last point repeats the first
};

// The grid of one property pair, flattened node by node (node (i, l) at
// i * lines + l), made once for all values of a line setting.
struct ContourGrid {
    ContourGrid(const NumArray& data, std::size_t quantity, std::size_t xprop, std::size_t yprop);
    std::vector<IsoLine> isoLines(double contourValue) const;

    std::size_t points = 0, lines = 0;
    std::vector<double> x, y, z;
    double low = std::numeric_limits<double>::infinity(), high = -std::numeric_limits<double>::infinity();
};

std::vector<IsoLine> exactContours(const NumArray& data, std::size_t quantity, std::size_t xprop, std::size_t yprop,
                                   double contourValue);

// The lines as one sequence of points with the positions that start a new
// line and one closed flag per line.
ContourPoints joinIsoLines(const std::vector<IsoLine>& lines);

}  // namespace brovik
