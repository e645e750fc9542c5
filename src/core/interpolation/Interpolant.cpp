// SPDX-License-Identifier: GPL-3.0-or-later
#include "interpolation/Interpolant.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "interpolation/StableOrder.h"
#include "parallel/VectorClones.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define BROVIK_PICKED_LANES 1
#endif

namespace brovik {

namespace {

#if BROVIK_PICKED_LANES
// A spline on at most 16 abscissae keeps all its coefficients in two
// registers; each of eight arguments then picks its K + 1 coefficients by
// lane index, so the values of a whole vector need no run of their own.
// Every lane adds the terms in evaluate()'s order, from 0. The coefficients
// are gathered straight into the registers (a copy stored value by value and
// loaded as a vector would stall the load).
template <int K>
__attribute__((target("avx512f,avx512dq"))) void evaluatePicked(const double* c, std::size_t stride, std::size_t n,
                                                                const std::size_t* interval, const double* byColumn,
                                                                std::size_t count, double* out) {
    const auto s = static_cast<long long>(stride);
    const __m512i rows = _mm512_mullo_epi64(_mm512_setr_epi64(0, 1, 2, 3, 4, 5, 6, 7), _mm512_set1_epi64(s));
    const auto lowMask = static_cast<__mmask8>(n >= 8 ? 0xFF : (1u << n) - 1);
    const auto highMask = static_cast<__mmask8>(n <= 8 ? 0 : n >= 16 ? 0xFF : (1u << (n - 8)) - 1);
    const __m512d lo = _mm512_mask_i64gather_pd(_mm512_setzero_pd(), lowMask, rows, c, 8);
    const __m512d hi = _mm512_mask_i64gather_pd(_mm512_setzero_pd(), highMask, rows, c + 8 * stride, 8);
    const __m512i first = _mm512_set1_epi64(K), one = _mm512_set1_epi64(1);
    for (std::size_t m = 0; m < count; m += 8) {
        const std::size_t left = count - m;
        const auto mask = static_cast<__mmask8>(left >= 8 ? 0xFF : (1u << left) - 1);
        __m512i at = _mm512_sub_epi64(_mm512_maskz_loadu_epi64(mask, interval + m), first);
        __m512d v = _mm512_setzero_pd();
        for (int q = 0; q <= K; ++q) {
            const __m512d b = _mm512_maskz_loadu_pd(mask, byColumn + static_cast<std::size_t>(q) * count + m);
            v = _mm512_add_pd(v, _mm512_mul_pd(_mm512_permutex2var_pd(lo, at, hi), b));
            at = _mm512_add_epi64(at, one);
        }
        _mm512_mask_storeu_pd(out + m, mask, v);
    }
}

const bool kPickedLanes = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq");
#endif

}  // namespace

std::optional<InterpolantKind> parseInterpolantKind(std::string_view text) {
    if (text == "linear") return InterpolantKind::Linear;
    if (text == "quadratic") return InterpolantKind::Quadratic;
    if (text == "cubic") return InterpolantKind::Cubic;
    return std::nullopt;
}

const char* interpolantKindName(InterpolantKind kind) {
    switch (kind) {
        case InterpolantKind::Linear: return "linear";
        case InterpolantKind::Quadratic: return "quadratic";
        case InterpolantKind::Cubic: return "cubic";
    }
    return "linear";
}

std::size_t minimumPairs(InterpolantKind kind) { return static_cast<std::size_t>(kind) + 1; }

Interpolant::Interpolant(std::span<const double> x, InterpolantKind kind) { assign(x, kind); }

void Interpolant::assign(std::span<const double> x, InterpolantKind kind) {
    kind_ = kind;
    degree_ = static_cast<std::size_t>(kind);
    knots_.clear();
    first_.clear();
    lu_.clear();
    const std::size_t n = x.size();
    if (n < minimumPairs(kind))
        throw InterpolantError("the " + std::string(interpolantKindName(kind)) + " interpolant needs at least " +
                               std::to_string(minimumPairs(kind)) + " points, got " + std::to_string(n));
    for (double v : x)
        if (!std::isfinite(v)) throw InterpolantError("an abscissa is not a finite number");

    stableOrder(order_, n, [&](std::size_t i) { return x[i]; });
    x_.resize(n);
    for (std::size_t i = 0; i < n; ++i) x_[i] = x[order_[i]];
    if (kind_ == InterpolantKind::Linear) return;

    for (std::size_t i = 1; i < n; ++i)
        if (x_[i] == x_[i - 1]) throw InterpolantError("two abscissae are equal");

    const std::size_t k = degree_;
    knots_.reserve(n + k + 1);
    knots_.insert(knots_.end(), k + 1, x_.front());
    if (kind_ == InterpolantKind::Quadratic) {
        for (std::size_t j = 1; j + 2 < n; ++j) knots_.push_back((x_[j + 1] + x_[j]) / 2.0);
    } else {
        for (std::size_t j = 2; j + 2 < n; ++j) knots_.push_back(x_[j]);
    }
    knots_.insert(knots_.end(), k + 1, x_.back());

    // Collocation matrix, row j: the k + 1 basis functions that live on x_j's knot interval.
    const std::size_t w = k + 1;
    first_.resize(n);
    lu_.resize(n * w);
    knotIntervals(x_.data(), n, first_.data());
    basisMany(x_.data(), first_.data(), n, lu_.data());
    for (std::size_t j = 0; j < n; ++j) first_[j] -= k;
    // Banded LU without pivoting. Row i spans columns first_[i] ... first_[i] + k; since
    // first_ never decreases, elimination keeps every row inside its span.
    auto at = [&](std::size_t row, std::size_t col) -> double& { return lu_[row * w + (col - first_[row])]; };
    for (std::size_t j = 0; j < n; ++j) {
        const double pivot = at(j, j);
        if (!(std::fabs(pivot) > 0.0) || !std::isfinite(pivot))
            throw InterpolantError("the interpolation equations are singular");
        const std::size_t lastCol = std::min(n - 1, first_[j] + k);
        for (std::size_t i = j + 1; i < n && first_[i] <= j; ++i) {
            double& lij = at(i, j);
            if (lij == 0.0) continue;
            const double f = lij / pivot;
            lij = f;
            for (std::size_t c = j + 1; c <= lastCol; ++c) at(i, c) -= f * at(j, c);
        }
    }
    // The solves multiply by the pivots' reciprocals: a division on their
    // chain of dependent rows would take several times a multiplication.
    for (std::size_t j = 0; j < n; ++j) at(j, j) = 1.0 / at(j, j);
}

std::size_t Interpolant::knotInterval(double t) const {
    // The largest l in [k, n-1] with knots[l] <= t: beyond either end the end piece is used.
    const std::size_t k = degree_, n = x_.size();
    auto begin = knots_.begin() + static_cast<std::ptrdiff_t>(k + 1);
    auto end = knots_.begin() + static_cast<std::ptrdiff_t>(n);
    return k + static_cast<std::size_t>(std::upper_bound(begin, end, t) - begin);
}

void Interpolant::knotIntervals(const double* t, std::size_t count, std::size_t* l) const {
    // Rising arguments (a line's flows, a grid) walk forward from the last
    // one's interval; any other argument is searched.
    const std::size_t n = x_.size();
    for (std::size_t i = 0; i < count; ++i) {
        if (i == 0 || !(t[i] >= t[i - 1])) {
            l[i] = knotInterval(t[i]);
            continue;
        }
        std::size_t at = l[i - 1];
        while (at + 1 < n && knots_[at + 1] <= t[i]) ++at;
        l[i] = at;
    }
}

// Cox-de Boor: the k + 1 B-splines of degree k that are nonzero on
// [knots[l], knots[l+1]), continued as polynomials outside that interval.
// Eight arguments side by side, each with the operations of one alone.
BROVIK_VECTOR_CLONES void Interpolant::basisMany(const double* t, const std::size_t* l, std::size_t count,
                                                 double* out) const {
    constexpr std::size_t B = 8;
    const std::size_t k = degree_, w = k + 1;
    const double* knots = knots_.data();
    for (std::size_t i0 = 0; i0 < count; i0 += B) {
        const std::size_t m = std::min(B, count - i0);
        double tb[B], b[4][B], left[4][B], right[4][B], saved[B];
        std::size_t lb[B];
        for (std::size_t i = 0; i < B; ++i) {
            const std::size_t from = i0 + std::min(i, m - 1);
            tb[i] = t[from];
            lb[i] = l[from];
            b[0][i] = 1.0;
        }
        for (std::size_t j = 1; j <= k; ++j) {
            for (std::size_t i = 0; i < B; ++i) {
                left[j][i] = tb[i] - knots[lb[i] + 1 - j];
                right[j][i] = knots[lb[i] + j] - tb[i];
                saved[i] = 0.0;
            }
            for (std::size_t r = 0; r < j; ++r)
                for (std::size_t i = 0; i < B; ++i) {
                    const double temp = b[r][i] / (right[r + 1][i] + left[j - r][i]);
                    b[r][i] = saved[i] + right[r + 1][i] * temp;
                    saved[i] = left[j - r][i] * temp;
                }
            for (std::size_t i = 0; i < B; ++i) b[j][i] = saved[i];
        }
        for (std::size_t i = 0; i < m; ++i)
            for (std::size_t j = 0; j < w; ++j) out[(i0 + i) * w + j] = b[j][i];
    }
}

Interpolant::Points Interpolant::prepare(std::span<const double> t) const {
    Points p;
    prepare(t, p);
    return p;
}

void Interpolant::prepare(std::span<const double> t, Points& p) const {
    p.count = t.size();
    p.interval.resize(t.size());
    p.runs.clear();
    if (kind_ == InterpolantKind::Linear) {
        p.byColumn.clear();
        const std::size_t n = x_.size();
        p.basis.resize(t.size());
        for (std::size_t i = 0; i < t.size(); ++i) {
            // s = the number of abscissae strictly below t, clamped to 1 ... n-1.
            auto s = static_cast<std::size_t>(std::lower_bound(x_.begin(), x_.end(), t[i]) - x_.begin());
            s = std::clamp<std::size_t>(s, 1, n - 1);
            p.interval[i] = s;
            p.basis[i] = t[i] - x_[s - 1];
        }
        return;
    }
    const std::size_t w = degree_ + 1, count = t.size();
    p.basis.resize(count * w);
    p.byColumn.resize(count * w);
    p.runs.reserve(std::min(count, knots_.size()));  // one run per knot interval when the arguments rise
    knotIntervals(t.data(), count, p.interval.data());
    basisMany(t.data(), p.interval.data(), count, p.basis.data());
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t l = p.interval[i];
        for (std::size_t j = 0; j < w; ++j) p.byColumn[j * count + i] = p.basis[i * w + j];
        if (i == 0 || p.runs.back().interval != l) p.runs.push_back({l, i, i});
        p.runs.back().end = i + 1;
    }
}

