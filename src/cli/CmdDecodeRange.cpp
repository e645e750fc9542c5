// SPDX-License-Identifier: GPL-3.0-or-later
// brovik-cli decode-range: the values a range text stands for.
#include <cmath>
#include <string>

#include "Cli.h"
#include "curves/RangeEntry.h"
#include "text/Json.h"

namespace brovik::cli {
namespace {

// Prints what a range text stands for, using optional data for its "min" and "max". runDecodeRange
// takes the text off the arguments before parseArgs sees them, and flattenNumbers turns the --data
// array into one flat list of doubles. Both go to decodeEntry, whose result is printed as one of
// three JSON shapes. A text that does not decode is a result with exit status 0; a wrong command
// line or unusable --data throws CliUsageError.
void flattenNumbers(const Value& v, std::vector<double>& out) {
    switch (v.kind()) {
        case Kind::Null:
            out.push_back(std::nan(""));
            break;
        case Kind::Int:
        case Kind::Double:
            out.push_back(v.toDouble());
            break;
        case Kind::Text:
            if (v.asText() == "inf") {
                out.push_back(HUGE_VAL);
            } else if (v.asText() == "-inf") {
                out.push_back(-HUGE_VAL);
            } else if (v.asText() == "nan") {
                out.push_back(std::nan(""));
            } else {
                throw CliUsageError("--data: \"" + v.asText() + "\" is not a number");
            }
            break;
        case Kind::List:
            // Nested lists are walked depth first, which keeps the numbers in reading order:
            // [1,[2,null],"inf"] gives 1, 2, not-a-number, infinity. An empty list adds nothing.
            for (const Value& e : v.asList()) flattenNumbers(e, out);
            break;
        default:
            throw CliUsageError("--data must be a JSON array of numbers");
    }
}

int runDecodeRange(const std::vector<std::string>& args) {
    // The text comes first and is taken verbatim, even when it starts with "-".
    std::size_t first = 0;
    // Only one leading "--" is skipped, so the arguments "-- -5" give the text "-5".
    if (!args.empty() && args[0] == "--") first = 1;
    // Covers both an empty command line and a lone "--", where size and first are both 1. It also
    // guarantees that args[first] and the range taken after it exist.
    if (args.size() <= first) throw CliUsageError("missing the range text");
    const std::string text = args[first];
    // The text is left out here, so parseArgs cannot mistake one that starts with "-" for an
    // option.
    std::vector<std::string> rest(args.begin() + static_cast<std::ptrdiff_t>(first) + 1, args.end());
    ParsedArgs a = parseArgs(rest, {"data"});
    if (!a.positional.empty()) throw CliUsageError("unexpected argument \"" + a.positional.front() + "\"");

    std::vector<double> data;
    // Without --data the list stays empty, the same as for "[]".
    if (auto d = a.option("data")) {
        Value parsed;
        try {
            parsed = parseJson(*d);
        } catch (const JsonError& e) {
            throw CliUsageError(std::string("--data: ") + e.what());
        }
        // The outermost value must be a list; flattenNumbers alone would also accept a bare number
        // such as 5.
        if (!parsed.isList()) throw CliUsageError("--data must be a JSON array of numbers");
        flattenNumbers(parsed, data);
    }

    RangeResult r = decodeEntry(text, data);
    Map out;
    // "values" and "text" are each set for one kind only, so a reader of the output should look at
    // "kind" first.
    switch (r.kind) {
        case RangeResult::Kind::Values:
            out.set("kind", "values");
            out.set("values", NumArray::vector(r.values));
            break;
        case RangeResult::Kind::Error:
            out.set("kind", "error");
            out.set("text", r.message());
            break;
        case RangeResult::Kind::Absent:
            out.set("kind", "absent");
            break;
    }
    printJson(Value(std::move(out)));
    return 0;
}

}  // namespace
BROVIK_CLI_COMMAND(decodeRange, "decode-range", "decode-range TEXT [--data JSON-ARRAY]", runDecodeRange);
BROVIK_CLI_HELP(decodeRange, "decode-range", "print the values a range text stands for",
                "Decodes a range text, \"(start,end,step)\" with \"min\" and \"max\" for\n"
                "the data's extremes, or a comma-separated list, and prints\n"
                "{\"kind\": \"values\", \"values\": [...]}, {\"kind\": \"error\", \"text\": ...}\n"
                "or {\"kind\": \"absent\"}; all three exit with 0. TEXT is taken as it\n"
                "stands even when it starts with \"-\"; \"--\" before it is accepted.\n"
                "\n"
                "  --data ARRAY  a JSON array of numbers (nested lists are flattened,\n"
                "                null and \"inf\"/\"-inf\" allowed) whose least and\n"
                "                greatest stand for min and max\n");
}  // namespace brovik::cli
