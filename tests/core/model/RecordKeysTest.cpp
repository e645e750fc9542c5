// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "catalog/CatalogExport.h"
#include "fan/ImportArguments.h"
#include "interpolation/InterpolationRun.h"
#include "model/PlotSettings.h"
#include "model/RecordKeys.h"
#include "model/RunRecords.h"

using namespace brovik;

namespace {

// A typo in a hand-written record is refused by the reader, naming the key
// and the nearest known one, instead of running with the default.
struct Case {
    const char* what;
    std::function<Map()> record;            // a valid record with one fault put in
    std::function<void(const Map&)> read;   // the engine's reader; throws
    std::string message;                    // what the reader says
};

Map runOptions() {
    InterpolationOptionsRecord r;
    r.name = "Run";
    r.angleFamilies = {"F"};
    r.angleSteps = "1";
    r.angleMethod = "linear";
    r.performanceSteps = "50";
    r.performanceMethod = "linear";
    return r.toRecord();
}

Map exportSettings() {
    ExportSettingsRecord r;
    r.x = "Static Pressure";
    r.xValue = "(min,max,1)";
    r.y = "Volume Flow";
    r.yValue = "(min,max,100)";
    r.props = {2, 3};
    r.path = "/out";
    return r.toRecord();
}

Map importArguments() {
    ImportArgumentsRecord r;
    r.fileName = "fans.xlsx";
    r.configurations = {0};
    r.diameter = 24;
    r.drive = "Direct";
    r.frequency = "60 Hz";
    r.interpolationValues = 1;
    r.data = {2, 3, 4, -1, 5, -1, -1, -1, -1};
    r.interpolationProperty = "Blade Angle";
    r.units = "Imperial";
    return r.toRecord();
}

template <class F>
Map with(Map m, F change) {
    change(m);
    return m;
}

void readRun(const Map& m) { readRunOptions(m); }
void readExport(const Map& m) { readExportSettings(Value(m)); }
void readImport(const Map& m) { checkImportArguments(m); }
void readLine(const Map& m) {
    if (auto why = lineSettingProblem(m)) throw Error(*why);
}

TEST(HandWrittenRecords, UnknownKeysAndChoicesAreNamedWithTheNearestKnownOne) {
    const std::vector<Case> cases{
        {"options: a letter short",
         [] { return with(runOptions(), [](Map& m) { m.set("Performance Step", Value("20")); }); }, readRun,
         "Unknown key \"Performance Step\" in the interpolation options; did you mean \"Performance Steps\"?"},
        {"options: wrong case",
         [] { return with(runOptions(), [](Map& m) { m.set("angle method", Value("cubic")); }); }, readRun,
         "Unknown key \"angle method\" in the interpolation options; did you mean \"Angle Method\"?"},
        {"export settings: nothing near",
         [] { return with(exportSettings(), [](Map& m) { m.set("colour scheme", Value("red")); }); }, readExport,
         "Unknown key \"colour scheme\" in the export settings (known keys: x, xValue, y, yValue, props, path, "
         "format, Cells, Density)."},
        {"export settings: a row choice the screen lacks",
         [] { return with(exportSettings(), [](Map& m) { m.set("y", Value("Volume Flw")); }); }, readExport,
         "\"Volume Flw\" is not a valid choice for \"y\"; did you mean \"Volume Flow\"?"},
        {"import arguments: swapped letters",
         [] { return with(importArguments(), [](Map& m) { m.set("Diamteer", Value(24.0)); }); }, readImport,
         "Unknown key \"Diamteer\" in the import arguments; did you mean \"Diameter\"?"},
        {"line setting: British spelling",
         [] { return Map{{"Prop", Value("Power")}, {"Colour", Value("#ff0000")}}; }, readLine,
         "Unknown key \"Colour\" in the line setting; did you mean \"Color\"?"},
        {"line setting: a closing no menu holds",
         [] { return Map{{"Prop", Value("Power")}, {"Close", Value("Bogus")}}; }, readLine,
         "\"Bogus\" is not a valid choice for \"Close\" (Automatic, Always, Along Limits)."},
        {"line setting: a near choice",
         [] { return Map{{"Prop", Value("Power")}, {"Method", Value("exact")}}; }, readLine,
         "\"exact\" is not a valid choice for \"Method\"; did you mean \"Exact\"?"},
        {"line setting: a flag as text",
         [] { return Map{{"Prop", Value("Power")}, {"Active", Value("yes")}}; }, readLine,
         "\"Active\" must be true or false."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            c.read(c.record());
            ADD_FAILURE() << "accepted";
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

// The screens' own records, and every line setting a new line has, pass.
TEST(HandWrittenRecords, TheScreensRecordsPass) {
    EXPECT_NO_THROW(readRunOptions(runOptions()));
    EXPECT_NO_THROW(readExportSettings(Value(exportSettings())));
    EXPECT_NO_THROW(checkImportArguments(importArguments()));
    EXPECT_EQ(lineSettingProblem(LineSetting::defaults("Power").toRecord()), std::nullopt);
    // A stored record keeps keys of its own when read back.
    const Map stored{{"Prop", Value("Power")}, {"Note", Value("kept")}};
    EXPECT_EQ(LineSetting::fromRecord(stored).toRecord().keys(), stored.keys());
}

TEST(NearestName, OnlyLikelyTyposAreSuggested) {
    const std::vector<std::string> known{"Pressure", "Power", "Efficiency", "Noise"};
    EXPECT_EQ(nearestName("pressure", known), "Pressure");
    EXPECT_EQ(nearestName("Efficency", known), "Efficiency");
    EXPECT_EQ(nearestName("Powr", known), "Power");
    EXPECT_EQ(nearestName("Speed", known), std::nullopt);
    EXPECT_EQ(nearestName("", known), std::nullopt);
}

}  // namespace