bool Interpolant::sortedOrdinates(std::span<const double> y, std::vector<double>& out) const {
    if (y.size() != x_.size()) throw InterpolantError("ordinates and abscissae differ in number");
    out.resize(y.size());
    bool finiteOrInf = true;
    for (std::size_t i = 0; i < y.size(); ++i) {
        out[i] = y[order_[i]];
        if (std::isnan(out[i])) finiteOrInf = false;
    }
    return finiteOrInf;
}

void Interpolant::solveCoefficients(std::vector<double>& c) const {
    const std::size_t n = x_.size(), k = degree_, w = k + 1;
    auto at = [&](std::size_t row, std::size_t col) { return lu_[row * w + (col - first_[row])]; };
    for (std::size_t i = 0; i < n; ++i) {
        double s = c[i];
        for (std::size_t col = first_[i]; col < i; ++col) s -= at(i, col) * c[col];
        c[i] = s;
    }
    // Back substitution takes the unknown found last, c[i + 1], last: the
    // other terms do not wait for it.
    for (std::size_t i = n; i-- > 0;) {
        double s = c[i];
        const std::size_t lastCol = std::min(n - 1, first_[i] + k);
        for (std::size_t col = lastCol; col > i; --col) s -= at(i, col) * c[col];
        c[i] = s * at(i, i);
    }
}

