// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// closeContourAlongBorder: the path along the border of a fan's family of
// curves that closes an open iso-line into a region ("Along Limits").

#include <cstddef>
#include <vector>

#include "curves/SmoothingSpline.h"
#include "model/Value.h"

namespace brovik {

// A point of the fan data array: point index along a line, line index.
struct GridPoint {
    std::size_t point = 0;
    std::size_t line = 0;
    bool operator==(const GridPoint&) const = default;
};

struct BorderPath {
    GridPoint first;  // grid point nearest to the curve's first point
    GridPoint last;   // grid point nearest to the curve's last point
    std::vector<double> x;
    std::vector<double> y;
};

// data: the processed fan array, points x 9 properties x lines. The path
// climbs from the curve's end along the nearest line to its high-y end, runs
// along the row of high-y end points to the line nearest the curve's start
// and comes down that line to just short of the start. A closed curve (fitted
// closed, or ending where it starts within 1e-9 of the data span) has an
// empty path and both grid points (0, 0); so has a family with fewer than two
// points per line or no line.
BorderPath closeContourAlongBorder(const NumArray& data, const CurveRecord& curve, std::size_t xprop = 0,
                                   std::size_t yprop = 1);

}  // namespace brovik
