// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Direct solution of the square system of a closed interpolating curve: row i
// holds the k + 1 B-splines that do not vanish at the i-th parameter, so the
// matrix is a band that wraps around at its corners.
//
// With the columns turned so that each row's central B-spline lies on the
// diagonal, every leading block that stays clear of the corners is a
// collocation matrix of B-splines on increasing knots: totally positive with
// a positive diagonal, so elimination down the band needs no pivoting
// (de Boor, "A Practical Guide to Splines", chapter XIII). The corners only
// fill in the last few columns and rows; the small block they leave at the end
// is solved with partial pivoting.

#include <cstddef>
#include <vector>

namespace brovik::fitpack {

// Solves the n x n system whose row i has the values rows[i * (k + 1) + j] at
// the columns (i + j - k / 2) mod n, j = 0..k (columns that meet add up), for
// `dims` right-hand sides rhs[d * n + i]; the solution replaces them. `work`
// is scratch. False, with rhs undefined, when a pivot is zero.
bool solveCyclicBand(int k, std::size_t n, const double* rows, std::size_t dims, double* rhs,
                     std::vector<double>& work);

}  // namespace brovik::fitpack