void Interpolant::evaluate(std::span<const double> y, const Points& points, std::span<double> out) const {
    std::vector<double> c;
    evaluate(y, points, out, c);
}

void Interpolant::evaluate(std::span<const double> y, const Points& points, std::span<double> out,
                           std::vector<double>& c) const {
    if (out.size() != points.count) throw InterpolantError("output and arguments differ in number");
    const bool noNaN = sortedOrdinates(y, c);
    if (kind_ == InterpolantKind::Linear) {
        for (std::size_t i = 0; i < points.count; ++i) {
            const std::size_t s = points.interval[i];
            const double slope = (c[s] - c[s - 1]) / (x_[s] - x_[s - 1]);
            out[i] = slope * points.basis[i] + c[s - 1];
        }
        return;
    }
    if (!noNaN) {
        std::fill(out.begin(), out.end(), std::numeric_limits<double>::quiet_NaN());
        return;
    }
    solveCoefficients(c);
    const std::size_t k = degree_, w = k + 1;
    for (std::size_t i = 0; i < points.count; ++i) {
        const double* b = &points.basis[i * w];
        const double* ci = &c[points.interval[i] - k];
        double v = 0.0;
        for (std::size_t r = 0; r < w; ++r) v += ci[r] * b[r];
        out[i] = v;
    }
}

