// SPDX-License-Identifier: GPL-3.0-or-later
#include "plotting/Canvas.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "model/NumberText.h"
#include "plotting/ColorMaps.h"

namespace brovik {

// Computes what a canvas needs to know before it draws: where a curve's label sits, how measured
// points are coloured and labelled, how large a text box is and which range an axis takes. The
// functions work from their arguments alone, and only the axis limits remember earlier calls.
// Sequences of unequal length are read up to the shortest, and not-a-number values are handled
// explicitly, as they would upset the comparisons.
std::optional<CurveLabel> curveLabel(const std::vector<double>& x, const std::vector<double>& y,
                                     const std::optional<std::string>& value) {
    if (!value) return std::nullopt;
    const std::size_t n = std::min(x.size(), y.size());
    if (n == 0) return std::nullopt;
    CurveLabel label;
    const auto end = value->find("end");
    if (end != std::string::npos) {
        std::optional<std::size_t> best;
        for (std::size_t k = 0; k < n; ++k) {
            // A NaN taken as the first best would stay there, since no x compares greater than it.
            if (std::isnan(x[k])) continue;
            if (!best || x[k] > x[*best]) best = k;
        }
        if (!best) return std::nullopt;
        // The search matches "end" anywhere: "12 end" shows "12 ", and "bend" shows "b".
        label.text = value->substr(0, end);
        label.x = x[*best];
        label.y = y[*best];
        label.atEnd = true;
    } else {
        label.text = *value;
        label.x = x[n / 2];
        label.y = y[n / 2];
        label.rotation = 45;
    }
    return label;
}

std::vector<PointMark> pointMarks(const std::vector<double>& x, const std::vector<double>& y,
                                  const std::vector<double>& z, bool text, int prec) {
    const std::size_t n = std::min({x.size(), y.size(), z.size()});
    double lo = NAN, hi = NAN;
    for (std::size_t k = 0; k < n; ++k) {
        if (std::isnan(y[k])) continue;
        // NaN in lo and hi means that no y has been seen yet.
        lo = std::isnan(lo) ? y[k] : std::min(lo, y[k]);
        hi = std::isnan(hi) ? y[k] : std::max(hi, y[k]);
    }
    const ColorMap plasma = plasmaMap();
    std::vector<PointMark> marks;
    marks.reserve(n);
    for (std::size_t k = 0; k < n; ++k) {
        PointMark m;
        m.x = x[k];
        m.y = y[k];
        // All y equal (or a single point): the map's middle colour rather than
        // the transparent colour of an undefined fraction.
        const double fraction = hi > lo ? (y[k] - lo) / (hi - lo) : (std::isnan(y[k]) ? NAN : 0.5);
        // For y values 2, 3 and 6 the fractions are 0, 0.25 and 1; a NaN y passes on a NaN
        // fraction.
        m.color = plasma(fraction);
        if (text && !std::isnan(z[k])) {
            double shown = roundHalfEven(z[k], prec);
            if (shown == 0) shown = 0.0;  // no "x -0.0"
            m.text = "x " + formatShortest(shown);
        }
        marks.push_back(std::move(m));
    }
    return marks;
}

void AxisLimits::apply(std::pair<double, double> xlim, std::pair<double, double> ylim) {
    // Only the high values are compared, and each axis on its own. After (0, 10), a range (5, 8)
    // is ignored, while (2, 12) replaces both ends.
    if (maxX < xlim.second) {
        x = xlim;
        maxX = xlim.second;
    }
    if (maxY < ylim.second) {
        y = ylim;
        maxY = ylim.second;
    }
}

std::pair<double, double> Canvas::textSize(const std::string& text) const {
    // Characters, not bytes: count the bytes that start a UTF-8 sequence.
    std::size_t chars = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++chars;
    constexpr double fontPixels = 13.0;
    // Five characters give 48.3 by 20.9 pixels.
    return {0.62 * fontPixels * static_cast<double>(chars) + 8.0, 1.3 * fontPixels + 4.0};
}

std::optional<double> leastPositive(const std::vector<double>& values) {
    std::optional<double> best;
    // Zero and negative values have no place on a logarithmic axis, and the finite test drops NaN
    // and infinity.
    for (double v : values)
        if (std::isfinite(v) && v > 0 && (!best || v < *best)) best = v;
    return best;
}

}  // namespace brovik
