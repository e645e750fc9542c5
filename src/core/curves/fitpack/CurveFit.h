// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Smoothing parametric curves after P. Dierckx: fit an open curve (his
// routine parcur) or a closed curve (clocur) in any number of dimensions to
// an ordered sequence of points, with the parameter chosen by chord length,
// knots placed automatically and the smoothing iteration of
//
//   P. Dierckx, "Curve and Surface Fitting with Splines", Oxford University
//   Press, 1993, chapters 5 (smoothing splines, knot placement, the rational
//   root finder for the smoothing parameter) and 9 (parametric and closed
//   curves);
//   P. Dierckx, "Algorithms for smoothing data with periodic and parametric
//   splines", Computer Graphics and Image Processing 20 (1982) 171-184.
//
// Every weight is 1. The smoothing factor s bounds the residual sum of squares
// of the fit: s = 0 interpolates, a large s gives the least-squares polynomial
// (open curve) or the mean point (closed curve).

#include <stdexcept>
#include <vector>

namespace brovik::fitpack {

// Input that the fit refuses: too few points, parameter values that do not
// strictly increase (two consecutive points coincide), a closed curve whose
// first and last points differ, a bad degree or knot limit.
struct FitInputError : std::invalid_argument {
    using std::invalid_argument::invalid_argument;
};

// How the fit ended; the numbers follow Dierckx's error flags.
enum class FitStatus {
    Smoothing = 0,        // |fp - s| within 0.001 s
    Interpolating = -1,   // s = 0, or as many knots as interpolation needs
    LeastSquaresPoly = -2,  // s so large that no interior knots are needed
    KnotLimit = 1,        // the knot storage limit stopped the knot search
    IterationOff = 2,     // the smoothing iteration did not behave as expected
    IterationLimit = 3,   // the smoothing iteration ran out of steps
};

// A parametric spline curve: knots t, one coefficient vector per dimension
// (t.size() - degree - 1 values each, for a closed curve with the periodic
// repetition written out) and the degree.
struct ParametricSpline {
    std::vector<double> knots;
    std::vector<std::vector<double>> coefs;
    int degree = 3;
};

struct CurveFit {
    ParametricSpline spline;
    std::vector<double> u;  // the parameter value of every data point
    double fp = 0.0;        // residual sum of squares
    FitStatus status = FitStatus::Smoothing;
};

// points[d][i]: coordinate d of point i (every dimension equally long).
// degree 1..5, s >= 0, nest: the most knots the fit may use (>= 2 * degree + 2;
// with s = 0 at least m + degree + 1 for an open and m + 2 * degree for a
// closed curve). For a closed curve the last point must repeat the first.
CurveFit fitOpenCurve(const std::vector<std::vector<double>>& points, int degree, double s, int nest);
CurveFit fitClosedCurve(const std::vector<std::vector<double>>& points, int degree, double s, int nest);

// The curve at the given parameter values: result[d][j] is coordinate d at u[j].
std::vector<std::vector<double>> evaluateCurve(const ParametricSpline& spline, const std::vector<double>& u);

}  // namespace brovik::fitpack
