// SPDX-License-Identifier: GPL-3.0-or-later
#include "fan/ImportArguments.h"

#include <algorithm>
#include <cmath>

#include "model/NumberText.h"
#include "model/RecordKeys.h"
#include "model/RunRecords.h"

namespace brovik {
namespace {

struct FanSpecification {
    const char* name;
    std::vector<TestCode> codes;
};
struct FanType {
    const char* name;
    std::vector<FanSpecification> fanSpecs;
};

const std::vector<FanType>& testedFan() {
    static const std::vector<TestCode> bdac{{'B', 5}, {'D', 5}, {'A', 1}, {'C', 1}};
    static const std::vector<FanType> table{
        {"Centrifugal",
         {{"housed", bdac}, {"inline", bdac}, {"unhoused", {{'A', 1}}}, {"PRV exhaust", {{'A', 1}, {'C', 1}}},
          {"PRV supply", bdac}}},
        {"Axial", {{"inline", bdac}, {"panel", {{'A', 1}}}, {"PRV", {{'A', 1}, {'C', 1}}}}},
        {"Lab exhaust", {{"any", {{'A', 5}, {'C', 5}}}}},
        {"Jet fan", {{"any", {{'E', 5}}}}},
        {"Circulating", {{"Propeller", {{'E', 5}}}}},
        {"Crossflow", {{"any", {{'A', 1}, {'C', 1}, {'B', 5}, {'D', 5}, {'E', 5}}}}},
    };
    return table;
}

const FanType* findType(std::string_view name) {
    for (const auto& t : testedFan())
        if (name == t.name) return &t;
    return nullptr;
}

const std::vector<std::string> kUnits{"Imperial", "Metric"};
const std::vector<std::string> kDrives{"Direct", "V-Belt"};
const std::vector<std::string> kFrequencies{"60 Hz", "50 Hz"};
const std::vector<std::string> kInterpolationProperties{"Blade Angle", "RPM"};

bool oneOf(const std::string& value, const std::vector<std::string>& choices) {
    return std::find(choices.begin(), choices.end(), value) != choices.end();
}

std::string fieldText(const Map& fields, std::string_view key) {
    const Value* v = fields.find(key);
    if (!v) return {};
    if (v->isText()) return v->asText();
    if (v->isNumber()) return formatShortest(v->toDouble());
    return {};
}

std::string choice(const Map& fields, std::string_view key, const std::vector<std::string>& choices) {
    std::string v = fieldText(fields, key);
    if (!oneOf(v, choices))
        throw ImportArgumentsError("\"" + v + "\" is not a valid choice for " + std::string(key) + ".");
    return v;
}

// The diameter text with "," read as ".", as a positive number.
double diameterOf(std::string text) {
    std::replace(text.begin(), text.end(), ',', '.');
    auto d = parseDouble(text);
    if (!d || !std::isfinite(*d) || *d <= 0)
        throw ImportArgumentsError("Please enter the fan outlet diameter as a positive number.");
    return *d;
}

constexpr const char* kMeasuredRpmMessage =
    "Please enter the measured RPM as a positive number, or leave it empty.";

}  // namespace

bool measuredRpmReadable(std::string text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return true;
    std::replace(text.begin(), text.end(), ',', '.');
    const auto v = parseDouble(text);
    return v && std::isfinite(*v) && *v > 0;
}

const std::vector<std::string>& importFieldKeys() {
    static const std::vector<std::string> keys{
        "Dataset Name", "Interpolation Property", "Units", "Import Fanbox", "Property", "Volume Flow",
        "Static Pressure", "Total Pressure", "Shaft Power", "Static Efficiency", "Total Efficiency", "Noise",
        "Motor Efficiency", "Fan Outlet Diameter", "Motor Drive", "Supply Frequency", "Fan Type",
        "Fan Specification", "Fan Installation", "Measured RPM"};
    return keys;
}

const std::vector<std::string>& importColumnFields() {
    static const std::vector<std::string> keys{"Property", "Volume Flow", "Static Pressure", "Total Pressure",
                                               "Shaft Power", "Static Efficiency", "Total Efficiency", "Noise",
                                               "Motor Efficiency"};
    return keys;
}

const std::vector<std::string>& fanTypes() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (const auto& t : testedFan()) out.emplace_back(t.name);
        return out;
    }();
    return names;
}

std::vector<std::string> fanSpecifications(std::string_view fanType) {
    std::vector<std::string> out;
    if (const FanType* t = findType(fanType))
        for (const auto& s : t->fanSpecs) out.emplace_back(s.name);
    return out;
}

std::vector<TestCode> fanTestCodes(std::string_view fanType, std::string_view fanSpec) {
    if (const FanType* t = findType(fanType))
        for (const auto& s : t->fanSpecs)
            if (fanSpec == s.name) return s.codes;
    return {};
}

std::string installationText(char code) {
    switch (code) {
        case 'A': return "Free inlet, free outlet with partition";
        case 'B': return "Free inlet, ducted outlet";
        case 'C': return "Ducted inlet, free outlet";
        case 'D': return "Ducted inlet, ducted outlet";
        case 'E': return "Free inlet, free outlet without partition";
        default: return {};
    }
}

