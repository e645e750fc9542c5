// SPDX-License-Identifier: GPL-3.0-or-later
#include "curves/ExactContours.h"

#include <cmath>
#include <algorithm>
#include <cstdint>
#include <limits>

namespace brovik {
namespace {

constexpr std::int32_t kNone = -1;

using Grid = ContourGrid;

void fill(Grid& g, const NumArray& data, std::size_t quantity, std::size_t xprop, std::size_t yprop) {
    if (data.rank() != 3 || quantity >= data.dim(1) || xprop >= data.dim(1) || yprop >= data.dim(1)) return;
    g.points = data.dim(0);
    g.lines = data.dim(2);
    const std::size_t n = g.points * g.lines;
    g.x.resize(n);
    g.y.resize(n);
    g.z.resize(n);
    for (std::size_t i = 0; i < g.points; ++i)
        for (std::size_t l = 0; l < g.lines; ++l) {
            const std::size_t k = i * g.lines + l;
            g.x[k] = data(i, xprop, l);
            g.y[k] = data(i, yprop, l);
            g.z[k] = data(i, quantity, l);
        }
}

// Edges are numbered: first the edges along a line, between points i and i+1
// of line l (i * L + l), then the edges across lines, between lines l and l+1
// at point i (alongCount + i * (L - 1) + l). Each edge has two sides, the
// cells before and after it; link[2 * e + side] is the edge the iso-line runs
// on to through that side's cell.
class Tracer {
public:
    Tracer(const Grid& g, double value) : g_(g), value_(value) {
        alongCount_ = (g.points - 1) * g.lines;
        const std::size_t edges = alongCount_ + g.points * (g.lines - 1);
        link_.assign(2 * edges, kNone);
        seen_.assign(edges, false);
        above_.resize(g.z.size());
        for (std::size_t k = 0; k < g.z.size(); ++k) above_[k] = g.z[k] > value;
    }

    std::vector<IsoLine> run() {
        for (std::size_t i = 0; i + 1 < g_.points; ++i)
            for (std::size_t l = 0; l + 1 < g_.lines; ++l) linkCell(i, l);
        std::vector<IsoLine> out;
        const std::size_t edges = seen_.size();
        // Lines that end on the border start at an edge linked on one side only.
        for (std::size_t e = 0; e < edges; ++e) {
            const bool a = link_[2 * e] != kNone, b = link_[2 * e + 1] != kNone;
            if (!seen_[e] && a != b) out.push_back(follow(static_cast<std::int32_t>(e), false));
        }
        for (std::size_t e = 0; e < edges; ++e) {
            if (!seen_[e] && link_[2 * e] != kNone) out.push_back(follow(static_cast<std::int32_t>(e), true));
        }
        return out;
    }

private:
    const Grid& g_;
    double value_;
    std::size_t alongCount_ = 0;
    std::vector<std::int32_t> link_;
    std::vector<bool> seen_;
    std::vector<bool> above_;

    std::size_t node(std::size_t i, std::size_t l) const { return i * g_.lines + l; }
    std::int32_t along(std::size_t i, std::size_t l) const { return static_cast<std::int32_t>(i * g_.lines + l); }
    std::int32_t across(std::size_t i, std::size_t l) const {
        return static_cast<std::int32_t>(alongCount_ + i * (g_.lines - 1) + l);
    }

    bool usable(std::size_t k) const {
        return std::isfinite(g_.z[k]) && std::isfinite(g_.x[k]) && std::isfinite(g_.y[k]);
    }

    void join(std::int32_t e, int sideE, std::int32_t f, int sideF) {
        link_[2 * static_cast<std::size_t>(e) + static_cast<std::size_t>(sideE)] = f;
        link_[2 * static_cast<std::size_t>(f) + static_cast<std::size_t>(sideF)] = e;
    }