BROVIK_VECTOR_CLONES void Interpolant::evaluateMany(std::span<const double> ys, std::size_t count, const Points& points,
                               std::span<double> out, std::vector<double>& c) const {
    const std::size_t n = x_.size();
    if (ys.size() != n * count) throw InterpolantError("ordinates and abscissae differ in number");
    if (out.size() != points.count * count) throw InterpolantError("output and arguments differ in number");
    // c[j * count + r]: vector r's ordinate at the j-th smallest abscissa.
    c.resize(n * count);
    for (std::size_t j = 0; j < n; ++j) std::copy_n(&ys[order_[j] * count], count, &c[j * count]);
    auto row = [&](std::size_t j) { return &c[j * count]; };

    if (kind_ == InterpolantKind::Linear) {
        for (std::size_t i = 0; i < points.count; ++i) {
            const std::size_t s = points.interval[i];
            const double dx = x_[s] - x_[s - 1], h = points.basis[i];
            const double* lo = row(s - 1);
            const double* hi = row(s);
            double* o = &out[i * count];
            for (std::size_t r = 0; r < count; ++r) o[r] = (hi[r] - lo[r]) / dx * h + lo[r];
        }
        return;
    }

    const std::size_t k = degree_, w = k + 1;
    solveMany(c.data(), count);
    // Each value summed as evaluate() sums it (0, then the terms in order),
    // in registers: the output is written once.
    for (std::size_t m = 0; m < points.count; ++m) {
        const double* b = &points.basis[m * w];
        const std::size_t base = points.interval[m] - k;
        double* o = &out[m * count];
        const double* c0 = row(base);
        const double* c1 = row(base + 1);
        const double* c2 = row(base + 2);
        if (w == 3) {
            for (std::size_t r = 0; r < count; ++r) {
                double v = 0.0;
                v += c0[r] * b[0];
                v += c1[r] * b[1];
                v += c2[r] * b[2];
                o[r] = v;
            }
        } else {
            const double* c3 = row(base + 3);
            for (std::size_t r = 0; r < count; ++r) {
                double v = 0.0;
                v += c0[r] * b[0];
                v += c1[r] * b[1];
                v += c2[r] * b[2];
                v += c3[r] * b[3];
                o[r] = v;
            }
        }
    }
    // A vector holding a missing value has only missing values (as evaluate()).
    for (std::size_t r = 0; r < count; ++r) {
        bool missing = false;
        for (std::size_t j = 0; j < n && !missing; ++j) missing = std::isnan(ys[j * count + r]);
        if (!missing) continue;
        for (std::size_t m = 0; m < points.count; ++m) out[m * count + r] = std::numeric_limits<double>::quiet_NaN();
    }
}

