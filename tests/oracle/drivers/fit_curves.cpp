// SPDX-License-Identifier: GPL-3.0-or-later
// Fits many curves in one run for the differential check against scipy:
// one JSON case per input line {"x":[..],"y":[..],"k":3,"s":0.0,"closed":false,
// "nest":n,"points":100}, one JSON answer per output line with the knots, the
// residual sum, the status and the curve at `points` parameter values; or
// {"error": text} when the fit refuses the input.
#include <iostream>
#include <string>

#include "curves/fitpack/CurveFit.h"
#include "text/Json.h"

using namespace brovik;

int main() {
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.empty()) continue;
        Value c = parseJson(line);
        std::vector<std::vector<double>> pts(2);
        for (const Value& v : c.asMap().at("x").asList()) pts[0].push_back(v.toDouble());
        for (const Value& v : c.asMap().at("y").asList()) pts[1].push_back(v.toDouble());
        const int k = static_cast<int>(c.asMap().at("k").asInt());
        const double s = c.asMap().at("s").toDouble();
        const bool closed = c.asMap().at("closed").asBool();
        const int nest = static_cast<int>(c.asMap().at("nest").asInt());
        const int points = static_cast<int>(c.asMap().at("points").asInt());
        Map out;
        try {
            fitpack::CurveFit fit = closed ? fitpack::fitClosedCurve(pts, k, s, nest) : fitpack::fitOpenCurve(pts, k, s, nest);
            std::vector<double> u(static_cast<std::size_t>(points));
            for (int j = 0; j < points; ++j) u[static_cast<std::size_t>(j)] = j / static_cast<double>(points - 1);
            auto curve = fitpack::evaluateCurve(fit.spline, u);
            out.set("t", NumArray::vector(fit.spline.knots));
            out.set("fp", fit.fp);
            out.set("ier", static_cast<int>(fit.status));
            out.set("x", NumArray::vector(curve[0]));
            out.set("y", NumArray::vector(curve[1]));
        } catch (const fitpack::FitInputError& e) {
            out.set("error", e.what());
        }
        std::cout << toJson(Value(std::move(out))) << '\n';
    }
    return 0;
}
