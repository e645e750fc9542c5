// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// computeSpline: smooth parametric curves through ordered points, one curve
// per piece of the point sequence, each evaluated at a fixed number of
// evenly spaced parameter values. The performance map draws every blade-angle
// or speed curve and every iso-line through it.

#include <string>
#include <string_view>
#include <vector>

#include "model/Error.h"

namespace brovik {

// One curve of a curve map: the piece's index as decimal text, the evaluated
// points, and whether the piece was fitted as a closed curve.
struct CurveRecord {
    std::string key;
    std::vector<double> x;
    std::vector<double> y;
    bool closed = false;
};

// Curve map: the kept pieces in piece order.
using CurveMap = std::vector<CurveRecord>;

// A call that cannot be carried out: an unknown smoothing order, a tolerance
// that is not a number, or a piece the curve fit refuses (two consecutive
// points that coincide, all points equal). No curve is returned then.
struct SplineError : Error {
    using Error::Error;
};

// Degree of a smoothing order: "Linear" 1, "Quadratic" 2, "Cubic" 3;
// SplineError for any other text.
int splineDegree(std::string_view kind);

// Reads a tolerance text ("5", " 2.5 "); SplineError when it is not a finite number.
double readTolerance(std::string_view text);

// Cuts x and y at the positions in split (each starts a new piece; a negative
// position counts from the end, and positions are clamped to 0..size), drops pieces of
// three points or fewer, fits the others (closed when the first and last x are
// equal; smoothing factor 100 * tolerance^2 * (m - 1)) and evaluates each at
// `points` parameter values from 0 to 1.
CurveMap computeSpline(const std::vector<double>& x, const std::vector<double>& y, const std::vector<long long>& split,
                       std::string_view kind, double tolerance, int points = 100);
CurveMap computeSpline(const std::vector<double>& x, const std::vector<double>& y, const std::vector<long long>& split,
                       std::string_view kind, std::string_view tolerance, int points = 100);

}  // namespace brovik
