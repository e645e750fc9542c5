// SPDX-License-Identifier: GPL-3.0-or-later
#include "plotting/Envelope.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace brovik {

namespace {
constexpr std::size_t kSlabs = 64;
}

Envelope::Envelope(const NumArray& data, std::size_t xprop, std::size_t yprop) {
    if (data.rank() != 3 || xprop >= data.dim(1) || yprop >= data.dim(1) || data.dim(0) == 0 || data.dim(2) == 0)
        return;
    const std::size_t P = data.dim(0), L = data.dim(2);
    auto add = [&](std::size_t i, std::size_t l) {
        const double x = data(i, xprop, l), y = data(i, yprop, l);
        if (!std::isfinite(x) || !std::isfinite(y)) return;
        if (!x_.empty() && x_.back() == x && y_.back() == y) return;
        x_.push_back(x);
        y_.push_back(y);
    };
    for (std::size_t i = 0; i < P; ++i) add(i, 0);
    for (std::size_t l = 1; l < L; ++l) add(P - 1, l);
    if (L > 1)
        for (std::size_t i = P - 1; i-- > 0;) add(i, L - 1);
    for (std::size_t l = L - 1; l-- > 1;) add(0, l);
    if (x_.size() > 1 && x_.front() == x_.back() && y_.front() == y_.back()) {
        x_.pop_back();
        y_.pop_back();
    }
    if (empty()) return;

    const auto [xlo, xhi] = std::minmax_element(x_.begin(), x_.end());
    const auto [ylo, yhi] = std::minmax_element(y_.begin(), y_.end());
    x0_ = *xlo;
    spanX_ = *xhi - *xlo > 0 ? *xhi - *xlo : 1.0;
    spanY_ = *yhi - *ylo > 0 ? *yhi - *ylo : 1.0;
    slabWidth_ = spanX_ / kSlabs;
    slabs_.assign(kSlabs, {});
    const std::size_t n = x_.size();
    for (std::size_t e = 0; e < n; ++e) {
        const std::size_t f = (e + 1) % n;
        std::size_t a = slabOf(std::min(x_[e], x_[f])), b = slabOf(std::max(x_[e], x_[f]));
        for (std::size_t s = a; s <= b; ++s) slabs_[s].push_back(e);
    }
}

std::size_t Envelope::slabOf(double x) const {
    const double s = std::floor((x - x0_) / slabWidth_);
    if (!(s > 0)) return 0;
    return std::min(kSlabs - 1, static_cast<std::size_t>(s));
}

Polyline Envelope::outline() const {
    Polyline p{x_, y_};
    if (!x_.empty()) {
        p.x.push_back(x_.front());
        p.y.push_back(y_.front());
    }
    return p;
}

bool Envelope::contains(double px, double py) const {
    if (empty()) return true;
    if (!std::isfinite(px) || !std::isfinite(py)) return false;
    if (px < x0_ || px > x0_ + spanX_) return false;
    // Count the edges crossed by the ray upwards from the point (half-open in x).
    const std::size_t n = x_.size();
    bool inside = false;
    for (std::size_t e : slabs_[slabOf(px)]) {
        const std::size_t f = (e + 1) % n;
        const double xa = x_[e], xb = x_[f];
        if ((xa <= px) == (xb <= px)) continue;
        const double t = (px - xa) / (xb - xa);
        const double y = y_[e] + t * (y_[f] - y_[e]);
        if (y >= py) inside = !inside;
    }
    return inside;
}

void Envelope::crossings(double ax, double ay, double bx, double by, std::vector<double>& ts) const {
    const std::size_t n = x_.size();
    const std::size_t s0 = slabOf(std::min(ax, bx)), s1 = slabOf(std::max(ax, bx));
    const double dx = bx - ax, dy = by - ay;
    for (std::size_t s = s0; s <= s1; ++s) {
        for (std::size_t e : slabs_[s]) {
            const std::size_t f = (e + 1) % n;
            const double ex = x_[f] - x_[e], ey = y_[f] - y_[e];
            const double den = dx * ey - dy * ex;
            if (den == 0) continue;
            const double wx = x_[e] - ax, wy = y_[e] - ay;
            const double t = (wx * ey - wy * ex) / den;
            const double u = (wx * dy - wy * dx) / den;
            if (t > 0 && t < 1 && u >= 0 && u <= 1) ts.push_back(t);
        }
    }
}

