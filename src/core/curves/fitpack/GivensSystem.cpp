// SPDX-License-Identifier: GPL-3.0-or-later
#include "curves/fitpack/GivensSystem.h"

#include <algorithm>
#include <cmath>

namespace brovik::fitpack {

Rotation makeRotation(double piv, double& diag) {
    const double a = std::fabs(piv);
    double length;
    // Within these bounds the squares can neither overflow nor lose digits
    // to underflow, and the plain length saves a division on the rotations'
    // critical path; outside them the length is scaled by the larger part.
    constexpr double kSmall = 1e-150, kLarge = 1e150;
    if (a > kSmall && a < kLarge && diag > kSmall && diag < kLarge) {
        length = std::sqrt(piv * piv + diag * diag);
    } else if (a >= diag) {
        const double r = diag / piv;
        length = a * std::sqrt(1.0 + r * r);
    } else {
        const double r = piv / diag;
        length = diag * std::sqrt(1.0 + r * r);
    }
    const double inv = 1.0 / length;
    Rotation rot{diag * inv, piv * inv};
    diag = length;
    return rot;
}

GivensSystem::GivensSystem(std::size_t unknowns, std::size_t bandWidth, std::size_t borderColumns, std::size_t dims)
    : n_(unknowns),
      bw_(bandWidth),
      nbord_(std::min(borderColumns, unknowns)),
      nb_(unknowns - std::min(borderColumns, unknowns)),
      dims_(dims),
      band_(unknowns * bandWidth, 0.0),
      border_(unknowns * std::min(borderColumns, unknowns), 0.0),
      rhs_(unknowns * dims, 0.0),
      workBand_(bandWidth, 0.0),
      workBorder_(std::min(borderColumns, unknowns), 0.0) {}

void GivensSystem::clear() {
    std::fill(band_.begin(), band_.end(), 0.0);
    std::fill(border_.begin(), border_.end(), 0.0);
    std::fill(rhs_.begin(), rhs_.end(), 0.0);
}

double GivensSystem::addRow(const std::size_t* cols, const double* values, std::size_t count, const double* rhsIn) {
    double y[8];
    for (std::size_t d = 0; d < dims_; ++d) y[d] = rhsIn[d];
    double* h = workBand_.data();
    double* hb = workBorder_.data();
    std::fill(workBand_.begin(), workBand_.end(), 0.0);
    std::fill(workBorder_.begin(), workBorder_.end(), 0.0);

    // Spread the row into its band part (starting at the first band column it
    // touches) and its border part.
    std::size_t first = n_;
    for (std::size_t i = 0; i < count; ++i) {
        if (cols[i] < nb_) first = std::min(first, cols[i]);
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (cols[i] < nb_) {
            h[cols[i] - first] += values[i];
        } else {
            hb[cols[i] - nb_] += values[i];
        }
    }

    // Band rows: eliminate the leading entry, then move one column on.
    for (std::size_t j = first; j < nb_; ++j) {
        const double piv = h[0];
        if (piv != 0.0) {
            Rotation r = makeRotation(piv, band(j, 0));
            for (std::size_t d = 0; d < dims_; ++d) rotate(r, y[d], rhs(d, j));
            for (std::size_t t = 1; t < bw_; ++t) rotate(r, h[t], band(j, t));
            for (std::size_t b = 0; b < nbord_; ++b) rotate(r, hb[b], border(j, b));
        }
        bool anyLeft = false;
        for (std::size_t t = 0; t + 1 < bw_; ++t) {
            h[t] = h[t + 1];
            anyLeft = anyLeft || h[t] != 0.0;
        }
        h[bw_ - 1] = 0.0;
        if (!anyLeft) break;
    }
    // Border rows: a dense upper triangle.
    for (std::size_t b = 0; b < nbord_; ++b) {
        const double piv = hb[b];
        if (piv == 0.0) continue;
        const std::size_t j = nb_ + b;
        Rotation r = makeRotation(piv, border(j, b));
        for (std::size_t d = 0; d < dims_; ++d) rotate(r, y[d], rhs(d, j));
        for (std::size_t c = b + 1; c < nbord_; ++c) rotate(r, hb[c], border(j, c));
    }
    double left = 0.0;
    for (std::size_t d = 0; d < dims_; ++d) left += y[d] * y[d];
    return left;
}

void GivensSystem::solve(std::vector<std::vector<double>>& coef) const {
    coef.assign(dims_, std::vector<double>(n_, 0.0));
    for (std::size_t d = 0; d < dims_; ++d) {
        std::vector<double>& c = coef[d];
        for (std::size_t i = n_; i-- > 0;) {
            double sum = rhs(d, i);
            double diag;
            if (i < nb_) {
                for (std::size_t t = 1; t < bw_ && i + t < nb_; ++t) sum -= band(i, t) * c[i + t];
                for (std::size_t b = 0; b < nbord_; ++b) sum -= border(i, b) * c[nb_ + b];
                diag = band(i, 0);
            } else {
                const std::size_t bi = i - nb_;
                for (std::size_t b = bi + 1; b < nbord_; ++b) sum -= border(i, b) * c[nb_ + b];
                diag = border(i, bi);
            }
            c[i] = sum / diag;
        }
    }
}

double GivensSystem::trace() const {
    double sum = 0.0;
    for (std::size_t i = 0; i < n_; ++i) sum += i < nb_ ? band(i, 0) : border(i, i - nb_);
    return sum;
}

}  // namespace brovik::fitpack