std::vector<std::string> fanInstallations(std::string_view fanType, std::string_view fanSpec) {
    std::vector<std::string> out;
    for (const TestCode& c : fanTestCodes(fanType, fanSpec)) out.push_back(installationText(c.code));
    return out;
}

Map defaultImportFields() {
    Map m;
    m.set("Dataset Name", Value(""));
    m.set("Interpolation Property", Value("Blade Angle"));
    m.set("Units", Value("Imperial"));
    for (const auto& key : importColumnFields()) m.set(key, Value("none"));
    m.set("Fan Outlet Diameter", Value("1"));
    m.set("Motor Drive", Value("Direct"));
    m.set("Supply Frequency", Value("60 Hz"));
    m.set("Fan Type", Value("Centrifugal"));
    const std::string spec = fanSpecifications("Centrifugal").front();
    m.set("Fan Specification", Value(spec));
    m.set("Fan Installation", Value(fanInstallations("Centrifugal", spec).front()));
    m.set("Measured RPM", Value(""));
    return m;
}

void applyKeywordValues(Map& fields, const Map& keywordValues) {
    for (const auto& key : importColumnFields()) fields.set(key, Value("none"));
    for (const auto& key : importFieldKeys()) {
        if (key == "Import Fanbox") continue;
        const Value* v = keywordValues.find(key);
        if (!v || v->isNull()) continue;
        if (v->isText()) fields.set(key, *v);
        else if (v->isNumber()) fields.set(key, Value(formatShortest(v->toDouble())));
        else if (v->isBool()) fields.set(key, Value(v->asBool() ? "TRUE" : "FALSE"));
    }
}

long long columnNumber(std::string_view text, std::string_view fieldKey) {
    if (text == "none") return -1;
    if (text.size() == 1 && text[0] >= 'A' && text[0] <= 'Z') return text[0] - 'A';
    throw ImportArgumentsError("\"" + std::string(text) + "\" is not a spreadsheet column (A to Z or none) for " +
                               std::string(fieldKey) + ".");
}

Map importArguments(const Map& fields, const std::string& fileName, const std::vector<long long>& selected) {
    // The column fields in screen order, then reordered to property index
    // order with the property column in front.
    std::vector<long long> cols;
    for (const auto& key : importColumnFields()) cols.push_back(columnNumber(fieldText(fields, key), key));
    cols.push_back(-1);
    // Screen order: 0 Property, 1 Volume Flow, 2 Static Pressure, 3 Total Pressure,
    // 4 Shaft Power, 5 Static Efficiency, 6 Total Efficiency, 7 Noise, 8 Motor Efficiency, 9 (-1).
    static constexpr int kOrder[] = {0, 1, 2, 4, 6, 7, 3, 5, 8, 9};

    const std::string interpolationProperty = choice(fields, "Interpolation Property", kInterpolationProperties);
    const std::string units = choice(fields, "Units", kUnits);
    const std::string drive = choice(fields, "Motor Drive", kDrives);
    const std::string frequency = choice(fields, "Supply Frequency", kFrequencies);
    const std::string type = choice(fields, "Fan Type", fanTypes());
    const std::string fanSpec = choice(fields, "Fan Specification", fanSpecifications(type));
    const std::string installation = fieldText(fields, "Fan Installation");
    int feiBase = 0;
    for (const TestCode& c : fanTestCodes(type, fanSpec))
        if (installationText(c.code) == installation) {
            feiBase = c.feiBase;
            break;
        }
    if (feiBase == 0)
        throw ImportArgumentsError("\"" + installation + "\" is not an installation of " + type + " " +
                                   fanSpec + " fans.");
    const double diameter = diameterOf(fieldText(fields, "Fan Outlet Diameter"));
    // A speed family takes its speeds from its lines; the field is off then.
    if (interpolationProperty != "RPM" && !measuredRpmReadable(fieldText(fields, "Measured RPM")))
        throw ImportArgumentsError(kMeasuredRpmMessage);

    ImportArgumentsRecord args;
    args.fileName = fileName;
    args.configurations = selected;
    std::sort(args.configurations.begin(), args.configurations.end());
    args.configurations.erase(std::unique(args.configurations.begin(), args.configurations.end()),
                              args.configurations.end());
    args.diameter = diameter;
    args.drive = drive;
    args.frequency = frequency;
    args.interpolationValues = cols[static_cast<std::size_t>(kOrder[0])];
    for (int i = 1; i < 10; ++i) args.data.push_back(cols[static_cast<std::size_t>(kOrder[i])]);
    args.interpolationProperty = interpolationProperty;
    args.units = units;
    args.feiBase = feiBase;
    // The field is off for a speed family: what it still shows is not kept.
    if (interpolationProperty != "RPM") args.measuredRpm = fieldText(fields, "Measured RPM");
    return args.toRecord();
}

