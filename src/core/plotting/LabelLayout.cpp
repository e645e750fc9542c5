// SPDX-License-Identifier: GPL-3.0-or-later
#include "plotting/LabelLayout.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace brovik {

namespace {
double fwd(double v, bool log) { return log ? std::log10(v) : v; }
double back(double v, bool log) { return log ? std::pow(10.0, v) : v; }
constexpr double kGap = 2.0;  // pixels kept free around every box
}  // namespace

double PixelMap::px(double v) const {
    const double a = fwd(x.lower, x.log), b = fwd(x.upper, x.log);
    return frame.left + (fwd(v, x.log) - a) / (b - a) * frame.width;
}

double PixelMap::py(double v) const {
    const double a = fwd(y.lower, y.log), b = fwd(y.upper, y.log);
    return frame.top + (b - fwd(v, y.log)) / (b - a) * frame.height;
}

double PixelMap::dataX(double p) const {
    const double a = fwd(x.lower, x.log), b = fwd(x.upper, x.log);
    return back(a + (p - frame.left) / frame.width * (b - a), x.log);
}

double PixelMap::dataY(double p) const {
    const double a = fwd(y.lower, y.log), b = fwd(y.upper, y.log);
    return back(b - (p - frame.top) / frame.height * (b - a), y.log);
}

LabelBox boxOf(const Canvas& canvas, const PixelMap& map, const std::string& text, double x, double y) {
    const auto [w, h] = canvas.textSize(text);
    const double cx = map.px(x), cy = map.py(y);
    return LabelBox{cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2};
}

namespace {

struct Candidate {
    double cx, cy;       // centre in pixels
    double preference;   // smaller is better among equally free places
};

// Points along the line in pixels, every `spacing` pixels of its length.
std::vector<Candidate> along(const LabelRequest& r, const PixelMap& map, double spacing) {
    std::vector<double> px, py;
    for (std::size_t k = 0; k < std::min(r.x.size(), r.y.size()); ++k) {
        if (!map.x.contains(r.x[k]) || !map.y.contains(r.y[k])) continue;
        px.push_back(map.px(r.x[k]));
        py.push_back(map.py(r.y[k]));
    }
    std::vector<Candidate> out;
    if (px.empty()) return out;
    std::vector<double> s(px.size(), 0.0);
    for (std::size_t k = 1; k < px.size(); ++k) {
        const double dx = px[k] - px[k - 1], dy = py[k] - py[k - 1];
        s[k] = s[k - 1] + std::sqrt(dx * dx + dy * dy);
    }
    const double total = s.back();
    if (total <= 0) return {Candidate{px[0], py[0], 0}};
    const int count = std::max(1, static_cast<int>(total / spacing));
    std::size_t seg = 0;
    for (int j = 0; j <= count; ++j) {
        const double f = (j + 0.5) / (count + 1);
        const double at = f * total;
        while (seg + 2 < s.size() && s[seg + 1] < at) ++seg;
        const double len = s[seg + 1] - s[seg];
        const double t = len > 0 ? (at - s[seg]) / len : 0;
        out.push_back(Candidate{px[seg] + t * (px[seg + 1] - px[seg]), py[seg] + t * (py[seg + 1] - py[seg]),
                                r.closed ? 0.0 : std::fabs(f - 0.5)});
    }
    return out;
}

// The end of a curve (its point of largest x) and then points back along it.
std::vector<Candidate> fromEnd(const LabelRequest& r, const PixelMap& map, double spacing) {
    std::vector<Candidate> out;
    const std::size_t n = std::min(r.x.size(), r.y.size());
    std::size_t end = n;
    for (std::size_t k = 0; k < n; ++k)
        if (std::isfinite(r.x[k]) && (end == n || r.x[k] > r.x[end])) end = k;
    if (end == n) return out;
    double lastX = std::numeric_limits<double>::quiet_NaN(), lastY = 0;
    int rank = 0;
    for (std::size_t k = end + 1; k-- > 0;) {
        if (!std::isfinite(r.y[k]) || !std::isfinite(r.x[k])) continue;
        const double cx = map.px(std::clamp(r.x[k], map.x.lower, map.x.upper));
        const double cy = map.py(std::clamp(r.y[k], map.y.lower, map.y.upper));
        if (!std::isnan(lastX) && std::hypot(cx - lastX, cy - lastY) < spacing) continue;
        out.push_back(Candidate{cx, cy, static_cast<double>(rank++)});
        lastX = cx;
        lastY = cy;
    }
    return out;
}

}  // namespace

namespace {

// The pixel length of a line inside the axis ranges.
double pixelLength(const LabelRequest& r, const PixelMap& map) {
    double total = 0, lastX = 0, lastY = 0;
    bool have = false;
    for (std::size_t k = 0; k < std::min(r.x.size(), r.y.size()); ++k) {
        if (!map.x.contains(r.x[k]) || !map.y.contains(r.y[k])) {
            have = false;
            continue;
        }
        const double px = map.px(r.x[k]), py = map.py(r.y[k]);
        if (have) total += std::sqrt((px - lastX) * (px - lastX) + (py - lastY) * (py - lastY));
        lastX = px;
        lastY = py;
        have = true;
    }
    return total;
}

class Layout {
public:
    Layout(const Canvas& canvas, const PixelMap& map, const std::vector<std::pair<double, double>>& keepFree)
        : canvas_(canvas), map_(map) {
        // A curve's first point stays visible: a small square around it is kept free.
        constexpr double half = 6.0;
        for (const auto& [x, y] : keepFree) {
            if (!map.x.contains(x) || !map.y.contains(y)) continue;
            const double cx = map.px(x), cy = map.py(y);
            obstacles_.push_back(LabelBox{cx - half, cy - half, cx + half, cy + half});
        }
    }

