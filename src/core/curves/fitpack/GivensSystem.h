// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The triangular factor of a least-squares spline system, built row by row
// with Givens rotations (Dierckx 1993, section 4.1). The unknowns are B-spline
// coefficients, so every row touches only a few neighbouring columns: the
// factor keeps a band of `bandWidth` entries per row, and, for the closed
// (periodic) fits whose rows wrap around, a dense border of the last
// `borderColumns` columns. Right-hand sides are kept for several dimensions
// at once (the coordinates of a parametric curve).

#include <cstddef>
#include <vector>

namespace brovik::fitpack {

// The rotation that zeroes `piv` against the diagonal element `diag`
// (diag becomes the length of the pair, never negative).
struct Rotation {
    double cos;
    double sin;
};
Rotation makeRotation(double piv, double& diag);
// Applies a rotation to the pair (row element, factor element).
inline void rotate(const Rotation& r, double& rowValue, double& factorValue) {
    const double a = rowValue;
    const double b = factorValue;
    factorValue = r.cos * b + r.sin * a;
    rowValue = r.cos * a - r.sin * b;
}

class GivensSystem {
public:
    GivensSystem(std::size_t unknowns, std::size_t bandWidth, std::size_t borderColumns, std::size_t dims);

    std::size_t unknowns() const { return n_; }

    // Back to the empty factor of the same size (the storage is kept).
    void clear();

    // Rotates one row into the factor. The row has `count` entries values[i]
    // at columns cols[i] (a column may repeat; repeats add up) and the
    // right-hand side rhs[0..dims). Returns the squared length of what is left
    // of the right-hand side: the row's share of the residual sum of squares.
    double addRow(const std::size_t* cols, const double* values, std::size_t count, const double* rhs);

    // Solves factor * c = rhs for every dimension; coef[d] gets n values.
    void solve(std::vector<std::vector<double>>& coef) const;

    // Sum of the factor's diagonal.
    double trace() const;

private:
    double& band(std::size_t row, std::size_t offset) { return band_[row * bw_ + offset]; }
    double band(std::size_t row, std::size_t offset) const { return band_[row * bw_ + offset]; }
    double& border(std::size_t row, std::size_t col) { return border_[row * nbord_ + col]; }
    double border(std::size_t row, std::size_t col) const { return border_[row * nbord_ + col]; }
    double& rhs(std::size_t d, std::size_t row) { return rhs_[d * n_ + row]; }
    double rhs(std::size_t d, std::size_t row) const { return rhs_[d * n_ + row]; }

    std::size_t n_;      // unknowns
    std::size_t bw_;     // band entries per row, the diagonal first
    std::size_t nbord_;  // dense border columns at the end
    std::size_t nb_;     // columns of the band part: n_ - nbord_
    std::size_t dims_;
    std::vector<double> band_;
    std::vector<double> border_;
    std::vector<double> rhs_;
    std::vector<double> workBand_;
    std::vector<double> workBorder_;
};

}  // namespace brovik::fitpack
