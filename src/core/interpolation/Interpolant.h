// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The 1-D interpolant that both interpolation stages use: "linear" (the end
// segments continued beyond the data), and the interpolating B-splines of
// degree 2 and 3 ("quadratic", "cubic") on fixed knot sequences, evaluated
// beyond the ends by continuing the end pieces.
//
// Knot sequences (n abscissae x_0 < ... < x_{n-1}):
//   quadratic: x_0 three times, the midpoints (x_j + x_{j+1}) / 2 for
//              j = 1 ... n-3, x_{n-1} three times;
//   cubic:     x_0 four times, x_2 ... x_{n-3}, x_{n-1} four times
//              (the not-a-knot end conditions).
// The coefficients solve the collocation equations spline(x_j) = y_j. The
// collocation matrix of a B-spline basis is totally positive, so banded
// Gaussian elimination without pivoting is stable (C. de Boor, A Practical
// Guide to Splines, chapter XIII); basis values come from the Cox-de Boor
// recurrence (de Boor's BSPLVB).
//
// An interpolant is built on the abscissae alone: the factorisation and any
// prepared evaluation points then serve any number of ordinate vectors, which
// is how the stages interpolate the properties of a line, or all points of a
// fan across its lines, with one set of abscissae.

#include <cstddef>
#include <optional>
#include <span>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace brovik {

// The value is the degree of the piecewise polynomial.
enum class InterpolantKind { Linear = 1, Quadratic = 2, Cubic = 3 };

// "linear", "quadratic" or "cubic"; nullopt for any other text.
std::optional<InterpolantKind> parseInterpolantKind(std::string_view text);
const char* interpolantKindName(InterpolantKind kind);
// The fewest pairs the kind needs: 2, 3 or 4.
std::size_t minimumPairs(InterpolantKind kind);

struct InterpolantError : std::invalid_argument {
    using std::invalid_argument::invalid_argument;
};

class Interpolant {
public:
    // x in any order. Throws InterpolantError for too few abscissae, an
    // abscissa that is not finite, or (for the spline kinds) two equal
    // abscissae. Equal abscissae are accepted for "linear": the segment
    // between them has an infinite or not-a-number slope.
    Interpolant(std::span<const double> x, InterpolantKind kind);
    // The same on new abscissae, reusing this interpolant's storage (a loop
    // over many lines allocates nothing once it has seen the longest). After
    // a throw the interpolant holds nothing usable until assigned again.
    void assign(std::span<const double> x, InterpolantKind kind);

    InterpolantKind kind() const { return kind_; }
    std::size_t size() const { return x_.size(); }

    // Arguments prepared once for many ordinate vectors.
    struct Points {
        std::size_t count = 0;
        std::vector<std::size_t> interval;  // linear: s; splines: the knot interval l
        std::vector<double> basis;          // linear: t - x_{s-1}; splines: k + 1 basis values per argument
        // Splines: consecutive arguments in one knot interval, [begin, end),
        // and the basis values by column (value j of argument i at
        // byColumn[j * count + i]), so that a run sums as whole arrays.
        struct Run {
            std::size_t interval, begin, end;
        };
        std::vector<Run> runs;
        std::vector<double> byColumn;
    };
    Points prepare(std::span<const double> t) const;
    // The same into `into`, reusing its storage.
    void prepare(std::span<const double> t, Points& into) const;

    // Values at the arguments of the interpolant through (x_j, y_j), y given
    // in the order of the x handed to the constructor. out.size() must equal
    // the number of arguments.
    void evaluate(std::span<const double> y, const Points& points, std::span<double> out) const;
    // The same with the caller's scratch space (n values), for loops over many ordinate vectors.
    void evaluate(std::span<const double> y, const Points& points, std::span<double> out,
                  std::vector<double>& scratch) const;
    void evaluate(std::span<const double> y, std::span<const double> t, std::span<double> out) const;
    // Many ordinate vectors at once, with the arithmetic of evaluate() for
    // each of them, run across the vectors: ys holds `count` vectors, the
    // value of vector r at the j-th abscissa (constructor order) at
    // ys[j * count + r]; out receives its value at argument m at
    // out[m * count + r]. `scratch` is reused between calls.
    void evaluateMany(std::span<const double> ys, std::size_t count, const Points& points, std::span<double> out,
                      std::vector<double>& scratch) const;
    std::vector<double> evaluate(std::span<const double> y, std::span<const double> t) const;

    // evaluateMany in two steps, for callers that want each vector's values
    // in a row of their own: coefficientsMany turns `count` vectors (laid out
    // as for evaluateMany) into their coefficients, c[j * count + r] (for
    // "linear" the ordinates in increasing order of x), and tells for each
    // vector whether a missing ordinate makes all its values missing;
    // evaluateCoefficients then writes vector r's values at the prepared
    // arguments to out[0 .. points.count) from c + r (stride count). The
    // values are evaluateMany's, bit for bit.
    void coefficientsMany(std::span<const double> ys, std::size_t count, std::vector<double>& c,
                          std::vector<char>& missing) const;
    void evaluateCoefficients(const double* c, std::size_t stride, bool missing, const Points& points,
                              double* out) const;

private:
    // Ordinates in increasing order of x; false when one of them is NaN.
    bool sortedOrdinates(std::span<const double> y, std::vector<double>& out) const;
    void solveCoefficients(std::vector<double>& c) const;
    std::size_t knotInterval(double t) const;
    // knotInterval of each argument.
    void knotIntervals(const double* t, std::size_t count, std::size_t* l) const;
    // The k + 1 basis values of each argument t[i] on its interval l[i], at out[i * (k + 1)].
    void basisMany(const double* t, const std::size_t* l, std::size_t count, double* out) const;
    void solveMany(double* c, std::size_t count) const;
    void solveEight(double* c) const;

    InterpolantKind kind_ = InterpolantKind::Linear;
    std::size_t degree_ = 1;
    std::vector<std::size_t> order_;  // order_[i]: position in the given x of the i-th smallest
    std::vector<double> x_;           // sorted abscissae
    std::vector<double> knots_;
    // The factorised collocation matrix: row i holds columns first_[i] ... first_[i] + degree_,
    // the pivot (column i) as its reciprocal.
    std::vector<std::size_t> first_;
    std::vector<double> lu_;
};

}  // namespace brovik
