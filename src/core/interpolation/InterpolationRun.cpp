// SPDX-License-Identifier: GPL-3.0-or-later
#include "interpolation/InterpolationRun.h"

#include <algorithm>
#include <cmath>

#include "text/Json.h"
#include "interpolation/StableOrder.h"
#include "interpolation/FanInterpolation.h"
#include "interpolation/ScaledFan.h"
#include "model/EntrySink.h"
#include "model/NumberText.h"
#include "model/Properties.h"
#include "model/RecordKeys.h"
#include "model/Records.h"
#include "model/RunRecords.h"
#include "model/TagPath.h"
#include "model/TreeKeys.h"
#include "parallel/InOrder.h"
#include "parallel/ParallelFor.h"

namespace brovik {

namespace {

// A processed fan larger than this (points x lines) is a typing error in a step
// or a bound, not a rating; refusing it keeps the run from exhausting memory.
constexpr double kMaxPointsPerFan = 2e6;
// Line values of speed families beyond this cannot be speeds.
constexpr double kMaxSpeed = 1e15;

// Declared [[noreturn]] so that functions with a result, such as kindOption and interpolateJob,
// may end in a call to it without a return statement after it.
[[noreturn]] void refuse(const std::string& message) { throw InterpolationRunError(message); }

// Quotes inside the text are not escaped; the result is for messages, not for parsing.
std::string quoted(const std::string& s) { return "\"" + s + "\""; }

// A value of the options record as the user typed it, for messages.
std::string shown(const Value& v) {
    // Text is shown in quotes, so a message tells the text "100" from the number 100.
    if (v.isText()) return quoted(v.asText());
    return toJson(v);
}

// A trailing ".0" is cut, so a speed that formats as 1450.0 reads 1450 in a message. The size test
// leaves at least one character in front of the cut.
std::string numberText(double v) {
    std::string t = formatShortest(v);
    if (t.size() > 2 && t.compare(t.size() - 2, 2, ".0") == 0) t.resize(t.size() - 2);
    return t;
}

// An integer is taken as it is and text is parsed. A value of another type gives nullopt, which
// wholeOption turns into a refusal rather than rounding or converting it.
std::optional<long long> wholeNumberOf(const Value& v) {
    if (v.isInt()) return v.asInt();
    if (v.isText()) return parseInteger(v.asText());
    return std::nullopt;
}

// Unlike wholeNumberOf this takes fractions too. The result may still be infinite or not a number,
// so readRunOptions tests it with isfinite before using it.
std::optional<double> numberOf(const Value& v) {
    if (v.isNumber()) return v.toDouble();
    if (v.isText()) return parseDouble(v.asText());
    return std::nullopt;
}

// A missing key means linear. A key that is present must hold one of the three names: a value that
// is not text, or text that parseInterpolantKind does not know, falls through to the refusal
// instead of becoming the default.
InterpolantKind kindOption(const Map& options, const char* key, const char* what) {
    const Value* v = options.find(key);
    if (!v) return InterpolantKind::Linear;
    if (v->isText())
        if (auto kind = parseInterpolantKind(v->asText())) return *kind;
    refuse("The interpolation " + std::string(what) + " (" + shown(*v) +
           ") must be \"linear\", \"quadratic\" or \"cubic\".");
}

// A missing key counts as false, but a present one must be a real boolean: the text "true" or the
// number 1 is refused, not converted.
bool flagOption(const Map& options, const char* key) {
    const Value* v = options.find(key);
    if (!v) return false;
    if (!v->isBool()) refuse(quoted(key) + " must be true or false, not " + shown(*v) + ".");
    return v->asBool();
}

// A missing key gives an empty list, and readRunOptions refuses when both lists are empty. Order
// and repeated names are kept, because the run's fans and families follow the order of these
// lists.
std::vector<std::string> familyList(const Map& options, const char* key) {
    std::vector<std::string> out;
    const Value* v = options.find(key);
    if (!v) return out;
    if (!v->isList()) refuse(quoted(key) + " must be a list of fan family names.");
    for (const Value& name : v->asList()) {
        if (!name.isText()) refuse(quoted(key) + " must be a list of fan family names.");
        out.push_back(name.asText());
    }
    return out;
}

// A speed bound, step or count: a whole number, at least `least`.
long long wholeOption(const Map& options, const char* key, long long fallback, long long least,
                      const std::string& what) {
    // The fallback is returned for a missing key without being tested against `least`, so callers
    // must pass one that is acceptable.
    const Value* v = options.find(key);
    if (!v) return fallback;
    // Empty text and text of blanks or tabs count as a field left open, since find_first_not_of
    // returns npos for both. They get a request to fill it in rather than the complaint about a
    // wrong number.
    if (v->isText() && v->asText().find_first_not_of(" \t") == std::string::npos)
        refuse("Please enter the " + what + ".");
    auto n = wholeNumberOf(*v);
    // The wording knows two limits, 0 and 1. A caller with another `least` would need a further
    // message here, because any value but 0 is reported as "above 0".
    if (!n || *n < least)
        refuse("The " + what + " (" + shown(*v) + ") must be a whole number" +
               (least == 0 ? " of 0 or more." : " above 0."));
    return *n;
}

const char* betweenWhat(bool rpm) { return rpm ? "between RPM lines" : "between blade angles"; }

// The key is the line's name as recorded and serves the messages; the value is the number parsed
// from it, by which checkFan sorts and compares.
struct MeasuredLine {
    std::string key;
    double value;
};

// Speeds from, from + step, ... while below `below` (whole numbers).
std::vector<double> extensionSpeeds(long long from, long long step, long long below) {
    std::vector<double> speeds;
    // Returning here keeps the division below from meeting a step of 0, and the count from being
    // computed for an empty range.
    if (step <= 0 || from >= below) return speeds;
    // The - 1 leaves out `below` itself when the steps meet it exactly. From 1000 by 100 below
    // 1250 gives 249 / 100 + 1 = 3 speeds, 1000, 1100 and 1200; below 1200 it gives 199 / 100 + 1
    // = 2.
    const long long count = (below - from - 1) / step + 1;
    speeds.reserve(static_cast<std::size_t>(count));
    for (long long k = 0; k < count; ++k) speeds.push_back(static_cast<double>(from + k * step));
    return speeds;
}

// The added speeds on each side, and the measured or interpolated line each side is scaled from.
// The source indices count in the speeds handed to speedExtension, before any line is added, and
// an index has no use while its list is empty.
struct Extension {
    std::vector<double> below, above;
    std::size_t belowSource = 0, aboveSource = 0;  // line index of the slowest / fastest line
};

// The speed extension of a processed speed fan whose line speeds are `speeds`.
Extension speedExtension(const std::vector<double>& speeds, const RunOptions& o) {
    Extension ext;
    if (speeds.empty()) return ext;
    const auto lo = std::min_element(speeds.begin(), speeds.end());
    const auto hi = std::max_element(speeds.begin(), speeds.end());
    ext.belowSource = static_cast<std::size_t>(lo - speeds.begin());
    ext.aboveSource = static_cast<std::size_t>(hi - speeds.begin());
    const double step = static_cast<double>(o.rpmStep);
    // The lower speeds are counted up from minRpm, not down from the slowest line, so the last gap
    // may be smaller than the step. With minRpm 1000, step 100 and a slowest line of 1250.5, the
    // limit is 1250 and the lines added are 1000, 1100 and 1200. When minRpm lies above the
    // slowest line by less than a step, the test passes but extensionSpeeds returns an empty list.
    if (static_cast<double>(o.minRpm) - step < *lo) {
        const auto s0 = static_cast<long long>(std::trunc(*lo));
        ext.below = extensionSpeeds(o.minRpm, o.rpmStep, s0);
    }
    // The upper speeds start one step above the fastest line's whole part, so with a step of at
    // least 1 they lie above that line. For a fastest line of 2000, step 100 and maxRpm 2350 they
    // are 2100, 2200 and 2300.
    if (static_cast<double>(o.maxRpm) + step > *hi) {
        const auto s1 = static_cast<long long>(std::trunc(*hi));
        ext.above = extensionSpeeds(s1 + o.rpmStep, o.rpmStep, o.maxRpm);
    }
    return ext;
}

// Checks one fan; the reason it cannot be interpolated, or nullopt.
std::optional<std::string> checkFan(const std::string& familyKey, const std::string& fanKey, const Value& fan,
                                    const RunOptions& o, bool rpm) {
    // Returns the first reason found, testing the lines one by one before the fan as a whole.
    // checkRun calls this for several fans at the same time, so it must go on working with local
    // buffers and reading the fan without changing it.
    const std::string ctx = "Fan " + quoted(fanKey) + " of family " + quoted(familyKey);
    std::vector<MeasuredLine> lines;
    std::vector<double> flows, pressures;
    std::vector<std::size_t> order;
    for (const MapEntry* e : childEntries(fan)) {
        // The message's start, made only for a message.
        const auto lineCtx = [&] { return ctx + ", line " + e->key + ": "; };
        auto value = parseDouble(e->key);
        if (!value || !std::isfinite(*value)) return lineCtx() + "the line's name is not a number.";
        const Value* data = e->value.get("data");
        if (!data || !data->isArray() || data->asArray().rank() != 2 ||
            data->asArray().dim(1) != static_cast<std::size_t>(kPropertyCount))
            return lineCtx() + "the line holds no measured points.";
        const NumArray& a = data->asArray();
        // The limit depends on the kind chosen along the flow: 2 points for linear, 3 for
        // quadratic, 4 for cubic. The kind between lines has its own test further down, on the
        // number of lines.
        const std::size_t n = a.dim(0), need = minimumPairs(o.performanceMethod);
        if (n < need)
            return lineCtx() + "the line holds " + std::to_string(n) + (n == 1 ? " point" : " points") + ", but " +
                   interpolantKindName(o.performanceMethod) + " interpolation along the flow needs at least " +
                   std::to_string(need) + ".";
        flows.resize(n);
        pressures.resize(n);
        for (std::size_t r = 0; r < n; ++r) {
            // The flows must be finite before they are sorted, as a NaN has no place in an
            // ordering and would also slip through the test for equal neighbours.
            flows[r] = a(r, VolumeFlow);
            if (!std::isfinite(flows[r])) return lineCtx() + "a point has no volume flow.";
        }
        // Sorting an index list puts equal flows next to each other, so comparing neighbours finds
        // every repeat, while `order` still leads back to the rows of the array.
        stableOrder(order, n, [&](std::size_t i) { return flows[i]; });
        for (std::size_t r = 1; r < n; ++r)
            if (flows[order[r]] == flows[order[r - 1]])
                return lineCtx() + "two points have the same volume flow (" + numberText(flows[order[r]]) +
                       "); interpolation along the flow needs distinct flows.";
        // A trial run of what the pressure extrapolation needs: the flow as a function of static
        // pressure, read at pressure 0. Linear interpolation continues its end segments, so zero
        // may lie beyond the data. Flows 1 and 2 at pressures 200 and 100 give a slope of -0.01
        // and a flow of 1 + 2 = 3 at pressure 0.
        if (o.extrapolatePressure) {
            std::vector<double> sortedFlows(n);
            for (std::size_t r = 0; r < n; ++r) {
                sortedFlows[r] = flows[order[r]];
                pressures[r] = a(order[r], StaticPressure);
            }
            // Starting from NaN lets the empty catch below work: when Interpolant throws because a
            // pressure is not finite, q0 stays NaN and the isfinite test reports it. Repeated
            // pressures do not throw for the linear kind; if the segment used has no finite slope,
            // the same test catches the result.
            double q0 = std::nan("");
            try {
                const double zero[1] = {0.0};
                Interpolant(pressures, InterpolantKind::Linear).evaluate(sortedFlows, zero, std::span<double>(&q0, 1));
            } catch (const InterpolantError&) {
            }
            if (!std::isfinite(q0))
                return lineCtx() + "the flow at zero static pressure cannot be found (the static pressures are "
                                 "missing or repeat).";
        }
        lines.push_back({e->key, *value});
    }
    // Must come before the calls of front() and back() below, which need at least one line.
    if (lines.empty()) return ctx + " holds no measured lines.";
    // The run works on the lines in ascending value, whatever order the worksheet recorded them in.
    std::stable_sort(lines.begin(), lines.end(),
                     [](const MeasuredLine& a, const MeasuredLine& b) { return a.value < b.value; });

    const double step = rpm ? static_cast<double>(o.rpmStep) : o.angleStep;
    const InterpolantKind kind = rpm ? o.rpmMethod : o.angleMethod;
    const MeasuredLine& first = lines.front();
    const MeasuredLine& last = lines.back();
    // A step of 0 is accepted when all lines have one value, as with a fan of a single line,
    // because there is no distance to cover.
    if (step == 0.0 && first.value != last.value)
        return ctx + ": a step of 0 cannot lead from line " + first.key + " to line " + last.key + ".";
    std::vector<double> values;
    try {
        values = steppedLineValues(first.value, last.value, step);
    } catch (const InterpolantError&) {
        return ctx + ": the step " + numberText(step) + " would give more than a million lines from line " +
               first.key + " to line " + last.key + "; choose a larger step.";
    }
    // Values from steppedLineValues mean that lines will be interpolated, so the chosen kind's
    // minimum and distinct values are required. Without any, the measured lines stand as they are,
    // neither rule applies, and their own values serve for the size estimate below.
    if (!values.empty()) {
        const std::size_t need = minimumPairs(kind);
        if (lines.size() < need)
            return ctx + " holds " + std::to_string(lines.size()) + (lines.size() == 1 ? " line" : " lines") +
                   ", but " + interpolantKindName(kind) + " interpolation " + betweenWhat(rpm) + " needs at least " +
                   std::to_string(need) + ".";
        // Different names can stand for one number, such as "30" and "30.0", so the parsed values
        // are compared and not the keys.
        for (std::size_t i = 0; i < lines.size(); ++i)
            for (std::size_t j = i + 1; j < lines.size(); ++j)
                if (lines[i].value == lines[j].value)
                    return ctx + ": the lines " + lines[i].key + " and " + lines[j].key +
                           " stand for the same value; interpolation " + betweenWhat(rpm) +
                           " needs distinct values.";
    } else {
        for (const MeasuredLine& l : lines) values.push_back(l.value);
    }
    // An estimate kept in floating point, so that very wide speed bounds give a large number
    // instead of an integer overflow. The speed extension adds fractions of a line: minRpm 1000, a
    // slowest line of 1250 and step 100 add 2.5, where speedExtension would make 3 lines. The max
    // with 0 keeps a bound inside the measured range from lowering the count.
    double lineCount = static_cast<double>(values.size());
    if (rpm) {
        // speedExtension converts the truncated line speeds to long long, which is defined only
        // for values that fit; this limit keeps them far inside that range.
        for (double v : values)
            if (std::fabs(v) > kMaxSpeed) return ctx + ": the speed " + numberText(v) + " is out of range.";
        const double lo = *std::min_element(values.begin(), values.end());
        const double hi = *std::max_element(values.begin(), values.end());
        const double step = static_cast<double>(o.rpmStep);
        if (static_cast<double>(o.minRpm) - step < lo) lineCount += std::max(0.0, (std::trunc(lo) - o.minRpm) / step);
        if (static_cast<double>(o.maxRpm) + step > hi) lineCount += std::max(0.0, (o.maxRpm - std::trunc(hi)) / step);
    }
    // The limit itself is allowed: 100 points on 20000 lines make exactly 2e6 and pass.
    if (static_cast<double>(o.points) * lineCount > kMaxPointsPerFan)
        return ctx + " would get " + numberText(std::floor(lineCount)) + " lines of " + std::to_string(o.points) +
               " points; choose a larger step, closer speed bounds or fewer points.";
    return std::nullopt;
}

// The reference points into `root`, as do the fans that runJobs finds through it, so the project
// must stay in place and unchanged while they are used.
const Map& inputBranch(const Value& root) {
    const Value* input = root.get(kInputData);
    if (!input || !input->isMap()) refuse("The project holds no \"Input Data\".");
    return input->asMap();
}

// Field keys share the map with the families, so a name that is a field key is treated like a
// missing family even when the map has an entry for it.
const Value& inputFamily(const Map& input, const std::string& key) {
    const Value* family = isFieldKey(key) ? nullptr : input.find(key);
    if (!family || !family->isMap()) refuse("There is no imported fan family " + quoted(key) + ".");
    return *family;
}

// The lines of front, middle and back in this order (points x 9 x lines each; front and back may be empty).
NumArray joinLines(const NumArray& front, const NumArray& middle, const NumArray& back) {
    const std::size_t points = middle.dim(0), columns = static_cast<std::size_t>(kPropertyCount);
    const std::size_t a = front.rank() == 3 ? front.dim(2) : 0, b = middle.dim(2), c = back.rank() == 3 ? back.dim(2) : 0;
    NumArray out({points, columns, a + b + c});
    for (std::size_t i = 0; i < points; ++i)
        for (std::size_t p = 0; p < columns; ++p) {
            for (std::size_t l = 0; l < a; ++l) out(i, p, l) = front(i, p, l);
            for (std::size_t l = 0; l < b; ++l) out(i, p, a + l) = middle(i, p, l);
            for (std::size_t l = 0; l < c; ++l) out(i, p, a + b + l) = back(i, p, l);
        }
    return out;
}

// Extends a processed speed fan below its slowest and above its fastest line by the fan laws.
void extendSpeeds(Map& record, const RunOptions& o) {
    NumArray& data = record.at("data").asArray();
    NumArray& speedArray = record.at(kInterpolationAngles).asArray();
    const std::vector<double> speeds = speedArray.data();
    const Extension ext = speedExtension(speeds, o);
    if (ext.below.empty() && ext.above.empty()) return;
    // Both sides are scaled before `data` is replaced, because the source indices count the lines
    // of the record as it was. Once lines had been put in front, aboveSource would point at a
    // slower line.
    NumArray below, above;
    if (!ext.below.empty())
        below = scaledFan(record, static_cast<long long>(ext.belowSource))
                    .scaleRPM(speeds[ext.belowSource], ext.below);
    if (!ext.above.empty())
        above = scaledFan(record, static_cast<long long>(ext.aboveSource))
                    .scaleRPM(speeds[ext.aboveSource], ext.above);
    data = joinLines(below, data, above);
    // The speeds are joined in the same order as the lines in joinLines, so that entry l of this
    // array goes on naming line l of `data`.
    std::vector<double> all = ext.below;
    all.insert(all.end(), speeds.begin(), speeds.end());
    all.insert(all.end(), ext.above.begin(), ext.above.end());
    speedArray = NumArray::vector(std::move(all));
}

// Holds pointers and no copies: the family key points into the lists of RunOptions and the fan
// into the project. Both must outlive the jobs, and the lists must not be changed meanwhile.
struct FanJob {
    const std::string* familyKey;
    const MapEntry* fan;
    bool rpm;
};

// The run's fans in order: the blade-angle families' fans, then the speed
// families'. A chosen family that is not there throws, or with
// `missingFamily` given ends the list there and is named in it.
std::vector<FanJob> runJobs(const Value& root, const RunOptions& options,
                            std::optional<std::string>* missingFamily = nullptr) {
    const Map& input = inputBranch(root);
    std::vector<FanJob> jobs;
    // Pass 0 takes the blade-angle families and pass 1 the speed families. familySpans walks the
    // lists in the same way, and the two must stay in step.
    for (int pass = 0; pass < 2; ++pass)
        for (const std::string& familyKey : pass == 1 ? options.rpmFamilies : options.angleFamilies) {
            const Value* family = nullptr;
            try {
                family = &inputFamily(input, familyKey);
            } catch (const InterpolationRunError& e) {
                // checkRun passes `missingFamily` so that faults in the fans before the missing
                // family are reported first. The calls that run the interpolation pass nothing,
                // and there the exception goes on to the caller.
                if (!missingFamily) throw;
                *missingFamily = e.what();
                return jobs;
            }
            for (const MapEntry* fan : childEntries(*family)) jobs.push_back({&familyKey, fan, pass == 1});
        }
    return jobs;
}

}  // namespace

// Turns the options record into a RunOptions or refuses with the first fault. What depends on the
// project itself, such as whether the families exist or have enough lines, is left to checkRun.
RunOptions readRunOptions(const Map& options) {
    RunOptions o;
    if (auto why = unknownKeyMessage(options, InterpolationOptionsRecord::keys(), "the interpolation options"))
        refuse(*why);
    const Value* name = options.find("Interpolation Name");
    if (!name || !name->isText() || name->asText().empty()) refuse("Please enter a name for the interpolation.");
    o.name = name->asText();
    // The name becomes a key under "Processed Data", where a field key would be taken for
    // something other than a run.
    if (isFieldKey(o.name))
        refuse(quoted(o.name) + " is a reserved word and cannot name an interpolation; please choose another name.");
    o.angleFamilies = familyList(options, "Angle Interpolation");
    o.rpmFamilies = familyList(options, "RPM Interpolation");
    if (o.angleFamilies.empty() && o.rpmFamilies.empty()) refuse("Please select at least one fan family to interpolate.");

    o.points = static_cast<std::size_t>(
        wholeOption(options, "Performance Steps", 100, 0, "number of points along the performance curves"));
    o.performanceMethod = kindOption(options, "Performance Method", "kind along the performance curves");
    o.extrapolateFlow = flagOption(options, "Extrapolate Flow");
    o.extrapolatePressure = flagOption(options, "Extrapolate Pressure");
    // The angle options are read only when an angle family is chosen, and the speed options
    // likewise below. Values left over for the unused half therefore cannot stop a run, and its
    // members keep their defaults.
    if (!o.angleFamilies.empty()) {
        if (const Value* v = options.find("Angle Steps")) {
            auto step = numberOf(*v);
            // Zero and negative steps pass here. Whether a step leads from the first line to the
            // last depends on the fan, so checkFan judges it.
            if (!step || !std::isfinite(*step)) refuse("The blade angle step (" + shown(*v) + ") must be a number.");
            o.angleStep = *step;
        }
        o.angleMethod = kindOption(options, "Angle Method", "kind between blade angles");
    }
    if (!o.rpmFamilies.empty()) {
        o.rpmStep = wholeOption(options, "RPM Steps", 100, 1, "RPM step");
        o.rpmMethod = kindOption(options, "RPM Method", "kind between RPM lines");
        // Both bounds are required, unlike the step. Testing for the key first means that the
        // fallback of 0 in the two calls below is not used.
        if (!options.contains("Min RPM")) refuse("Please enter the lowest RPM.");
        if (!options.contains("Max RPM")) refuse("Please enter the highest RPM.");
        o.minRpm = wholeOption(options, "Min RPM", 0, 0, "lowest RPM");
        o.maxRpm = wholeOption(options, "Max RPM", 0, 0, "highest RPM");
    }
    return o;
}

// Gives the reason as text where the functions it calls throw InterpolationRunError, so a caller
// can ask without catching that. Exceptions of other types still pass through.
std::optional<std::string> checkRun(const Value& root, const RunOptions& options) {
    try {
        inputBranch(root);  // a project without "Input Data" is told so first
        // interpolateFan stores its result in this map, so its absence is found before any fan is
        // computed.
        const Value* processed = root.get(kProcessedData);
        if (!processed || !processed->isMap()) return std::string("The project holds no \"Processed Data\".");
        // A family that is not there is the reason once the fans before it pass.
        std::optional<std::string> missingFamily;
        const std::vector<FanJob> checks = runJobs(root, options, &missingFamily);
        // Fans are checked side by side; the first fan in order that fails gives the reason.
        std::vector<std::optional<std::string>> reasons(checks.size());
        // Each call writes just the slot of its own index, so no lock is needed.
        parallelFor(checks.size(), [&](std::size_t i) {
            const FanJob& c = checks[i];
            reasons[i] = checkFan(*c.familyKey, c.fan->key, c.fan->value, options, c.rpm);
        });
        // Looking through the slots in order makes the reported reason the same on every run,
        // whichever thread finished first.
        for (auto& why : reasons)
            if (why) return std::move(why);
        if (missingFamily) return missingFamily;
    } catch (const InterpolationRunError& e) {
        return std::string(e.what());
    }
    return std::nullopt;
}

namespace {

// The steps build on each other: first the points along each line, then the lines between the
// measured ones, and last, for speed fans, the lines beyond them, which are scaled from the
// finished record. The engine is given up by the move and not used again.
Map interpolateJob(const FanJob& job, const RunOptions& options) {
    try {
        fanInterpolation engine(job.fan->value.asMap(), {*job.familyKey, job.fan->key});
        engine.interpolateFlow(options.points, options.performanceMethod, options.extrapolatePressure,
                               options.extrapolateFlow);
        engine.interpolateAngles(job.rpm ? static_cast<double>(options.rpmStep) : options.angleStep,
                                 job.rpm ? options.rpmMethod : options.angleMethod);
        Map record = std::move(engine).getData();
        if (job.rpm) extendSpeeds(record, options);
        return record;
    } catch (const std::exception& e) {
        // Any standard exception leaves as an InterpolationRunError that names the fan, since the
        // message from inside does not tell which of the many jobs failed.
        refuse("Fan " + quoted(job.fan->key) + " of family " + quoted(*job.familyKey) +
               " cannot be interpolated: " + e.what() + ".");
    }
}

// The families in the run's order, each with its jobs [begin, end).
struct FamilySpan {
    // A family without fans has begin == end and still gets a span, so it appears in the run with
    // its skeleton alone.
    const std::string* key;
    std::size_t begin, end;
};

// Jobs are matched by the address of the family key, not its text, so `options` must be the very
// object that runJobs was given; a copy would yield empty spans. For families with 2, 0 and 3 fans
// the spans are [0, 2), [2, 2) and [2, 5).
std::vector<FamilySpan> familySpans(const std::vector<FanJob>& jobs, const RunOptions& options) {
    std::vector<FamilySpan> spans;
    std::size_t j = 0;
    for (int pass = 0; pass < 2; ++pass)
        for (const std::string& familyKey : pass == 1 ? options.rpmFamilies : options.angleFamilies) {
            const std::size_t begin = j;
            while (j < jobs.size() && jobs[j].familyKey == &familyKey) ++j;
            spans.push_back({&familyKey, begin, j});
        }
    return spans;
}

}  // namespace

// Does not call checkRun itself. Without that check first, a missing family or an unsuitable fan
// shows up as an exception from here.
Map runInterpolation(const Value& root, const RunOptions& options, const RunProgress& progress) {
    const std::vector<FanJob> jobs = runJobs(root, options);
    // Fans are independent: each is interpolated into its own slot, on as
    // many cores as there are, and the run is put together in order after.
    std::vector<Map> records(jobs.size());
    parallelFor(
        jobs.size(), [&](std::size_t j) { records[j] = interpolateJob(jobs[j], options); }, progress);

    Map run{{"e", 1}};
    for (const FamilySpan& family : familySpans(jobs, options)) {
        Map familyNode = processedFamilySkeleton();
        // Each record is moved out of its slot, which is sound because the spans do not overlap
        // and each job belongs to one of them.
        for (std::size_t j = family.begin; j < family.end; ++j) familyNode.set(jobs[j].fan->key, std::move(records[j]));
        run.set(*family.key, std::move(familyNode));
    }
    return run;
}

// The number of entries streamInterpolation writes at the run's top level: one for "e" and one for
// each family, so two angle families and one speed family give 4. A name that occurs twice, even
// once in each list, gives nullopt, since the stream would open two maps under one key. The names
// are sorted in a copy, so the order of the run is untouched.
std::optional<std::size_t> streamedRunEntries(const RunOptions& options) {
    std::vector<std::string> names = options.angleFamilies;
    names.insert(names.end(), options.rpmFamilies.begin(), options.rpmFamilies.end());
    std::sort(names.begin(), names.end());
    if (std::adjacent_find(names.begin(), names.end()) != names.end()) return std::nullopt;
    return 1 + names.size();
}

// Hands over the same entries in the same order as runInterpolation sets them, but one at a time
// to `out`. If a fan fails, the entries before it have already been handed over.
void streamInterpolation(const Value& root, const RunOptions& options, EntrySink& out, const RunProgress& progress) {
    const std::vector<FanJob> jobs = runJobs(root, options);
    const std::vector<FamilySpan> families = familySpans(jobs, options);
    // Fans are made on all cores, two per thread ahead of the one handed
    // over, and dropped once handed over: only those few are in memory.
    std::size_t family = 0;
    // Opens the families up to fan j's own (empty ones before it included;
    // all that are left when j is the end).
    auto openFamilies = [&](std::size_t j) {
        // `family` is the next family to open and only moves forward. With spans [0, 2), [2, 2)
        // and [2, 5), fan 0 opens the first, fan 1 opens none, and fan 2 opens the empty second
        // and then the third.
        while (family < families.size() && (j == jobs.size() || families[family].begin <= j)) {
            const FamilySpan& f = families[family++];
            const Map skeleton = processedFamilySkeleton();
            // The size is announced before the entries and no closing call follows, so it must
            // equal the skeleton's fields plus the family's fans.
            out.beginMap(*f.key, skeleton.size() + (f.end - f.begin));
            for (const MapEntry& field : skeleton) out.entry(field.key, field.value);
            // Fan j belongs to the family just opened, so later ones must wait: the entries that
            // follow go into the map opened last.
            if (j < f.end) return;
        }
    };
    out.entry("e", Value(1));
    makeInOrder(
        jobs.size(), 2 * workerCount(), [&](std::size_t j) { return interpolateJob(jobs[j], options); },
        [&](std::size_t j, Map&& record) {
            // Changes `family` without a lock and so depends on the records being handed over one
            // after another in job order.
            openFamilies(j);
            out.entry(jobs[j].fan->key, Value(std::move(record)));
            if (progress) progress(j + 1, jobs.size());
        });
    // Opens the families without fans at the end of the lists, or every family when there are no
    // jobs at all.
    openFamilies(jobs.size());
}

void interpolateFan(Value& root, const Map& options, const RunProgress& progress) {
    const RunOptions o = readRunOptions(options);
    // Everything is checked before the computation starts, and `root` is changed in the last
    // statement alone, so a run that is refused or fails leaves the project as it was. The check
    // also ensures that "Processed Data" is there as a map for that statement.
    if (auto why = checkRun(root, o)) refuse(*why);
    Map run = runInterpolation(root, o, progress);
    root.asMap().at(kProcessedData).asMap().set(o.name, std::move(run));
}

}  // namespace brovik
