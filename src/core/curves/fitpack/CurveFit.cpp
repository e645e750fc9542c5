// SPDX-License-Identifier: GPL-3.0-or-later
#include "curves/fitpack/CurveFit.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "curves/fitpack/BSpline.h"
#include "curves/fitpack/CyclicBand.h"
#include "curves/fitpack/GivensSystem.h"

namespace brovik::fitpack {
namespace {

// Constants of the smoothing iteration (Dierckx 1993, section 5.2.4).
constexpr double kRelativeTolerance = 0.001;  // |fp - s| <= 0.001 s ends the search
constexpr int kMaxIterations = 20;
constexpr double kShrink = 0.04;  // p is divided or multiplied by 25 while no sign change is seen
constexpr double kNear = 0.9;
constexpr double kFar = 0.1;

// The knot count update takes its ratio as a 32-bit integer, truncated; an
// out-of-range ratio takes the value the x86 conversion gives (the least int).
int truncateToInt(double v) {
    if (!(v > -2147483649.0 && v < 2147483648.0)) return std::numeric_limits<std::int32_t>::min();
    return static_cast<int>(v);
}

// The rational root step of the smoothing iteration: the zero of the rational
// function through (p1,f1), (p2,f2), (p3,f3), p3 < 0 standing for infinity.
// Afterwards (p1,f1) and (p3,f3) bracket the root again.
double rationalStep(double& p1, double& f1, double p2, double f2, double& p3, double& f3) {
    double p;
    if (p3 > 0.0) {
        const double h1 = f1 * (f2 - f3);
        const double h2 = f2 * (f3 - f1);
        const double h3 = f3 * (f1 - f2);
        p = -(p1 * p2 * h3 + p2 * p3 * h1 + p3 * p1 * h2) / (p1 * h1 + p2 * h2 + p3 * h3);
    } else {
        p = (p1 * (f1 - f3) * f2 - p2 * (f2 - f3) * f1) / ((f1 - f2) * f3);
    }
    if (f2 < 0.0) {
        p3 = p2;
        f3 = f2;
    } else {
        p1 = p2;
        f1 = f2;
    }
    return p;
}

// Scratch of the fits and evaluations, kept per thread: an interpolating fit
// then allocates nothing but its result.
struct Scratch {
    std::vector<double> inv;
    // The knots and degree that inv was made for: evaluating the spline a
    // fit has just made finds its table ready.
    std::vector<double> invKnots;
    int invDegree = 0;
    std::vector<double> rows;
    std::vector<double> elim;
    std::vector<double> rhs;
    std::vector<double> work;
    std::vector<std::size_t> interval;
};

Scratch& scratch() {
    thread_local Scratch s;
    return s;
}

template <int K>
void reciprocalSpans(const double* __restrict t, std::size_t n, double* __restrict inv);

// The reciprocal table of the knots t for degree K, made afresh only when
// the last one was made for other knots.
template <int K>
const double* spanTable(Scratch& w, const std::vector<double>& t) {
    if (w.invDegree != K || w.invKnots.size() != t.size() ||
        std::memcmp(w.invKnots.data(), t.data(), t.size() * sizeof(double)) != 0) {
        w.inv.resize(K * t.size());
        reciprocalSpans<K>(t.data(), t.size(), w.inv.data());
        w.invKnots.assign(t.begin(), t.end());
        w.invDegree = K;
    }
    return w.inv.data();
}

// inv[(r - 1) * n + j] = 1 / (t[j] - t[j - r]) for r = 1..K and K < j < n - 1
// (what the recurrence on the intervals K..n-K-2 reads), and 0 for an empty
// span: the divisors of the basis recurrence depend on the knots alone, so
// one table serves every point.
template <int K>
void reciprocalSpans(const double* __restrict t, std::size_t n, double* __restrict inv) {
    for (std::size_t r = 1; r <= static_cast<std::size_t>(K); ++r) {
        double* __restrict row = inv + (r - 1) * n;
        for (std::size_t j = K + 1; j + 1 < n; ++j) {
            const double d = t[j] - t[j - r];
            const double q = 1.0 / d;
            row[j] = d > 0.0 ? q : 0.0;
        }
    }
}

// The K + 1 B-splines that do not vanish on the knot interval l at x (de
// Boor's recurrence on the distances to the knots), with the table above.
template <int K>
inline void basisAt(const double* t, const double* inv, std::size_t stride, double x, std::size_t l, double* h) {
    double left[K + 1], right[K + 1];
    for (std::size_t r = 1; r <= static_cast<std::size_t>(K); ++r) {
        left[r] = x - t[l + 1 - r];
        right[r] = t[l + r] - x;
    }
    h[0] = 1.0;
    for (std::size_t r = 1; r <= static_cast<std::size_t>(K); ++r) {
        const double* ir = inv + (r - 1) * stride + l + 1;
        double saved = 0.0;
        for (std::size_t i = 0; i < r; ++i) {
            const double f = h[i] * ir[i];
            h[i] = saved + right[i + 1] * f;
            saved = left[r - i] * f;
        }
        h[r] = saved;
    }
}

class CurveFitter {
public:
    CurveFitter(const std::vector<std::vector<double>>& points, int degree, double s, int nest, bool closed)
        : x_(points), k_(degree), s_(s), nest_(nest), closed_(closed) {
        validate();
        m_ = x_.front().size();
        dims_ = x_.size();
        mFit_ = closed_ ? m_ - 1 : m_;
        k1_ = static_cast<std::size_t>(k_) + 1;
        nmin_ = 2 * k1_;
        nmax_ = closed_ ? m_ + 2 * static_cast<std::size_t>(k_) : m_ + k1_;
        acc_ = kRelativeTolerance * s_;
        chordParameters();
        if (!(s_ > 0.0) && static_cast<std::size_t>(nest_) < nmax_)
            throw FitInputError("the knot limit is too small for an interpolating curve");
    }

