// SPDX-License-Identifier: GPL-3.0-or-later
#include "curves/SmoothingSpline.h"

#include <algorithm>
#include <cmath>

#include "curves/fitpack/CurveFit.h"
#include "model/NumberText.h"

namespace brovik {
namespace {

// Where a cut position falls: a negative position counts from the end, and
// positions are clamped to 0..size.
std::size_t slicePosition(long long pos, std::size_t size) {
    const long long n = static_cast<long long>(size);
    if (pos < 0) pos = std::max(0LL, pos + n);
    return static_cast<std::size_t>(std::min(pos, n));
}

}  // namespace

int splineDegree(std::string_view kind) {
    if (kind == "Linear") return 1;
    if (kind == "Quadratic") return 2;
    if (kind == "Cubic") return 3;
    throw SplineError("Unknown smoothing order \"" + std::string(kind) + "\".");
}

double readTolerance(std::string_view text) {
    std::optional<double> v = parseDouble(text);
    if (!v || !std::isfinite(*v)) throw SplineError("The smoothness \"" + std::string(text) + "\" is not a number.");
    return *v;
}

CurveMap computeSpline(const std::vector<double>& x, const std::vector<double>& y, const std::vector<long long>& split,
                       std::string_view kind, std::string_view tolerance, int points) {
    return computeSpline(x, y, split, kind, readTolerance(tolerance), points);
}

CurveMap computeSpline(const std::vector<double>& x, const std::vector<double>& y, const std::vector<long long>& split,
                       std::string_view kind, double tolerance, int points) {
    const int k = splineDegree(kind);
    if (!std::isfinite(tolerance)) throw SplineError("The smoothness is not a number.");
    if (x.size() != y.size()) throw SplineError("The curve has unequal numbers of x and y values.");
    const double scaled = tolerance * 10.0;

    std::vector<double> params;
    if (points > 0) {
        params.resize(static_cast<std::size_t>(points));
        const double last = static_cast<double>(points - 1);
        for (int j = 0; j < points; ++j) params[static_cast<std::size_t>(j)] = points == 1 ? 0.0 : j / last;
    }

    CurveMap out;
    const std::size_t pieces = split.size() + 1;
    for (std::size_t j = 0; j < pieces; ++j) {
        const std::size_t begin = j == 0 ? 0 : slicePosition(split[j - 1], x.size());
        const std::size_t end = j == split.size() ? x.size() : slicePosition(split[j], x.size());
        if (end <= begin || end - begin <= 3) continue;
        const std::size_t m = end - begin;

        std::vector<std::vector<double>> coords{{x.begin() + static_cast<std::ptrdiff_t>(begin),
                                                 x.begin() + static_cast<std::ptrdiff_t>(end)},
                                                {y.begin() + static_cast<std::ptrdiff_t>(begin),
                                                 y.begin() + static_cast<std::ptrdiff_t>(end)}};
        const bool closed = coords[0].front() == coords[0].back();
        if (closed) coords[1].back() = coords[1].front();
        const double s = scaled * scaled * static_cast<double>(m - 1);
        int nest = static_cast<int>(m) + 2 * k;
        if (!closed && s == 0.0) nest = static_cast<int>(m) + k + 1;
        nest = std::max(nest, 2 * k + 3);

        fitpack::CurveFit fit;
        try {
            fit = closed ? fitpack::fitClosedCurve(coords, k, s, nest) : fitpack::fitOpenCurve(coords, k, s, nest);
        } catch (const fitpack::FitInputError& e) {
            throw SplineError(std::string("Cannot fit a curve through these points: ") + e.what() + ".");
        }
        std::vector<std::vector<double>> curve = fitpack::evaluateCurve(fit.spline, params);
        out.push_back(CurveRecord{std::to_string(j), std::move(curve[0]), std::move(curve[1]), closed});
    }
    return out;
}

}  // namespace brovik
