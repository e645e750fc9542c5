// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// B-spline basics for the curve fits: the k + 1 non-zero B-splines of degree k
// at a point (the de Boor-Cox recurrence) and the evaluation of a spline
// given by its knots and coefficients.
//
// Reference: P. Dierckx, "Curve and Surface Fitting with Splines",
// Oxford University Press, 1993, chapter 1.

#include <cstddef>
#include <vector>

namespace brovik::fitpack {

inline constexpr int kMaxDegree = 5;

// The values of the k + 1 B-splines of degree k that do not vanish on the knot
// interval [t[l], t[l+1]), evaluated at x, into out[0..k]; out[i] belongs to
// the B-spline with coefficient index l - k + i.
void bsplineValues(const double* t, int k, double x, std::size_t l, double* out);

// The knot interval l (k <= l <= n - k - 2) that holds x, t[l] <= x < t[l+1];
// x at or beyond the last knot of the base interval gets the last interval,
// x below the first the first one (the polynomial pieces there extend outward).
std::size_t findInterval(const std::vector<double>& t, int k, double x);

}  // namespace brovik::fitpack