    CurveFit run();

private:
    void validate() const;
    void chordParameters();
    void interpolationKnots();
    std::vector<double> fullKnots() const;
    void fullKnots(std::vector<double>& t) const;
    void leastSquares(std::vector<double> knots);
    void collocate();
    template <int K>
    bool interpolate();
    bool interpolateDirect();
    double residualSquares(std::size_t it, const std::vector<std::vector<double>>& c) const;
    double residualSum(const std::vector<std::vector<double>>& c) const;
    std::vector<double> intervalResiduals(std::size_t nrint) const;
    void addKnot(std::vector<double>& fpint);
    void extendPeriodic(std::vector<std::vector<double>>& c) const;
    CurveFit smooth(double fp0, double fpms);
    CurveFit result(FitStatus status);
    CurveFit constantResult(const std::vector<double>& mean, double fp0, FitStatus status) const;

    const std::vector<std::vector<double>>& x_;
    int k_;
    double s_;
    int nest_;
    bool closed_;
    std::size_t m_ = 0, dims_ = 0, mFit_ = 0, k1_ = 0, nmin_ = 0, nmax_ = 0;
    double acc_ = 0.0;
    std::vector<double> u_;

    // Knot search state: the interior knots, and for every knot interval the
    // number of data points strictly inside it.
    std::vector<double> interior_;
    std::vector<std::size_t> inside_;