namespace {

// y[r] -= f * x[r] for r < count, eight at a time.
inline void subtractScaled(double* __restrict y, const double* __restrict x, double f, std::size_t count) {
    std::size_t r = 0;
    for (; r + 8 <= count; r += 8)
        for (std::size_t q = 0; q < 8; ++q) y[r + q] -= f * x[r + q];
    for (; r < count; ++r) y[r] -= f * x[r];
}

typedef double EightLanes __attribute__((vector_size(64)));

inline void loadEight(EightLanes& v, const double* p) { std::memcpy(&v, p, sizeof v); }

inline void storeEight(double* p, const EightLanes& v) { std::memcpy(p, &v, sizeof v); }

}  // namespace

// solveMany for eight vectors, a line's columns: the last k rows solved stay
// in registers for the rows that use them, so each row waits only on the
// arithmetic of the one before, not on reading it back from memory.
BROVIK_VECTOR_CLONES void Interpolant::solveEight(double* c) const {
    const std::size_t n = x_.size(), k = degree_, w = k + 1;
    const double* lu = lu_.data();
    EightLanes r1{}, r2{}, r3{};  // the rows one, two and three before
    for (std::size_t i = 0; i < n; ++i) {
        const double* a = lu + i * w;  // a[0] is column first_[i]
        EightLanes s;
        loadEight(s, c + i * 8);
        switch (i - first_[i]) {
            case 3: s -= a[0] * r3; s -= a[1] * r2; s -= a[2] * r1; break;
            case 2: s -= a[0] * r2; s -= a[1] * r1; break;
            case 1: s -= a[0] * r1; break;
            default: break;
        }
        storeEight(c + i * 8, s);
        r3 = r2;
        r2 = r1;
        r1 = s;
    }
    r1 = r2 = r3 = EightLanes{};  // now the rows one, two and three after
    for (std::size_t i = n; i-- > 0;) {
        const double* a = lu + i * w + (i - first_[i]);  // a[0] is the pivot's reciprocal, a[j] column i + j
        const std::size_t lastCol = std::min(n - 1, first_[i] + k);
        EightLanes s;
        loadEight(s, c + i * 8);
        switch (lastCol - i) {
            case 3: s -= a[3] * r3; s -= a[2] * r2; s -= a[1] * r1; break;
            case 2: s -= a[2] * r2; s -= a[1] * r1; break;
            case 1: s -= a[1] * r1; break;
            default: break;
        }
        s *= a[0];
        storeEight(c + i * 8, s);
        r3 = r2;
        r2 = r1;
        r1 = s;
    }
}

// The banded solve of solveCoefficients, one vector per lane: every lane
// sees the operations of the single-vector solve in the same order.
BROVIK_VECTOR_CLONES void Interpolant::solveMany(double* c, std::size_t count) const {
    const std::size_t n = x_.size(), k = degree_, w = k + 1;
    if (count == 8 && k <= 3) {
        solveEight(c);
        return;
    }
    auto row = [&](std::size_t j) { return c + j * count; };
    auto at = [&](std::size_t i, std::size_t col) { return lu_[i * w + (col - first_[i])]; };
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t col = first_[i]; col < i; ++col) subtractScaled(row(i), row(col), at(i, col), count);
    for (std::size_t i = n; i-- > 0;) {
        double* ci = row(i);
        const std::size_t lastCol = std::min(n - 1, first_[i] + k);
        for (std::size_t col = lastCol; col > i; --col) subtractScaled(ci, row(col), at(i, col), count);
        const double d = at(i, i);
        for (std::size_t r = 0; r < count; ++r) ci[r] *= d;
    }
}

