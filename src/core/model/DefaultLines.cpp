// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/DefaultLines.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

#include "model/LineColors.h"
#include "model/PlotSettings.h"
#include "model/Properties.h"

namespace brovik {

namespace {

struct Extent {
    double low = 0, high = 0;
};

std::optional<Extent> extentOf(const NumArray& d, std::size_t p) {
    std::optional<Extent> e;
    if (d.rank() != 3 || p >= d.dim(1)) return e;
    for (std::size_t i = 0; i < d.dim(0); ++i)
        for (std::size_t l = 0; l < d.dim(2); ++l) {
            const double v = d(i, p, l);
            if (!std::isfinite(v)) continue;
            if (!e) e = Extent{v, v};
            e->low = std::min(e->low, v);
            e->high = std::max(e->high, v);
        }
    return e;
}

int decimalsOf(double step) { return step >= 1 ? 0 : static_cast<int>(std::ceil(-std::log10(step) - 1e-9)); }

std::string numberText(double v, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

// A line's own value with up to six decimals and no trailing zeros.
std::string trimmedText(double v) {
    std::string t = numberText(v, 6);
    t.erase(t.find_last_not_of('0') + 1);
    if (t.back() == '.') t.pop_back();
    return t == "-0" ? "0" : t;
}

// The multiples of step from low to high as a range text; very small steps,
// where the range's margin of 0.001 would add a value, as a list.
std::string stepText(double low, double high, double step) {
    const int dec = decimalsOf(step);
    if (step >= 0.01) return "(" + numberText(low, dec) + "," + numberText(high, dec) + "," + numberText(step, dec) + ")";
    std::string text;
    for (double k = std::round(low / step); k * step <= high + step * 1e-9; k += 1) {
        if (!text.empty()) text += ",";
        text += numberText(k * step, dec);
    }
    return text;
}

// The multiples of step inside [low, high], leaving out a top value within a
// fifth of a step of high (its line would be a dot at the peak).
std::optional<std::string> multiples(double low, double high, double step) {
    double first = std::ceil(low / step - 1e-9) * step;
    double last = std::floor(high / step + 1e-9) * step;
    if (high - last < 0.2 * step) last -= step;
    if (last < first) return std::nullopt;
    return stepText(first, last, step);
}

Map isoLine(const std::string& property, const std::string& range, bool active) {
    LineSetting s = LineSetting::defaults(property);
    s.range = range;
    s.active = active;
    s.lineWidth = "2";
    // Smoothed lightly: the map bounds how far a line may bend.
    s.interpol = "Cubic";
    s.tolerance = "2";
    return s.toRecord();
}

// The curves: the first and the last line and the multiples of a rounded step
// between them, about seven in all.
std::string curveValues(std::vector<double> values) {
    values.erase(std::remove_if(values.begin(), values.end(), [](double v) { return !std::isfinite(v); }),
                 values.end());
    if (values.empty()) return "(min,max,5)";
    std::sort(values.begin(), values.end());
    const double low = values.front(), high = values.back();
    if (high - low <= 0) return trimmedText(low);
    const double step = niceStep((high - low) / 7);
    // Ends on the step: the range text the user would type.
    const auto onStep = [&](double v) { return std::fabs(v / step - std::round(v / step)) < 1e-9; };
    if (onStep(low) && onStep(high) && step >= 0.01)
        return "(" + trimmedText(low) + "," + trimmedText(high) + "," + trimmedText(step) + ")";
    std::vector<double> picked{low};
    for (double k = std::ceil(low / step); k * step < high; k += 1)
        if (k * step - low > step / 2 && high - k * step > step / 2) picked.push_back(k * step);
    picked.push_back(high);
    std::string text;
    for (double v : picked) {
        if (!text.empty()) text += ",";
        text += trimmedText(v);
    }
    return text;
}

}  // namespace

double niceStep(double least) {
    if (!(least > 0) || !std::isfinite(least)) return 1.0;
    double decade = std::pow(10.0, std::floor(std::log10(least)));
    for (double f : {1.0, 2.0, 5.0, 10.0})
        if (f * decade >= least * (1 - 1e-12)) return f * decade;
    return 10.0 * decade;
}

Map defaultLineSettings(int plotIndex, const NumArray& data, const std::vector<double>& lineValues,
                        const std::string& interpolationProperty) {
    Map lines;
    LineSetting curves = LineSetting::defaults(interpolationProperty);
    curves.range = curveValues(lineValues);
    curves.lineWidth = "2";
    lines.set("0", curves.toRecord());
    auto add = [&](const std::string& property, const std::optional<std::string>& range, bool active = true) {
        if (range) lines.set(std::to_string(lines.size()), isoLine(property, *range, active));
    };
    if (plotIndex == 2) {
        if (auto e = extentOf(data, Power); e && e->high > 0) {
            const double low = std::max(e->low, 0.0);
            const double step = niceStep((e->high - low) / 8);
            add("Power", multiples(std::max(low, step), e->high, step));
        }
    } else if (plotIndex == 3) {
        if (auto e = extentOf(data, TotalEfficiency); e && e->high > 0) {
            // The useful part of the map: from about 30 points below the peak.
            add("Total Efficiency", multiples(std::max(5.0, e->high - 30), e->high, 5.0));
        }
        if (auto e = extentOf(data, FanEnergyIndex); e && e->high > 0)
            add("FEI", multiples(std::max(0.5, e->low), e->high, 0.1), false);
    } else if (plotIndex == 4) {
        if (auto e = extentOf(data, Noise)) {
            const double step = e->high - e->low > 60 ? 10.0 : 5.0;
            add("Noise", multiples(e->low, e->high, step));
        }
    }
    return lines;
}

}  // namespace brovik