    // Places the label of r, of the given size in pixels, at its best free
    // place; false when it has none.
    bool place(const LabelRequest& r, std::pair<double, double> size) {
        const PlotFrame& f = map_.frame;
        const auto [w, h] = size;
        if (w + 2 * kGap > f.width || h + 2 * kGap > f.height) return false;
        auto candidates = r.atEnd ? fromEnd(r, map_, h) : along(r, map_, std::max(w / 2, 12.0));
        bool found = false;
        LabelBox bestBox;
        double bestScore = -std::numeric_limits<double>::infinity();
        for (const Candidate& c : candidates) {
            // Keep the box inside the plot area; a curve-end label slides in.
            double cx = c.cx, cy = c.cy;
            const double minX = f.left + kGap + w / 2, maxX = f.left + f.width - kGap - w / 2;
            const double minY = f.top + kGap + h / 2, maxY = f.top + f.height - kGap - h / 2;
            if (r.atEnd) {
                cx = std::clamp(cx, minX, maxX);
                cy = std::clamp(cy, minY, maxY);
            } else if (cx < minX || cx > maxX || cy < minY || cy > maxY) {
                continue;
            }
            const LabelBox box{cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2};
            const LabelBox padded{box.left - kGap, box.top - kGap, box.right + kGap, box.bottom + kGap};
            const auto hits = [&](const LabelBox& b) { return b.overlaps(padded); };
            if (std::any_of(boxes_.begin(), boxes_.end(), hits) || std::any_of(obstacles_.begin(), obstacles_.end(), hits))
                continue;
            double score;
            if (r.atEnd) {
                score = -c.preference;
            } else {
                double nearest2 = 1e12;
                for (const LabelBox& b : boxes_) {
                    const double dx = (b.left + b.right) / 2 - cx, dy = (b.top + b.bottom) / 2 - cy;
                    nearest2 = std::min(nearest2, dx * dx + dy * dy);
                }
                score = std::min(std::sqrt(nearest2), 4 * w) - c.preference * w;
            }
            if (!found || score > bestScore) {
                found = true;
                bestScore = score;
                bestBox = box;
            }
            if (r.atEnd) break;
        }
        if (!found) return false;
        boxes_.push_back(bestBox);
        const double cx = (bestBox.left + bestBox.right) / 2, cy = (bestBox.top + bestBox.bottom) / 2;
        placed_.push_back(PlacedText{r.text, map_.dataX(cx), map_.dataY(cy), r.color, r.role});
        return true;
    }

    std::vector<PlacedText> take() { return std::move(placed_); }

private:
    const Canvas& canvas_;
    const PixelMap& map_;
    std::vector<LabelBox> boxes_, obstacles_;
    std::vector<PlacedText> placed_;
};

}  // namespace

std::vector<PlacedText> layoutLabels(const std::vector<LabelRequest>& requests, const Canvas& canvas,
                                     const PixelMap& map, const std::vector<std::pair<double, double>>& keepFree) {
    Layout layout(canvas, map, keepFree);
    std::vector<std::pair<double, double>> sizes;
    sizes.reserve(requests.size());
    for (const LabelRequest& r : requests) sizes.push_back(canvas.textSize(r.text));
    // Curve-end labels keep to their curves' ends and go first.
    for (std::size_t i = 0; i < requests.size(); ++i)
        if (requests[i].atEnd) layout.place(requests[i], sizes[i]);

    // Labels along lines: the pieces of one value (same text and colour)
    // together, longest first; a piece shorter than three label widths
    // carries none.
    struct Piece {
        std::size_t request;
        double length;
    };
    std::vector<std::vector<Piece>> values;
    std::vector<std::pair<std::string, Rgba>> keys;
    for (std::size_t i = 0; i < requests.size(); ++i) {
        const LabelRequest& r = requests[i];
        if (r.atEnd) continue;
        const double length = pixelLength(r, map);
        if (length < 3 * sizes[i].first) continue;
        const std::pair<std::string, Rgba> key{r.text, r.color};
        auto at = std::find(keys.begin(), keys.end(), key);
        if (at == keys.end()) {
            keys.push_back(key);
            values.emplace_back();
            at = keys.end() - 1;
        }
        values[static_cast<std::size_t>(at - keys.begin())].push_back(Piece{i, length});
    }
    for (auto& pieces : values)
        std::stable_sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) { return a.length > b.length; });
    // Every value gets one label first, on its longest piece that has room;
    // then the other pieces take one each where there is room left.
    constexpr std::size_t none = static_cast<std::size_t>(-1);
    std::vector<std::size_t> labelled(values.size(), none);
    for (std::size_t v = 0; v < values.size(); ++v)
        for (std::size_t k = 0; k < values[v].size(); ++k)
            if (const std::size_t i = values[v][k].request; layout.place(requests[i], sizes[i])) {
                labelled[v] = k;
                break;
            }
    for (std::size_t v = 0; v < values.size(); ++v)
        for (std::size_t k = 0; k < values[v].size(); ++k)
            if (const std::size_t i = values[v][k].request; labelled[v] != none && k != labelled[v])
                layout.place(requests[i], sizes[i]);
    return layout.take();
}

}  // namespace brovik
