// SPDX-License-Identifier: GPL-3.0-or-later
// brovik-cli contours: the iso-line points of one value in a processed fan
// array, read as one JSON record from standard input.
#include <algorithm>
#include <cmath>
#include <string>

#include "Cli.h"
#include "curves/Contours.h"
#include "curves/ExactContours.h"
#include "text/Json.h"
#include "model/RecordKeys.h"

namespace brovik::cli {
namespace {

// Reads one JSON record from standard input, finds the points where one property of the fan array
// takes the wanted value, and prints them as one JSON object. runContours refuses unknown keys,
// has readFanArray build the three-dimensional array and then checks the remaining choices. The
// method "Exact" goes through exactContours and joinIsoLines and also prints "closed"; "Band" goes
// through findContours with a precision and a closing rule. In the data a null becomes
// not-a-number, and the texts "inf" and "-inf" become infinities. Input refused here ends in a
// CliFailure before anything is printed.
double numberOf(const Value& v) {
    if (v.isNumber()) return v.toDouble();
    if (v.isNull()) return std::nan("");
    if (v.isText() && v.asText() == "inf") return HUGE_VAL;
    if (v.isText() && v.asText() == "-inf") return -HUGE_VAL;
    throw CliFailure("\"data\" must hold numbers only");
}

// [point][property][line] nested lists into a points x properties x lines array.
NumArray readFanArray(const Value& v) {
    // A value already held as a rank 3 array is returned at once; the size checks below are for
    // nested lists.
    if (v.isArray() && v.asArray().rank() == 3) return v.asArray();
    if (!v.isList()) throw CliFailure("\"data\" must be a [point][property][line] array");
    const List& pts = v.asList();
    // The first point fixes the expected sizes and the loops below hold the rest to them.
    // [[[1,2],[3,4]]] gives 1 x 2 x 2; an empty list leaves both at 0 and yields an array without
    // elements.
    std::size_t props = 0, lines = 0;
    if (!pts.empty()) {
        if (!pts[0].isList()) throw CliFailure("\"data\" must be a [point][property][line] array");
        props = pts[0].asList().size();
        if (props > 0) {
            // Only the first property list is measured here, so it has to be a list before its
            // size can be taken.
            if (!pts[0].asList()[0].isList()) throw CliFailure("\"data\" must be a [point][property][line] array");
            lines = pts[0].asList()[0].asList().size();
        }
    }
    NumArray out({pts.size(), props, lines});
    for (std::size_t i = 0; i < pts.size(); ++i) {
        // The sizes are compared before any element is indexed, which keeps asList()[p] and the
        // copy below within bounds. [[[1,2],[3]]] expects 2 lines and fails on the second
        // property, which has 1.
        if (!pts[i].isList() || pts[i].asList().size() != props) throw CliFailure("\"data\" is not rectangular");
        for (std::size_t p = 0; p < props; ++p) {
            const Value& row = pts[i].asList()[p];
            if (!row.isList() || row.asList().size() != lines) throw CliFailure("\"data\" is not rectangular");
            for (std::size_t l = 0; l < lines; ++l) out(i, p, l) = numberOf(row.asList()[l]);
        }
    }
    return out;
}

// A missing key gives the fallback, while a key that is present must hold an integer from 0 to 8.
// The sign is checked before the cast, as a negative number would turn into a huge std::size_t.
std::size_t propertyOf(const Value& in, const char* key, std::size_t fallback) {
    const Value* v = in.get(key);
    if (!v) return fallback;
    if (!v->isInt() || v->asInt() < 0 || v->asInt() > 8) throw CliFailure(std::string("\"") + key + "\" must be a property index 0 to 8");
    return static_cast<std::size_t>(v->asInt());
}

int runContours(const std::vector<std::string>& args) {
    ParsedArgs a = parseArgs(args, {});
    if (!a.positional.empty()) throw CliUsageError("unexpected argument \"" + a.positional.front() + "\"");
    Value in = readJsonStdin();
    if (!in.isMap() || !in.get("data")) throw CliFailure("the input must be a JSON object with \"data\"");
    // Without this check a misspelt key would be ignored and its default used: "xprops" would
    // leave xprop at 0 with no message.
    if (auto why = unknownKeyMessage(in.asMap(),
                                     {"data", "quantity", "xprop", "yprop", "value", "precision", "close", "method"},
                                     "the input"))
        throw CliFailure(*why);
    NumArray data = readFanArray(*in.get("data"));
    const std::size_t quantity = propertyOf(in, "quantity", 3);
    const std::size_t xprop = propertyOf(in, "xprop", 0);
    const std::size_t yprop = propertyOf(in, "yprop", 1);
    // "value" has no default. The type is checked here because numberOf would also accept the
    // texts "inf" and "-inf", which are refused for this key; null passes and becomes
    // not-a-number.
    if (!in.get("value") || !(in.get("value")->isNumber() || in.get("value")->isNull()))
        throw CliFailure("\"value\" must be a number");
    const double value = numberOf(*in.get("value"));
    const std::string close = in.textOr("close", "Automatic");
    const std::string method = in.textOr("method", "Band");
    static const std::vector<std::string> closings{"Automatic", "Always", "Along Limits"}, methods{"Band", "Exact"};
    // The names must match exactly, so "band" or "always" is refused. Both are checked before the
    // methods part ways, so a wrong "close" is an error with "Exact" too, which does not use it.
    if (std::find(closings.begin(), closings.end(), close) == closings.end())
        throw CliFailure(unknownChoiceMessage("close", close, closings));
    if (std::find(methods.begin(), methods.end(), method) == methods.end())
        throw CliFailure(unknownChoiceMessage("method", method, methods));

    // This path reads neither "precision" nor "close"; they only matter to findContours below.
    if (method == "Exact") {
        // The unsmoothed lines; a closed piece ends on its first point again.
        const ContourPoints lines = joinIsoLines(exactContours(data, quantity, xprop, yprop, value));
        Map out;
        out.set("x", NumArray::vector(lines.x));
        out.set("y", NumArray::vector(lines.y));
        List split, closed;
        for (long long s : lines.split) split.emplace_back(s);
        for (bool c : lines.closed) closed.emplace_back(c);
        out.set("split", Value(std::move(split)));
        out.set("closed", Value(std::move(closed)));
        printJson(Value(std::move(out)));
        return 0;
    }

    ContourPoints found;
    try {
        const Value* precision = in.get("precision");
        // A text is handed over as it stands, so findContours does the reading of it; a number
        // goes as a double, and a missing key means 0.1.
        if (precision && precision->isText()) {
            found = findContours(data, quantity, xprop, yprop, value, std::string_view(precision->asText()), close);
        } else if (!precision || precision->isNumber()) {
            found = findContours(data, quantity, xprop, yprop, value, precision ? precision->toDouble() : 0.1, close);
        } else {
            // Reached when the key is present but neither text nor number, for example null.
            // Thrown inside the try, it leaves as a CliFailure just like the errors of
            // findContours.
            throw ContourError("The precision is not a number.");
        }
    } catch (const ContourError& e) {
        throw CliFailure(e.what());
    }
    Map out;
    out.set("x", NumArray::vector(found.x));
    out.set("y", NumArray::vector(found.y));
    List split;
    // The split indices go into a list as integers, whereas the coordinates are number arrays.
    for (long long s : found.split) split.emplace_back(s);
    out.set("split", Value(std::move(split)));
    printJson(Value(std::move(out)));
    return 0;
}

}  // namespace
BROVIK_CLI_COMMAND(contours, "contours",
                   "contours < {\"data\":[[[...]]],\"quantity\":3,\"xprop\":0,\"yprop\":1,\"value\":70,\"precision\":0.1,\"close\":\"Automatic\",\"method\":\"Band\"}",
                   runContours);
BROVIK_CLI_HELP(contours, "contours", "find the iso-line of one value in a processed fan",
                "Reads one JSON record from standard input: \"data\" (a processed fan's\n"
                "[point][property][line] array), \"quantity\" (the property whose\n"
                "value is sought), \"xprop\" and \"yprop\" (the plotted properties),\n"
                "\"value\", \"precision\" (a number or a text) and \"close\" (how a chain\n"
                "is closed: \"Automatic\" (default), \"Always\" or \"Along Limits\");\n"
                "prints {\"x\": [...], \"y\": [...], \"split\": [...]}.\n");
}  // namespace brovik::cli