namespace {

std::string describe(const Value& v) {
    if (v.isText()) return v.asText();
    if (v.isInt()) return std::to_string(v.asInt());
    if (v.isDouble()) return formatShortest(v.asDouble());
    if (v.isBool()) return v.asBool() ? "true" : "false";
    return kindName(v.kind());
}

long long wholeNumber(const Value& v, const std::string& what) {
    if (v.isInt()) return v.asInt();
    if (v.isDouble() && std::isfinite(v.asDouble()) && v.asDouble() == std::trunc(v.asDouble()) &&
        std::fabs(v.asDouble()) < 1e9)
        return static_cast<long long>(v.asDouble());
    throw ImportArgumentsError("\"" + describe(v) + "\" is not a whole number for " + what + ".");
}

std::string textChoice(const Map& in, const char* key, const std::vector<std::string>& choices,
                       const char* fallback) {
    const Value* v = in.find(key);
    if (!v) return fallback;
    if (!v->isText() || !oneOf(v->asText(), choices))
        throw ImportArgumentsError("\"" + describe(*v) + "\" is not a valid choice for " + key + ".");
    return v->asText();
}

constexpr long long kLastColumn = 16383;  // XFD

long long checkedColumn(const Value& v, const std::string& what) {
    long long c = wholeNumber(v, what);
    if (c < -1 || c > kLastColumn)
        throw ImportArgumentsError(std::to_string(c) + " is not a spreadsheet column for " + what + ".");
    return c;
}

}  // namespace

Map checkImportArguments(const Map& in) {
    if (auto why = unknownKeyMessage(in, ImportArgumentsRecord::keys(), "the import arguments"))
        throw ImportArgumentsError(*why);
    ImportArgumentsRecord out;
    const Value* file = in.find("File Name");
    out.fileName = file && file->isText() ? file->asText() : std::string();

    if (const Value* v = in.find("Configurations")) {
        if (!v->isList()) throw ImportArgumentsError("\"Configurations\" must be a list of worksheet positions.");
        std::vector<long long> positions;
        for (const Value& p : v->asList()) {
            long long n = wholeNumber(p, "Configurations");
            if (n < 0) throw ImportArgumentsError("Worksheet positions in \"Configurations\" start at 0.");
            positions.push_back(n);
        }
        std::sort(positions.begin(), positions.end());
        positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
        out.configurations = std::move(positions);
    }

    const Value* diameterValue = in.find("Diameter");
    double diameter = 0;
    if (diameterValue && diameterValue->isNumber()) diameter = diameterValue->toDouble();
    else if (diameterValue && diameterValue->isText()) {
        std::string text = diameterValue->asText();
        std::replace(text.begin(), text.end(), ',', '.');
        diameter = parseDouble(text).value_or(0);
    }
    if (!std::isfinite(diameter) || diameter <= 0)
        throw ImportArgumentsError("Please enter the fan outlet diameter as a positive number.");

    const std::string drive = textChoice(in, "Drive", kDrives, "Direct");
    const std::string frequency = textChoice(in, "Frequency", kFrequencies, "60 Hz");
    const std::string interpolationProperty =
        textChoice(in, "Interpolation Property", kInterpolationProperties, "Blade Angle");
    const std::string units = textChoice(in, "Units", kUnits, "Imperial");

    long long property = -1;
    if (const Value* v = in.find("Interpolation Values")) property = checkedColumn(*v, interpolationProperty);
    if (property < 0)
        throw ImportArgumentsError("Please choose the spreadsheet column of the " + interpolationProperty + ".");

    std::vector<long long> columns;
    if (const Value* v = in.find("Data")) {
        // Nine columns or none at all (the empty default): a shorter list
        // would leave the later properties unread without a word.
        if (!v->isList() || (v->asList().size() != 9 && !v->asList().empty()))
            throw ImportArgumentsError("\"Data\" must be a list of nine column numbers.");
        for (std::size_t i = 0; i < v->asList().size(); ++i)
            columns.push_back(checkedColumn(v->asList()[i], "\"Data\""));
    }
    columns.resize(9, -1);

    long long feiBase = 5;
    if (const Value* v = in.find("FEI Base")) {
        feiBase = v->isNumber() ? wholeNumber(*v, "FEI Base") : 0;
        if (feiBase != 1 && feiBase != 5)
            throw ImportArgumentsError("\"" + describe(*v) + "\" is not a valid choice for FEI Base (1 or 5).");
    }

    std::string rpm;
    if (const Value* v = in.find("Measured RPM")) {
        if (v->isText()) rpm = v->asText();
        else if (v->isInt()) rpm = std::to_string(v->asInt());
        else if (v->isDouble()) rpm = formatShortest(v->asDouble());
        else if (!v->isNull()) throw ImportArgumentsError("\"Measured RPM\" must be a text.");
    }
    if (interpolationProperty != "RPM" && !measuredRpmReadable(rpm)) throw ImportArgumentsError(kMeasuredRpmMessage);

    out.diameter = diameter;
    out.drive = drive;
    out.frequency = frequency;
    out.interpolationValues = property;
    out.data = std::move(columns);
    out.interpolationProperty = interpolationProperty;
    out.units = units;
    out.feiBase = feiBase;
    if (interpolationProperty != "RPM") out.measuredRpm = rpm;  // a speed family has its speeds in its lines
    return out.toRecord();
}

}  // namespace brovik