std::vector<Polyline> Envelope::clip(const std::vector<double>& x, const std::vector<double>& y) const {
    std::vector<Polyline> out;
    const std::size_t n = std::min(x.size(), y.size());
    if (empty()) {
        if (n >= 2) out.push_back(Polyline{{x.begin(), x.begin() + static_cast<long>(n)},
                                           {y.begin(), y.begin() + static_cast<long>(n)}});
        return out;
    }
    Polyline cur;
    auto flush = [&] {
        if (cur.x.size() >= 2) out.push_back(std::move(cur));
        cur = Polyline{};
    };
    auto put = [&](double px, double py) {
        if (!cur.x.empty() && cur.x.back() == px && cur.y.back() == py) return;
        cur.x.push_back(px);
        cur.y.push_back(py);
    };
    std::vector<double> ts;
    for (std::size_t k = 0; k + 1 < n; ++k) {
        const double ax = x[k], ay = y[k], bx = x[k + 1], by = y[k + 1];
        if (!std::isfinite(ax) || !std::isfinite(ay) || !std::isfinite(bx) || !std::isfinite(by)) {
            flush();
            continue;
        }
        ts.assign({0.0, 1.0});
        crossings(ax, ay, bx, by, ts);
        std::sort(ts.begin(), ts.end());
        for (std::size_t j = 0; j + 1 < ts.size(); ++j) {
            const double t0 = ts[j], t1 = ts[j + 1];
            if (t1 <= t0) continue;
            const double tm = 0.5 * (t0 + t1);
            if (contains(ax + tm * (bx - ax), ay + tm * (by - ay))) {
                put(ax + t0 * (bx - ax), ay + t0 * (by - ay));
                put(ax + t1 * (bx - ax), ay + t1 * (by - ay));
            } else {
                flush();
            }
        }
    }
    flush();
    return out;
}

std::pair<std::size_t, double> Envelope::nearest(double px, double py) const {
    const std::size_t n = x_.size();
    std::size_t best = 0;
    double bestT = 0, bestD = std::numeric_limits<double>::infinity();
    for (std::size_t e = 0; e < n; ++e) {
        const std::size_t f = (e + 1) % n;
        const double ex = (x_[f] - x_[e]) / spanX_, ey = (y_[f] - y_[e]) / spanY_;
        const double wx = (px - x_[e]) / spanX_, wy = (py - y_[e]) / spanY_;
        const double len2 = ex * ex + ey * ey;
        const double t = len2 > 0 ? std::clamp((wx * ex + wy * ey) / len2, 0.0, 1.0) : 0.0;
        const double dx = wx - t * ex, dy = wy - t * ey;
        const double d = dx * dx + dy * dy;
        if (d < bestD) {
            bestD = d;
            best = e;
            bestT = t;
        }
    }
    return {best, bestT};
}

Polyline Envelope::pathBetween(double fromX, double fromY, double toX, double toY) const {
    Polyline path;
    if (empty()) return path;
    const std::size_t n = x_.size();
    auto [ea, ta] = nearest(fromX, fromY);
    auto [eb, tb] = nearest(toX, toY);
    auto at = [&](std::size_t e, double t, double& px, double& py) {
        const std::size_t f = (e + 1) % n;
        px = x_[e] + t * (x_[f] - x_[e]);
        py = y_[e] + t * (y_[f] - y_[e]);
    };
    auto edgeLength = [&](std::size_t e) {
        const std::size_t f = (e + 1) % n;
        return std::hypot((x_[f] - x_[e]) / spanX_, (y_[f] - y_[e]) / spanY_);
    };
    double total = 0;
    for (std::size_t e = 0; e < n; ++e) total += edgeLength(e);
    // Forward distance from a to b along the outline's direction.
    double forward;
    if (ea == eb && tb >= ta) {
        forward = (tb - ta) * edgeLength(ea);
    } else {
        forward = (1 - ta) * edgeLength(ea);
        for (std::size_t e = (ea + 1) % n; e != eb; e = (e + 1) % n) forward += edgeLength(e);
        forward += tb * edgeLength(eb);
    }
    double px, py;
    at(ea, ta, px, py);
    path.x.push_back(px);
    path.y.push_back(py);
    if (forward <= total - forward) {
        if (!(ea == eb && tb >= ta)) {
            for (std::size_t e = ea;;) {
                e = (e + 1) % n;
                path.x.push_back(x_[e]);
                path.y.push_back(y_[e]);
                if (e == eb) break;
            }
        }
    } else {
        for (std::size_t e = ea; e != eb; e = (e + n - 1) % n) {
            path.x.push_back(x_[e]);
            path.y.push_back(y_[e]);
        }
    }
    at(eb, tb, px, py);
    path.x.push_back(px);
    path.y.push_back(py);
    return path;
}

}  // namespace brovik
