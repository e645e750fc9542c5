// SPDX-License-Identifier: GPL-3.0-or-later
// Evaluates the 1-D interpolant for the oracle check. Reads a JSON list of
// cases {"kind": "cubic", "x": [...], "y": [...], "t": [...]} from standard
// input and writes a JSON list with, per case, the values at t (null for
// not-a-number) or {"error": reason}.
#include <cmath>
#include <iostream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "text/Json.h"
#include "interpolation/Interpolant.h"

using namespace brovik;

namespace {

std::vector<double> numbers(const Value& list) {
    std::vector<double> out;
    for (const Value& v : list.asList()) {
        if (v.isNull()) {
            out.push_back(std::numeric_limits<double>::quiet_NaN());
        } else if (v.isText()) {
            out.push_back(v.asText() == "-inf" ? -HUGE_VAL : HUGE_VAL);
        } else {
            out.push_back(v.toDouble());
        }
    }
    return out;
}

}  // namespace

int main() {
    std::string text((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    Value cases = parseJson(text);
    List results;
    for (const Value& c : cases.asList()) {
        try {
            auto kind = parseInterpolantKind(c.asMap().at("kind").asText());
            if (!kind) throw InterpolantError("unknown kind");
            Interpolant f(numbers(c.asMap().at("x")), *kind);
            results.emplace_back(NumArray::vector(f.evaluate(numbers(c.asMap().at("y")), numbers(c.asMap().at("t")))));
        } catch (const InterpolantError& e) {
            results.emplace_back(Map{{"error", e.what()}});
        }
    }
    std::cout << toJson(Value(std::move(results))) << "\n";
    return 0;
}