void Interpolant::coefficientsMany(std::span<const double> ys, std::size_t count, std::vector<double>& c,
                                   std::vector<char>& missing) const {
    const std::size_t n = x_.size();
    if (ys.size() != n * count) throw InterpolantError("ordinates and abscissae differ in number");
    c.resize(n * count);
    for (std::size_t j = 0; j < n; ++j) std::copy_n(&ys[order_[j] * count], count, &c[j * count]);
    missing.assign(count, 0);
    if (kind_ == InterpolantKind::Linear) return;
    for (std::size_t j = 0; j < n; ++j)
        for (std::size_t r = 0; r < count; ++r) missing[r] |= std::isnan(ys[j * count + r]) ? 1 : 0;
    solveMany(c.data(), count);
}

BROVIK_VECTOR_CLONES void Interpolant::evaluateCoefficients(const double* c, std::size_t stride, bool missing, const Points& points,
                                       double* out) const {
    if (missing) {
        std::fill_n(out, points.count, std::numeric_limits<double>::quiet_NaN());
        return;
    }
    if (kind_ == InterpolantKind::Linear) {
        for (std::size_t i = 0; i < points.count; ++i) {
            const std::size_t s = points.interval[i];
            const double dx = x_[s] - x_[s - 1], h = points.basis[i];
            const double lo = c[(s - 1) * stride], hi = c[s * stride];
            out[i] = (hi - lo) / dx * h + lo;
        }
        return;
    }
    const std::size_t n = x_.size(), k = degree_, w = k + 1;
#if BROVIK_PICKED_LANES
    if (kPickedLanes && n <= 16) {
        if (k == 3) evaluatePicked<3>(c, stride, n, points.interval.data(), points.byColumn.data(), points.count, out);
        else evaluatePicked<2>(c, stride, n, points.interval.data(), points.byColumn.data(), points.count, out);
        return;
    }
#endif
    // The vector's coefficients side by side first: the sums below then read
    // a few cache lines only.
    double local[64];
    std::vector<double> spill;
    double* cc = local;
    if (n > 64) {
        spill.resize(n);
        cc = spill.data();
    }
    for (std::size_t j = 0; j < n; ++j) cc[j] = c[j * stride];
    // Run by run: the same coefficients for every argument of a run, the
    // terms summed in evaluate()'s order.
    const std::size_t count = points.count;
    const double* b0 = points.byColumn.data();
    const double* b1 = b0 + count;
    const double* b2 = b1 + count;
    const double* b3 = b2 + count;
    for (const Points::Run& run : points.runs) {
        const double* ci = cc + (run.interval - k);
        const double c0 = ci[0], c1 = ci[1], c2 = ci[2];
        if (w == 3) {
            for (std::size_t m = run.begin; m < run.end; ++m) {
                double v = 0.0;
                v += c0 * b0[m];
                v += c1 * b1[m];
                v += c2 * b2[m];
                out[m] = v;
            }
        } else {
            const double c3 = ci[3];
            for (std::size_t m = run.begin; m < run.end; ++m) {
                double v = 0.0;
                v += c0 * b0[m];
                v += c1 * b1[m];
                v += c2 * b2[m];
                v += c3 * b3[m];
                out[m] = v;
            }
        }
    }
}

void Interpolant::evaluate(std::span<const double> y, std::span<const double> t, std::span<double> out) const {
    evaluate(y, prepare(t), out);
}

std::vector<double> Interpolant::evaluate(std::span<const double> y, std::span<const double> t) const {
    std::vector<double> out(t.size());
    evaluate(y, prepare(t), out);
    return out;
}

}  // namespace brovik
