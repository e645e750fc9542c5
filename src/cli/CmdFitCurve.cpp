// SPDX-License-Identifier: GPL-3.0-or-later
// brovik-cli fit-curve: smoothing splines through ordered points, read as one
// JSON record from standard input, printed as a curve map.
#include <cmath>
#include <iostream>
#include <string>

#include "Cli.h"
#include "curves/SmoothingSpline.h"
#include "text/Json.h"
#include "model/RecordKeys.h"

namespace brovik::cli {
namespace {

// Fits smoothing splines through the points of one JSON record from standard input and prints the
// curves as a map of "x" and "y" arrays by key. numbersOf turns each list into doubles, with null
// as not-a-number and "inf" or "-inf" as infinities; a missing key gives an empty list.
// runFitCurve checks the split indices and the point count, then passes everything to
// computeSpline. A SplineError is printed as a JSON object with exit status 1, while malformed
// input is thrown as a CliFailure.
std::vector<double> numbersOf(const Value* v, const char* key) {
    std::vector<double> out;
    if (!v) return out;
    if (v->isArray()) return v->asArray().data();
    if (!v->isList()) throw CliFailure(std::string("\"") + key + "\" must be a list of numbers");
    for (const Value& e : v->asList()) {
        if (e.isNumber()) {
            out.push_back(e.toDouble());
        } else if (e.isNull()) {
            out.push_back(std::nan(""));
        } else if (e.isText() && (e.asText() == "inf" || e.asText() == "-inf")) {
            out.push_back(e.asText() == "inf" ? HUGE_VAL : -HUGE_VAL);
        } else {
            throw CliFailure(std::string("\"") + key + "\" must be a list of numbers");
        }
    }
    return out;
}

int runFitCurve(const std::vector<std::string>& args) {
    ParsedArgs a = parseArgs(args, {});
    if (!a.positional.empty()) throw CliUsageError("unexpected argument \"" + a.positional.front() + "\"");
    Value in = readJsonStdin();
    if (!in.isMap()) throw CliFailure("the input must be a JSON object");
    // An unknown key is refused because it would otherwise be ignored: "tolerence" would quietly
    // fit with the default 0.
    if (auto why = unknownKeyMessage(in.asMap(), {"x", "y", "split", "kind", "tolerance", "points"}, "the input"))
        throw CliFailure(*why);

    Map out;
    try {
        std::vector<double> x = numbersOf(in.get("x"), "x");
        std::vector<double> y = numbersOf(in.get("y"), "y");
        std::vector<long long> split;
        for (double s : numbersOf(in.get("split"), "split")) {
            // The negated comparison also catches not-a-number, for which every comparison is
            // false. Below 9e15, which is less than 2^53, a double holds whole numbers exactly and
            // the cast to long long is defined. 2.5 fails the second test, as its floor is 2.
            if (!(std::fabs(s) < 9e15) || s != std::floor(s)) throw CliFailure("\"split\" must hold whole numbers");
            split.push_back(static_cast<long long>(s));
        }
        std::string kind = in.textOr("kind", "Linear");

        int points = 100;
        if (const Value* p = in.get("points")) {
            // The upper limit also makes the narrowing to int below lossless. Without the key 100
            // points are used.
            if (!p->isInt() || p->asInt() < 0 || p->asInt() > 1000000) throw CliFailure("\"points\" must be a whole number");
            points = static_cast<int>(p->asInt());
        }
        CurveMap curves;
        const Value* tol = in.get("tolerance");
        // A text is left for computeSpline to interpret, a number is passed as a double, and a
        // missing key means 0.
        if (tol && tol->isText()) {
            curves = computeSpline(x, y, split, kind, std::string_view(tol->asText()), points);
        } else if (!tol || tol->isNumber()) {
            curves = computeSpline(x, y, split, kind, tol ? tol->toDouble() : 0.0, points);
        } else {
            // Reached for a key that is present but neither text nor number, such as null. As a
            // SplineError it comes out as the JSON error object, not as a CliFailure.
            throw SplineError("The smoothness is not a number.");
        }
        Map map;
        // The loop variable is a non-const reference so that the point vectors can be moved out;
        // curves is not used afterwards.
        for (CurveRecord& c : curves) {
            Map rec;
            rec.set("x", NumArray::vector(std::move(c.x)));
            rec.set("y", NumArray::vector(std::move(c.y)));
            map.set(c.key, Value(std::move(rec)));
        }
        // Set only once every piece is converted. An error leaves through the catch with a map of
        // its own, so exactly one of the two objects is printed.
        out.set("curves", Value(std::move(map)));
    } catch (const SplineError& e) {
        // The message goes to standard output as JSON, so a program reading the output gets one
        // object for a failed fit as well.
        Map err;
        err.set("error", e.what());
        printJson(Value(std::move(err)));
        return 1;
    }
    printJson(Value(std::move(out)));
    return 0;
}

}  // namespace
BROVIK_CLI_COMMAND(fitCurve, "fit-curve", "fit-curve < {\"x\":[],\"y\":[],\"split\":[],\"kind\":\"Cubic\",\"tolerance\":5,\"points\":100}",
                   runFitCurve);
BROVIK_CLI_HELP(fitCurve, "fit-curve", "fit smoothing splines through points read from stdin",
                "Reads one JSON record from standard input: \"x\", \"y\", \"split\" (the\n"
                "indices where a new piece starts), \"kind\" (\"Linear\", \"Quadratic\",\n"
                "\"Cubic\"), \"tolerance\" (the smoothness, a number or a text) and\n"
                "\"points\" per piece; prints {\"curves\": {KEY: {\"x\": [...], \"y\": [...]}}}\n"
                "with the pieces in order, or {\"error\": MESSAGE} with exit status 1.\n");
}  // namespace brovik::cli