    // Cell (i, l): corners a (i, l), b (i+1, l), c (i+1, l+1), d (i, l+1).
    // Its edges: ab along line l, dc along line l+1, ad across at point i,
    // bc across at point i+1. The cell is side 1 of ab and ad, side 0 of dc and bc.
    void linkCell(std::size_t i, std::size_t l) {
        const std::size_t a = node(i, l), b = node(i + 1, l), c = node(i + 1, l + 1), d = node(i, l + 1);
        const bool A = above_[a], B = above_[b], C = above_[c], D = above_[d];
        if (A == B && B == C && C == D) return;
        if (!usable(a) || !usable(b) || !usable(c) || !usable(d)) return;
        const std::int32_t ab = along(i, l), dc = along(i, l + 1), ad = across(i, l), bc = across(i + 1, l);
        if (A != B && B != C && C != D && D != A) {
            // Saddle: the mean of the corners says whether a and c meet through the middle.
            const double mid = 0.25 * (g_.z[a] + g_.z[b] + g_.z[c] + g_.z[d]);
            if ((mid > value_) == A) {
                join(ab, 1, bc, 0);  // around b
                join(ad, 1, dc, 0);  // around d
            } else {
                join(ab, 1, ad, 1);  // around a
                join(bc, 0, dc, 0);  // around c
            }
            return;
        }
        std::int32_t found[2];
        int side[2];
        int n = 0;
        auto take = [&](bool crosses, std::int32_t e, int s) {
            if (crosses && n < 2) {
                found[n] = e;
                side[n] = s;
                ++n;
            }
        };
        take(A != B, ab, 1);
        take(B != C, bc, 0);
        take(D != C, dc, 0);
        take(A != D, ad, 1);
        if (n == 2) join(found[0], side[0], found[1], side[1]);
    }

    void pointOn(std::int32_t e, IsoLine& line) const {
        std::size_t p, q;
        const std::size_t ue = static_cast<std::size_t>(e);
        if (ue < alongCount_) {
            p = ue;             // (i, l)
            q = ue + g_.lines;  // (i+1, l)
        } else {
            const std::size_t k = ue - alongCount_;
            const std::size_t i = k / (g_.lines - 1), l = k % (g_.lines - 1);
            p = node(i, l);
            q = node(i, l + 1);
        }
        const double frac = (g_.z[q] - value_) / (g_.z[q] - g_.z[p]);
        line.x.push_back(g_.x[p] * frac + g_.x[q] * (1.0 - frac));
        line.y.push_back(g_.y[p] * frac + g_.y[q] * (1.0 - frac));
    }

    IsoLine follow(std::int32_t start, bool loop) {
        IsoLine line;
        std::int32_t prev = kNone, cur = start;
        while (cur != kNone && !seen_[static_cast<std::size_t>(cur)]) {
            seen_[static_cast<std::size_t>(cur)] = true;
            pointOn(cur, line);
            const std::int32_t s0 = link_[2 * static_cast<std::size_t>(cur)];
            const std::int32_t s1 = link_[2 * static_cast<std::size_t>(cur) + 1];
            const std::int32_t next = (prev == kNone) ? (s0 != kNone ? s0 : s1) : (s0 == prev ? s1 : s0);
            prev = cur;
            cur = next;
        }
        if (loop && cur == start && line.x.size() > 1) {
            line.x.push_back(line.x.front());
            line.y.push_back(line.y.front());
            line.closed = true;
        }
        return line;
    }
};

}  // namespace

ContourGrid::ContourGrid(const NumArray& data, std::size_t quantity, std::size_t xprop, std::size_t yprop) {
    fill(*this, data, quantity, xprop, yprop);
    for (double v : z) {
        if (std::isnan(v)) continue;
        low = std::min(low, v);
        high = std::max(high, v);
    }
}

std::vector<IsoLine> ContourGrid::isoLines(double contourValue) const {
    // A value outside the data's range crosses no edge.
    if (std::isnan(contourValue) || points < 2 || lines < 2 || !(contourValue >= low && contourValue < high))
        return {};
    return Tracer(*this, contourValue).run();
}

std::vector<IsoLine> exactContours(const NumArray& data, std::size_t quantity, std::size_t xprop, std::size_t yprop,
                                   double contourValue) {
    return ContourGrid(data, quantity, xprop, yprop).isoLines(contourValue);
}

ContourPoints joinIsoLines(const std::vector<IsoLine>& lines) {
    ContourPoints out;
    for (const IsoLine& line : lines) {
        if (!out.x.empty()) out.split.push_back(static_cast<long long>(out.x.size()));
        out.x.insert(out.x.end(), line.x.begin(), line.x.end());
        out.y.insert(out.y.end(), line.y.begin(), line.y.end());
        out.closed.push_back(line.closed);
    }
    return out;
}

}  // namespace brovik
