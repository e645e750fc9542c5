// SPDX-License-Identifier: GPL-3.0-or-later
#include "curves/fitpack/CyclicBand.h"

#include <cmath>
#include <utility>

namespace brovik::fitpack {
namespace {

// Gaussian elimination with partial pivoting of the s x s matrix a (row
// stride lda) for dims right-hand sides rhs[d * rhsStride + i].
bool solvePivoted(std::size_t s, double* a, std::size_t lda, std::size_t dims, double* rhs, std::size_t rhsStride) {
    for (std::size_t col = 0; col < s; ++col) {
        std::size_t best = col;
        for (std::size_t row = col + 1; row < s; ++row) {
            if (std::fabs(a[row * lda + col]) > std::fabs(a[best * lda + col])) best = row;
        }
        if (a[best * lda + col] == 0.0) return false;
        if (best != col) {
            for (std::size_t c = col; c < s; ++c) std::swap(a[best * lda + c], a[col * lda + c]);
            for (std::size_t d = 0; d < dims; ++d) std::swap(rhs[d * rhsStride + best], rhs[d * rhsStride + col]);
        }
        const double piv = a[col * lda + col];
        for (std::size_t row = col + 1; row < s; ++row) {
            const double f = a[row * lda + col] / piv;
            if (f == 0.0) continue;
            for (std::size_t c = col + 1; c < s; ++c) a[row * lda + c] -= f * a[col * lda + c];
            for (std::size_t d = 0; d < dims; ++d) rhs[d * rhsStride + row] -= f * rhs[d * rhsStride + col];
        }
    }
    for (std::size_t col = s; col-- > 0;) {
        for (std::size_t d = 0; d < dims; ++d) {
            double sum = rhs[d * rhsStride + col];
            for (std::size_t c = col + 1; c < s; ++c) sum -= a[col * lda + c] * rhs[d * rhsStride + c];
            rhs[d * rhsStride + col] = sum / a[col * lda + col];
        }
    }
    return true;
}

// No more unknowns than a row has entries: the rows wrap onto themselves.
bool solveSmall(int k, std::size_t n, const double* rows, std::size_t dims, double* rhs, std::vector<double>& work) {
    const std::size_t w = static_cast<std::size_t>(k) + 1;
    const std::size_t p = static_cast<std::size_t>(k) / 2;
    work.assign(n * n, 0.0);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < w; ++j) work[i * n + (i + j + n * w - p) % n] += rows[i * w + j];
    return solvePivoted(n, work.data(), n, dims, rhs, n);
}

// The band rows 0..nb-1 keep their columns i - P .. i + Q (the diagonal at
// P) and the Q border columns nb..n-1 apart; columns that wrap below 0 land
// in the border. The last Q rows are dense: elimination fills them in.
template <int K>
bool solveBand(std::size_t n, const double* rows, std::size_t dims, double* rhs, std::vector<double>& work) {
    constexpr std::size_t W = K + 1;
    constexpr std::size_t P = K / 2;
    constexpr std::size_t Q = K - P;
    const std::size_t nb = n - Q;
    work.assign(nb * W + nb * Q + Q * n, 0.0);
    double* band = work.data();
    double* border = band + nb * W;
    double* dense = border + nb * Q;

    for (std::size_t i = 0; i < nb; ++i) {
        for (std::size_t j = 0; j < W; ++j) {
            const double v = rows[i * W + j];
            if (i + j >= P && i + j - P < nb) {
                band[i * W + j] = v;
            } else {
                border[i * Q + (i + j + n - P) % n - nb] += v;
            }
        }
    }
    for (std::size_t b = 0; b < Q; ++b) {
        const std::size_t i = nb + b;
        for (std::size_t j = 0; j < W; ++j) dense[b * n + (i + j + n - P) % n] += rows[i * W + j];
    }

    // The pivots' reciprocals take the place of the band's diagonal.
    for (std::size_t j = 0; j < nb; ++j) {
        double* uj = band + j * W;
        const double* bj = border + j * Q;
        if (uj[P] == 0.0) return false;
        const double piv = 1.0 / uj[P];
        uj[P] = piv;
        for (std::size_t s = 1; s <= P && j + s < nb; ++s) {
            double* ui = band + (j + s) * W;
            const double f = ui[P - s] * piv;
            if (f == 0.0) continue;
            ui[P - s] = 0.0;
            for (std::size_t t = 1; t <= Q; ++t) ui[P - s + t] -= f * uj[P + t];
            double* bi = border + (j + s) * Q;
            for (std::size_t b = 0; b < Q; ++b) bi[b] -= f * bj[b];
            for (std::size_t d = 0; d < dims; ++d) rhs[d * n + j + s] -= f * rhs[d * n + j];
        }
        // Band slots of columns at or past nb are zero: those values sit in
        // the border, so the dense rows take them from there.
        for (std::size_t b = 0; b < Q; ++b) {
            double* row = dense + b * n;
            const double f = row[j] * piv;
            if (f == 0.0) continue;
            row[j] = 0.0;
            for (std::size_t t = 1; t <= Q; ++t) row[j + t] -= f * uj[P + t];
            for (std::size_t c = 0; c < Q; ++c) row[nb + c] -= f * bj[c];
            for (std::size_t d = 0; d < dims; ++d) rhs[d * n + nb + b] -= f * rhs[d * n + j];
        }
    }
    if (!solvePivoted(Q, dense + nb, n, dims, rhs + nb, n)) return false;

    // The unknown just found enters last: each row waits on the one below it
    // for one product and one difference only.
    for (std::size_t j = nb; j-- > 0;) {
        const double* uj = band + j * W;
        const double* bj = border + j * Q;
        for (std::size_t d = 0; d < dims; ++d) {
            double* x = rhs + d * n;
            double sum = x[j];
            for (std::size_t b = 0; b < Q; ++b) sum -= bj[b] * x[nb + b];
            for (std::size_t t = Q; t >= 1; --t) sum -= uj[P + t] * x[j + t];
            x[j] = sum * uj[P];
        }
    }
    return true;
}

}  // namespace

bool solveCyclicBand(int k, std::size_t n, const double* rows, std::size_t dims, double* rhs,
                     std::vector<double>& work) {
    if (n <= static_cast<std::size_t>(k)) return solveSmall(k, n, rows, dims, rhs, work);
    switch (k) {
        case 1: return solveBand<1>(n, rows, dims, rhs, work);
        case 2: return solveBand<2>(n, rows, dims, rhs, work);
        case 3: return solveBand<3>(n, rows, dims, rhs, work);
        case 4: return solveBand<4>(n, rows, dims, rhs, work);
        case 5: return solveBand<5>(n, rows, dims, rhs, work);
        default: return false;
    }
}

}  // namespace brovik::fitpack
