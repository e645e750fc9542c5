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
    for (std::size_t k = 1; k < px.size(); ++k) s[k] = s[k - 1] + std::hypot(px[k] - px[k - 1], py[k] - py[k - 1]);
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

std::vector<PlacedText> layoutLabels(const std::vector<LabelRequest>& requests, const Canvas& canvas,
                                     const PixelMap& map) {
    std::vector<PlacedText> placed;
    std::vector<LabelBox> boxes;
    const PlotFrame& f = map.frame;
    for (const LabelRequest& r : requests) {
        const auto [w, h] = canvas.textSize(r.text);
        if (w + 2 * kGap > f.width || h + 2 * kGap > f.height) continue;
        auto candidates = r.atEnd ? fromEnd(r, map, h) : along(r, map, std::max(w / 2, 12.0));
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
            if (std::any_of(boxes.begin(), boxes.end(), [&](const LabelBox& b) { return b.overlaps(padded); }))
                continue;
            double score;
            if (r.atEnd) {
                score = -c.preference;
            } else {
                double nearest = 1e6;
                for (const LabelBox& b : boxes)
                    nearest = std::min(nearest, std::hypot((b.left + b.right) / 2 - cx, (b.top + b.bottom) / 2 - cy));
                score = std::min(nearest, 4 * w) - c.preference * w;
            }
            if (!found || score > bestScore) {
                found = true;
                bestScore = score;
                bestBox = box;
            }
            if (r.atEnd) break;
        }
        if (!found) continue;
        boxes.push_back(bestBox);
        const double cx = (bestBox.left + bestBox.right) / 2, cy = (bestBox.top + bestBox.bottom) / 2;
        placed.push_back(PlacedText{r.text, map.dataX(cx), map.dataY(cy), r.color, r.role});
    }
    return placed;
}

}  // namespace brovik