    // The current least-squares fit.
    std::vector<double> t_;
    std::size_t unknowns_ = 0;
    std::vector<std::size_t> interval_;  // knot interval of every fitted point
    std::vector<double> basis_;          // its k + 1 B-spline values
    GivensSystem system_{0, 0, 0, 0};
    std::vector<std::vector<double>> coef_;
    double fp_ = 0.0;
};

void CurveFitter::validate() const {
    if (k_ < 1 || k_ > kMaxDegree) throw FitInputError("the degree must lie between 1 and 5");
    if (x_.empty() || x_.size() > 8) throw FitInputError("a curve needs between 1 and 8 coordinates");
    const std::size_t m = x_.front().size();
    for (const auto& coord : x_) {
        if (coord.size() != m) throw FitInputError("every coordinate needs the same number of points");
    }
    const std::size_t need = closed_ ? 2 : static_cast<std::size_t>(k_) + 1;
    if (m < need) throw FitInputError("too few points for a curve of this degree");
    if (nest_ < 2 * k_ + 2) throw FitInputError("the knot limit is below 2 * degree + 2");
    if (!(s_ >= 0.0)) throw FitInputError("the smoothing factor must not be negative");
    if (closed_) {
        for (const auto& coord : x_) {
            if (coord.front() != coord.back())
                throw FitInputError("a closed curve must end at the point where it starts");
        }
    }
}

void CurveFitter::chordParameters() {
    // The distances first, then their running sum: the square roots do not
    // wait on one another.
    u_.assign(m_, 0.0);
    double* u = u_.data();
    for (std::size_t d = 0; d < dims_; ++d) {
        const double* x = x_[d].data();
        for (std::size_t i = 1; i < m_; ++i) {
            const double delta = x[i] - x[i - 1];
            u[i] += delta * delta;
        }
    }
    double total = 0.0;
    for (std::size_t i = 1; i < m_; ++i) u[i] = std::sqrt(u[i]);
    for (std::size_t i = 1; i < m_; ++i) {
        total += u[i];
        u[i] = total;
    }
    // Every point enters a distance, so a point that is not finite leaves a
    // total that is not finite either.
    if (!std::isfinite(total)) {
        for (const auto& coord : x_) {
            for (double v : coord) {
                if (!std::isfinite(v)) throw FitInputError("a point of the curve is not a finite number");
            }
        }
    }
    if (!(total > 0.0)) throw FitInputError("all points of the curve coincide");
    for (std::size_t i = 1; i < m_; ++i) u[i] = u[i] / total;
    u[m_ - 1] = 1.0;
    for (std::size_t i = 1; i < m_; ++i) {
        if (!(u[i - 1] < u[i])) throw FitInputError("two consecutive points of the curve coincide");
    }
}

// Knots of the interpolating spline: at the data parameters for odd degree,
// halfway between them for even degree.
void CurveFitter::interpolationKnots() {
    interior_.clear();
    const bool even = k_ % 2 == 0;
    if (closed_) {
        for (std::size_t i = 1; i + 1 < m_; ++i) interior_.push_back(even ? (u_[i] + u_[i - 1]) * 0.5 : u_[i]);
    } else {
        const std::size_t half = static_cast<std::size_t>(k_) / 2;
        for (std::size_t l = 0; l + k1_ < m_; ++l) {
            const std::size_t j = half + 1 + l;
            interior_.push_back(even ? (u_[j] + u_[j - 1]) * 0.5 : u_[j]);
        }
    }
}

std::vector<double> CurveFitter::fullKnots() const {
    std::vector<double> t;
    fullKnots(t);
    return t;
}

void CurveFitter::fullKnots(std::vector<double>& t) const {
    const std::size_t k = static_cast<std::size_t>(k_);
    const std::size_t n = interior_.size() + 2 * k1_;
    t.assign(n, 0.0);
    for (std::size_t i = 0; i < interior_.size(); ++i) t[k1_ + i] = interior_[i];
    if (!closed_) {
        for (std::size_t j = 0; j < k1_; ++j) {
            t[j] = 0.0;
            t[n - 1 - j] = 1.0;
        }
        return;
    }
    // The periodic extension: k knots on either side repeat the interior
    // pattern shifted by one period.
    const double period = u_[m_ - 1] - u_[0];
    const std::size_t end = n - k - 1;
    t[k] = u_[0];
    t[end] = u_[m_ - 1];
    for (std::size_t j = 1; j <= k; ++j) {
        t[end + j] = t[k + j] + period;
        t[k - j] = t[end - j] - period;
    }
}

void CurveFitter::extendPeriodic(std::vector<std::vector<double>>& c) const {
    if (!closed_) return;
    for (auto& cd : c) {
        const std::size_t n7 = cd.size();
        cd.resize(n7 + static_cast<std::size_t>(k_));
        for (std::size_t j = 0; j < static_cast<std::size_t>(k_); ++j) cd[n7 + j] = cd[j];
    }
}

// The least-squares spline on the knots t: fills the factor, the coefficients
// and the residual sum of squares.
void CurveFitter::collocate() {
    const std::vector<double>& t = t_;
    const std::size_t nk1 = t.size() - k1_;
    interval_.assign(mFit_, 0);
    basis_.assign(mFit_ * k1_, 0.0);
    std::size_t l = static_cast<std::size_t>(k_);
    for (std::size_t it = 0; it < mFit_; ++it) {
        const double ui = u_[it];
        while (!(ui < t[l + 1]) && l + 1 < nk1) ++l;
        interval_[it] = l;
        bsplineValues(t.data(), k_, ui, l, &basis_[it * k1_]);
    }
}

// The interpolating spline solves a square system whose row i holds the
// B-splines at u[i]. For an open curve it is a band; such collocation
// matrices are totally positive, so elimination needs no pivoting (de Boor,
// "A Practical Guide to Splines", chapter XIII). A closed curve's band wraps
// around (solveCyclicBand). Either way the result is the least-squares fit
// with no residual, reached without the rotations. False when a closed
// curve's points fall outside the usual pattern of one point per knot
// interval, or its system has a zero pivot: the rotations take over.
template <int K>
bool CurveFitter::interpolate() {
    constexpr std::size_t k = K;
    constexpr std::size_t k1 = K + 1;
    Scratch& w = scratch();
    const std::size_t m = mFit_;
    const std::vector<double>& u = u_;

    interpolationKnots();
    fullKnots(t_);
    const std::size_t nt = t_.size();
    const double* t = t_.data();

    if constexpr (K == 1) {
        // The hat functions on knots at the data parameters: each point is
        // its own coefficient (a closed curve's last point repeats the first,
        // as its periodic coefficients do).
        coef_.resize(dims_);
        for (std::size_t d = 0; d < dims_; ++d) coef_[d] = x_[d];
        fp_ = 0.0;
        return true;
    }
    const double* inv = spanTable<K>(w, t_);
    w.rows.resize(m * k1);
    w.interval.resize(m);
    w.rhs.resize(dims_ * m);
    double* rows = w.rows.data();
    std::size_t* interval = w.interval.data();
    double* rhs = w.rhs.data();
    for (std::size_t d = 0; d < dims_; ++d) std::copy_n(x_[d].data(), m, rhs + d * m);
    const std::size_t nk1 = nt - k1;
    coef_.resize(dims_);

    if (closed_) {
        std::size_t l = k;
        for (std::size_t i = 0; i < m; ++i) {
            const double x = u[i];
            while (!(x < t[l + 1]) && l + 1 < nk1) ++l;
            if (l != k + i) return false;
            interval[i] = l;
            basisAt<K>(t, inv, nt, x, l, rows + i * k1);
        }
        // solveCyclicBand puts each row's middle B-spline on the diagonal:
        // its unknown j is the coefficient of B-spline j + k / 2.
        if (!solveCyclicBand(K, m, rows, dims_, rhs, w.work)) return false;
        for (std::size_t d = 0; d < dims_; ++d) {
            std::vector<double>& c = coef_[d];
            c.resize(m + k);
            const double* x = rhs + d * m;
            constexpr std::size_t shift = k / 2;
            if (m > shift) {
                std::copy_n(x, m - shift, c.data() + shift);
                std::copy_n(x + (m - shift), shift, c.data());
            } else {
                for (std::size_t j = 0; j < m; ++j) c[(j + shift) % m] = x[j];
            }
            for (std::size_t j = 0; j < k; ++j) c[m + j] = c[j];
        }
    } else {
        // Row i keeps the columns interval[i] - k .. interval[i]; elimination
        // fills in nothing outside them. Each row is eliminated as soon as
        // its B-splines are known: the next rows' B-splines do not depend on
        // the elimination and fill the waits of its chain of pivots.
        w.elim.resize(m * k1);
        w.work.resize(m);
        double* a = w.elim.data();
        double* pivInv = w.work.data();
        std::size_t l = k;
        for (std::size_t i = 0; i < m; ++i) {
            const double x = u[i];
            while (!(x < t[l + 1]) && l + 1 < nk1) ++l;
            interval[i] = l;
            double* h = rows + i * k1;
            basisAt<K>(t, inv, nt, x, l, h);
            double* row = a + i * k1;
            for (std::size_t j = 0; j < k1; ++j) row[j] = h[j];
            const std::size_t fi = l - k;
            for (std::size_t j = fi; j < i; ++j) {
                const double* pr = a + j * k1;
                const std::size_t fj = interval[j] - k;
                const double f = row[j - fi] * pivInv[j];
                if (f == 0.0) continue;
                row[j - fi] = 0.0;
                for (std::size_t c = j + 1; c <= fj + k; ++c) row[c - fi] -= f * pr[c - fj];
                for (std::size_t d = 0; d < dims_; ++d) rhs[d * m + i] -= f * rhs[d * m + j];
            }
            pivInv[i] = 1.0 / row[i - fi];
        }
        // Back substitution row by row for all dimensions together: each
        // dimension's chain is independent of the others', so they overlap
        // instead of running one after another. The unknown just found
        // enters last, so that a row waits on it for one product and one
        // difference only.
        for (std::size_t j = m; j-- > 0;) {
            const double* row = a + j * k1;
            const std::size_t fj = interval[j] - k;
            for (std::size_t d = 0; d < dims_; ++d) {
                double* c = rhs + d * m;
                double sum = c[j];
                for (std::size_t col = fj + k; col > j; --col) sum -= row[col - fj] * c[col];
                c[j] = sum * pivInv[j];
            }
        }
        for (std::size_t d = 0; d < dims_; ++d) coef_[d].assign(rhs + d * m, rhs + (d + 1) * m);
    }

    fp_ = 0.0;
    for (std::size_t i = 0; i < m; ++i) {
        const double* h = rows + i * k1;
        const std::size_t base = interval[i] - k;
        double term = 0.0;
        for (std::size_t d = 0; d < dims_; ++d) {
            const double* c = coef_[d].data() + base;
            double value = 0.0;
            for (std::size_t j = 0; j < k1; ++j) value += c[j] * h[j];
            const double r = x_[d][i] - value;
            term += r * r;
        }
        fp_ += term;
    }
    return true;
}

bool CurveFitter::interpolateDirect() {
    switch (k_) {
        case 1: return interpolate<1>();
        case 2: return interpolate<2>();
        case 3: return interpolate<3>();
        case 4: return interpolate<4>();
        default: return interpolate<5>();
    }
}

void CurveFitter::leastSquares(std::vector<double> knots) {
    t_ = std::move(knots);
    const std::size_t nk1 = t_.size() - k1_;
    unknowns_ = closed_ ? nk1 - static_cast<std::size_t>(k_) : nk1;
    system_ = GivensSystem(unknowns_, k1_ + 1, closed_ ? k1_ : 0, dims_);
    fp_ = 0.0;
    collocate();

    std::size_t cols[kMaxDegree + 1];
    double rhs[8];
    for (std::size_t it = 0; it < mFit_; ++it) {
        const std::size_t l = interval_[it];
        double* h = &basis_[it * k1_];
        for (std::size_t i = 0; i < k1_; ++i) {
            const std::size_t col = l - static_cast<std::size_t>(k_) + i;
            cols[i] = closed_ ? col % unknowns_ : col;
        }
        for (std::size_t d = 0; d < dims_; ++d) rhs[d] = x_[d][it];
        fp_ += system_.addRow(cols, h, k1_, rhs);
    }
    system_.solve(coef_);
    extendPeriodic(coef_);
}

double CurveFitter::residualSquares(std::size_t it, const std::vector<std::vector<double>>& c) const {
    const std::size_t base = interval_[it] - static_cast<std::size_t>(k_);
    const double* h = &basis_[it * k1_];
    double term = 0.0;
    for (std::size_t d = 0; d < dims_; ++d) {
        double value = 0.0;
        for (std::size_t j = 0; j < k1_; ++j) value += c[d][base + j] * h[j];
        const double r = x_[d][it] - value;
        term += r * r;
    }
    return term;
}

double CurveFitter::residualSum(const std::vector<std::vector<double>>& c) const {
    double fp = 0.0;
    for (std::size_t it = 0; it < mFit_; ++it) fp += residualSquares(it, c);
    return fp;
}

// The residual sum of squares of every knot interval; a point on a knot
// counts half to each side (the knot search splits the worst interval).
std::vector<double> CurveFitter::intervalResiduals(std::size_t nrint) const {
    std::vector<double> fpint(nrint, 0.0);
    const std::size_t nk1 = t_.size() - k1_;
    double part = 0.0;
    std::size_t i = 0;
    std::size_t next = closed_ ? static_cast<std::size_t>(k_) : k1_;
    for (std::size_t it = 0; it < mFit_; ++it) {
        bool crossed = false;
        if (!(u_[it] < t_[next]) && (closed_ || next < nk1)) {
            crossed = true;
            ++next;
        }
        const double term = residualSquares(it, coef_);
        part += term;
        if (!crossed) continue;
        if (closed_ && next <= k1_) {
            // The first point of a closed curve also ends its last interval.
            fpint[nrint - 1] = term;
            continue;
        }
        const double store = term * 0.5;
        fpint[i++] = part - store;
        part = store;
    }
    if (closed_) {
        fpint[nrint - 1] += part;
    } else {
        fpint[nrint - 1] = part;
    }
    return fpint;
}

// Adds one knot: at the middle data point of the interval with the largest
// residual sum among those that hold data points.
void CurveFitter::addKnot(std::vector<double>& fpint) {
    const std::size_t nrint = inside_.size();
    double worst = 0.0;
    std::size_t number = nrint;
    std::size_t points = 0;
    std::size_t startOf = 0;
    std::size_t begin = 0;
    for (std::size_t j = 0; j < nrint; ++j) {
        if (inside_[j] != 0 && worst < fpint[j]) {
            worst = fpint[j];
            number = j;
            points = inside_[j];
            startOf = begin;
        }
        begin += inside_[j] + 1;
    }
    if (number == nrint) {
        // Every residual is zero where points remain: split the first such interval.
        begin = 0;
        for (std::size_t j = 0; j < nrint; ++j) {
            if (inside_[j] != 0) {
                number = j;
                points = inside_[j];
                startOf = begin;
                break;
            }
            begin += inside_[j] + 1;
        }
        if (number == nrint) return;
    }
    const std::size_t half = points / 2 + 1;
    const std::size_t dataIndex = startOf + half;
    interior_.insert(interior_.begin() + static_cast<std::ptrdiff_t>(number), u_[dataIndex]);
    inside_[number] = half - 1;
    inside_.insert(inside_.begin() + static_cast<std::ptrdiff_t>(number) + 1, points - half);
    const double am = static_cast<double>(points);
    const double left = worst * static_cast<double>(inside_[number]) / am;
    const double right = worst * static_cast<double>(inside_[number + 1]) / am;
    fpint[number] = left;
    fpint.insert(fpint.begin() + static_cast<std::ptrdiff_t>(number) + 1, right);
}

// Hands the current fit over; the fitter is done with it.
CurveFit CurveFitter::result(FitStatus status) {
    CurveFit out;
    out.spline.knots = std::move(t_);
    out.spline.coefs = std::move(coef_);
    out.spline.degree = k_;
    out.u = std::move(u_);
    out.fp = fp_;
    out.status = status;
    return out;
}

CurveFit CurveFitter::constantResult(const std::vector<double>& mean, double fp0, FitStatus status) const {
    CurveFit out;
    const std::size_t n = nmin_;
    out.spline.knots.resize(n);
    for (std::size_t i = 0; i < n; ++i)
        out.spline.knots[i] = u_[0] + (static_cast<double>(i) - static_cast<double>(k_)) * (u_[m_ - 1] - u_[0]);
    out.spline.coefs.assign(dims_, std::vector<double>(k1_, 0.0));
    for (std::size_t d = 0; d < dims_; ++d) std::fill(out.spline.coefs[d].begin(), out.spline.coefs[d].end(), mean[d]);
    out.spline.degree = k_;
    out.u = u_;
    out.fp = fp0;
    out.status = status;
    return out;
}

CurveFit CurveFitter::run() {
    double fp0 = 0.0;
    double fpold = 0.0;
    int nplus = 0;

    if (!(s_ > 0.0) && interpolateDirect()) return result(FitStatus::Interpolating);
    if (!(s_ > 0.0)) {
        interpolationKnots();
        inside_.assign(interior_.size() + 1, 0);
    } else if (closed_) {
        // Start from the best constant: the mean point.
        std::vector<double> mean(dims_, 0.0);
        for (std::size_t d = 0; d < dims_; ++d) {
            double sum = 0.0;
            for (std::size_t it = 0; it < mFit_; ++it) sum += x_[d][it];
            mean[d] = sum / static_cast<double>(mFit_);
            for (std::size_t it = 0; it < mFit_; ++it) {
                const double r = x_[d][it] - mean[d];
                fp0 += r * r;
            }
        }
        if (fp0 - s_ < acc_ || nmax_ == nmin_) return constantResult(mean, fp0, FitStatus::LeastSquaresPoly);
        if (nmin_ >= static_cast<std::size_t>(nest_)) return constantResult(mean, fp0, FitStatus::KnotLimit);
        fpold = fp0;
        nplus = 1;
        const std::size_t mid = (m_ + 1) / 2;  // 1-based index of the middle point
        interior_ = {u_[mid - 1]};
        inside_ = {mid - 2, m_ - 1 - mid};
    } else {
        interior_.clear();
        inside_ = {m_ - 2};
    }

    for (std::size_t iter = 0; iter < m_; ++iter) {
        const std::size_t n = interior_.size() + 2 * k1_;
        const bool polynomial = !closed_ && n == nmin_;
        leastSquares(fullKnots());
        if (polynomial) fp0 = fp_;
        const double fpms = fp_ - s_;
        if (std::fabs(fpms) < acc_) return result(polynomial ? FitStatus::LeastSquaresPoly : FitStatus::Smoothing);
        if (fpms < 0.0) {
            if (polynomial) return result(FitStatus::LeastSquaresPoly);
            return smooth(fp0, fpms);
        }
        if (n == nmax_) return result(FitStatus::Interpolating);
        if (n == static_cast<std::size_t>(nest_)) return result(FitStatus::KnotLimit);

        // How many knots to add: one after the polynomial; then as many as
        // the last reduction of fp suggests, at most doubling.
        if (polynomial) {
            nplus = 1;
        } else {
            int npl1 = nplus * 2;
            const double rn = nplus;
            if (fpold - fp_ > acc_) npl1 = truncateToInt(rn * fpms / (fpold - fp_));
            nplus = std::min(nplus * 2, std::max({npl1, nplus / 2, 1}));
        }
        fpold = fp_;

        const std::size_t nrint = n - nmin_ + 1;
        std::vector<double> fpint = intervalResiduals(nrint);
        for (int l = 0; l < nplus; ++l) {
            addKnot(fpint);
            const std::size_t nNow = interior_.size() + 2 * k1_;
            if (nNow == nmax_) {
                interpolationKnots();
                inside_.assign(interior_.size() + 1, 0);
                break;
            }
            if (nNow == static_cast<std::size_t>(nest_)) break;
        }
    }
    return result(FitStatus::KnotLimit);
}

// The smoothing spline on the current knots: the p for which the fit that
// trades residuals against the jumps of the k-th derivative at the interior
// knots (weighted by 1/p) gives fp = s.
CurveFit CurveFitter::smooth(double fp0, double fpms) {
    const std::size_t n = t_.size();
    const std::size_t k = static_cast<std::size_t>(k_);
    const std::size_t nk1 = n - k1_;
    const std::size_t rows = n - 2 * k - 2;
    const std::size_t k2 = k1_ + 1;

    // Jumps of the k-th derivative of the B-splines at the interior knots,
    // scaled by (intervals / length)^k.
    std::vector<double> jumps(rows * k2, 0.0);
    const double fac = static_cast<double>(nk1 - k) / (t_[nk1] - t_[k]);
    std::vector<double> h(2 * k1_);
    for (std::size_t r = 0; r < rows; ++r) {
        const std::size_t knot = k1_ + r;
        for (std::size_t j = 0; j < k1_; ++j) {
            h[j] = t_[knot] - t_[knot - k1_ + j];
            h[j + k1_] = t_[knot] - t_[knot + 1 + j];
        }
        for (std::size_t j = 0; j < k2; ++j) {
            double prod = h[j];
            for (std::size_t i = 1; i <= k; ++i) prod = prod * h[j + i] * fac;
            const std::size_t lp = r + j;
            jumps[r * k2 + j] = (t_[lp + k1_] - t_[lp]) / prod;
        }
    }

    double p1 = 0.0;
    double f1 = fp0 - s_;
    double p3 = -1.0;
    double f3 = fpms;
    double p = static_cast<double>(unknowns_) / system_.trace();
    bool seenAbove = false;  // f(p) > 0 seen for a p below the root
    bool seenBelow = false;  // f(p) < 0 seen for a p above the root

    // The system for a p: the data rows and the jump rows divided by p. A
    // closed curve adds the jump rows to the factor of the data rows. An
    // open curve rotates all rows afresh in the order of their first column:
    // every row then stays within the band, where jump rows added to the
    // finished data factor would fill in down to its last row (about seven
    // times the rotations for a hundred points).
    const GivensSystem base = system_;
    GivensSystem g = base;
    std::vector<double> rowValues(k2);
    std::vector<std::size_t> rowCols(k2);
    const double zero[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    std::size_t dataCols[kMaxDegree + 1];
    double dataRhs[8];
    auto addJumpRow = [&](std::size_t r, double pinv) {
        for (std::size_t j = 0; j < k2; ++j) {
            rowValues[j] = jumps[r * k2 + j] * pinv;
            rowCols[j] = closed_ ? (r + j) % unknowns_ : r + j;
        }
        g.addRow(rowCols.data(), rowValues.data(), k2, zero);
    };
    for (int iter = 1; iter <= kMaxIterations; ++iter) {
        const double pinv = 1.0 / p;
        if (closed_) {
            g = base;
            for (std::size_t r = 0; r < rows; ++r) addJumpRow(r, pinv);
        } else {
            g.clear();
            std::size_t r = 0;
            for (std::size_t it = 0; it < mFit_; ++it) {
                const std::size_t firstCol = interval_[it] - k;
                for (; r < rows && r < firstCol; ++r) addJumpRow(r, pinv);
                for (std::size_t i = 0; i < k1_; ++i) dataCols[i] = firstCol + i;
                for (std::size_t d = 0; d < dims_; ++d) dataRhs[d] = x_[d][it];
                g.addRow(dataCols, &basis_[it * k1_], k1_, dataRhs);
            }
            for (; r < rows; ++r) addJumpRow(r, pinv);
        }
        g.solve(coef_);
        extendPeriodic(coef_);
        fp_ = residualSum(coef_);
        const double f2 = fp_ - s_;
        if (std::fabs(f2) < acc_) return result(FitStatus::Smoothing);
        if (iter == kMaxIterations) return result(FitStatus::IterationLimit);
        const double p2 = p;
        if (!seenBelow) {
            if (!(f2 - f3 > acc_)) {
                // p was too large
                p3 = p2;
                f3 = f2;
                p = p * kShrink;
                if (p <= p1) p = p1 * kNear + p2 * kFar;
                continue;
            }
            if (f2 < 0.0) seenBelow = true;
        }
        if (!seenAbove) {
            if (!(f1 - f2 > acc_)) {
                // p was too small
                p1 = p2;
                f1 = f2;
                p = p / kShrink;
                if (p3 < 0.0) continue;
                if (p >= p3) p = p2 * kFar + p3 * kNear;
                continue;
            }
            if (f2 > 0.0) seenAbove = true;
        }
        if (f2 >= f1 || f2 <= f3) return result(FitStatus::IterationOff);
        p = rationalStep(p1, f1, p2, f2, p3, f3);
    }
    return result(FitStatus::IterationLimit);
}

}  // namespace

CurveFit fitOpenCurve(const std::vector<std::vector<double>>& points, int degree, double s, int nest) {
    return CurveFitter(points, degree, s, nest, false).run();
}

CurveFit fitClosedCurve(const std::vector<std::vector<double>>& points, int degree, double s, int nest) {
    return CurveFitter(points, degree, s, nest, true).run();
}

namespace {

// Two parameters side by side: the same operations on both, one vector
// instruction for each.
typedef double Pair __attribute__((vector_size(16)));

// Evaluation with the degree fixed at compile time, so that the basis
// recurrence unrolls; its divisors come from one table of reciprocal knot
// spans. An ascending run of parameters is taken interval by interval, and
// within an interval two points at a time: they share the knots, the
// reciprocals and the coefficients, and their recurrences do not wait on one
// another. D is the number of coordinates when known at compile time (plane
// curves), else 0.
template <int K, std::size_t D>
void evaluateFixed(const ParametricSpline& spline, const std::vector<double>& u,
                   std::vector<std::vector<double>>& out) {
    const std::vector<double>& knots = spline.knots;
    const double* t = knots.data();
    const std::size_t nt = knots.size();
    const std::size_t last = nt - K - 2;
    const std::size_t dims = D != 0 ? D : spline.coefs.size();
    const double* inv = spanTable<K>(scratch(), knots);
    const std::size_t count = u.size();
    std::size_t j = 0;
    while (j < count) {
        std::size_t l = findInterval(knots, K, u[j]);
        std::size_t runEnd = j + 1;
        while (runEnd < count && u[runEnd] >= u[runEnd - 1]) ++runEnd;
        for (; j < runEnd; ++l) {
            // Points j..e-1 lie in interval l (the last one takes the rest).
            std::size_t e = runEnd;
            if (l < last) {
                const double end = t[l + 1];
                for (e = j; e < runEnd && u[e] < end; ++e) {
                }
            }
            for (; j + 1 < e; j += 2) {
                const Pair x = {u[j], u[j + 1]};
                Pair h[K + 1], left[K + 1], right[K + 1];
                for (std::size_t r = 1; r <= K; ++r) {
                    const double tl = t[l + 1 - r];
                    const double tr = t[l + r];
                    left[r] = x - Pair{tl, tl};
                    right[r] = Pair{tr, tr} - x;
                }
                h[0] = Pair{1.0, 1.0};
                for (std::size_t r = 1; r <= K; ++r) {
                    const double* ir = inv + (r - 1) * nt + l + 1;
                    Pair saved = {0.0, 0.0};
                    for (std::size_t i = 0; i < r; ++i) {
                        const Pair f = h[i] * Pair{ir[i], ir[i]};
                        h[i] = saved + right[i + 1] * f;
                        saved = left[r - i] * f;
                    }
                    h[r] = saved;
                }
                for (std::size_t d = 0; d < dims; ++d) {
                    const double* c = spline.coefs[d].data() + (l - K);
                    Pair sum = {0.0, 0.0};
                    for (std::size_t i = 0; i <= K; ++i) sum += Pair{c[i], c[i]} * h[i];
                    out[d][j] = sum[0];
                    out[d][j + 1] = sum[1];
                }
            }
            if (j < e) {
                double h[K + 1];
                basisAt<K>(t, inv, nt, u[j], l, h);
                for (std::size_t d = 0; d < dims; ++d) {
                    const double* c = spline.coefs[d].data() + (l - K);
                    double sum = 0.0;
                    for (std::size_t i = 0; i <= K; ++i) sum += c[i] * h[i];
                    out[d][j] = sum;
                }
                ++j;
            }
        }
    }
}

}  // namespace

std::vector<std::vector<double>> evaluateCurve(const ParametricSpline& spline, const std::vector<double>& u) {
    std::vector<std::vector<double>> out(spline.coefs.size());
    for (auto& coord : out) coord.resize(u.size());
    const bool plane = spline.coefs.size() == 2;
    switch (spline.degree) {
        case 1: plane ? evaluateFixed<1, 2>(spline, u, out) : evaluateFixed<1, 0>(spline, u, out); break;
        case 2: plane ? evaluateFixed<2, 2>(spline, u, out) : evaluateFixed<2, 0>(spline, u, out); break;
        case 3: plane ? evaluateFixed<3, 2>(spline, u, out) : evaluateFixed<3, 0>(spline, u, out); break;
        case 4: plane ? evaluateFixed<4, 2>(spline, u, out) : evaluateFixed<4, 0>(spline, u, out); break;
        case 5: plane ? evaluateFixed<5, 2>(spline, u, out) : evaluateFixed<5, 0>(spline, u, out); break;
        default: break;
    }
    return out;
}

}  // namespace brovik::fitpack
