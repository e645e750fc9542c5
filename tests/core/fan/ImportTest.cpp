// SPDX-License-Identifier: GPL-3.0-or-later
// Importing fan families from workbooks written by libxlsxwriter.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>

#include "../WorkbookWriter.h"
#include "catalog/InputExport.h"
#include "fan/ImportFan.h"
#include "project/ProjectFile.h"
#include "model/NumberText.h"
#include "model/TagPath.h"
#include "model/Records.h"

using namespace brovik;
using namespace brovik::testing;

namespace {

// Stands for a value that isn't there. NaN compares unequal to itself, so the tests below ask
// std::isnan and never use EXPECT_EQ for it.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
// Makes a cell's text an explicit std::string; a bare literal is a pointer, and the same rows also
// hold numbers and a bool.
const std::string S(const char* s) { return s; }

// Columns: A property, B flow, C static pressure, D power, E total efficiency,
// F noise, G total pressure, H static efficiency, I motor efficiency.
List columns(std::initializer_list<long long> nine) {
    List l;
    for (long long c : nine) l.emplace_back(c);
    return l;
}

// A complete, valid record that reads the line value from column A of the first fan sheet. Tests
// change single entries with set(), so a failure can be traced to the one entry that was altered.
Map arguments(const std::string& file, List data, List configurations = {Value(0)}) {
    return Map{{"File Name", file},
               {"Configurations", std::move(configurations)},
               {"Diameter", 24.0},
               {"Drive", "Direct"},
               {"Frequency", "60 Hz"},
               {"Interpolation Values", 0},
               {"Data", std::move(data)},
               {"Interpolation Property", "Blade Angle"},
               {"Units", "Imperial"},
               {"FEI Base", 1},
               {"Measured RPM", "1750"}};
}

// Position is the property, number is the zero-based sheet column: flow from B, static pressure
// from C, power from D. The -1 entries have no column and are derived where possible.
const List kFlowStaticPower = columns({1, 2, 3, -1, -1, -1, -1, -1, -1});

// Fans and lines sit in the same map as fields such as "Units". childEntries leaves the fields
// out, so these are the fan names of a family or the line values of a fan, in stored order.
std::vector<std::string> childKeys(const Value& node) {
    std::vector<std::string> keys;
    for (const MapEntry* e : childEntries(node)) keys.push_back(e->key);
    return keys;
}

// Returns a reference into the family, which must therefore outlive it; assigning a new family to
// the same variable means fetching the line again.
const NumArray& lineData(const Map& family, const std::string& fan, const std::string& line) {
    return family.at(fan).asMap().at(line).asMap().at("data").asArray();
}

// Gives the message of an ImportError or "(no failure)". Refused arguments are expected through
// here too, so importFamily has to report them as an ImportError; any other type would escape and
// fail the test.
std::string importMessage(const Map& args) {
    try {
        importFamily(args);
    } catch (const ImportError& e) {
        return e.what();
    }
    return "(no failure)";
}

}  // namespace

TEST(Import, RowsGroupIntoLinesInFirstOccurrenceOrder) {
    auto dir = testFolder("import_lines");
    auto file = writeWorkbook(dir / "fan.xlsx",
                              {{"Fan A",
                                {{S("Angle"), S("Flow"), S("Ps"), S("P")},
                                 {30.0, 9000.0, 1.0, 5.0},
                                 {35.0, 9500.0, 1.1, 5.5},
                                 {30.0, 8000.0, 1.5, 5.2},
                                 {40.0, 9900.0, 1.2, 6.0},
                                 {S("note: end of test")}}},
                               {"Fan B",
                                {{S("heading")},
                                 {20.0, 100.0, 0.5, 1.0},
                                 {20.0, 90.0, 0.6, 1.0},
                                 {25.0, 120.0, 0.7, 1.2},
                                 {},
                                 {std::monostate{}, 1.0, 1.0, 1.0},
                                 {25.0, 110.0, 0.8, 1.2}}}});
    Map family = importFamily(arguments(file, kFlowStaticPower, {Value(0), Value(1)}));
    Value familyValue(family);
    EXPECT_EQ(childKeys(familyValue), (std::vector<std::string>{"Fan A", "Fan B"}));
    // Line keys are the numbers written as text with a decimal part, so 30 is found under "30.0".
    EXPECT_EQ(childKeys(family.at("Fan A")), (std::vector<std::string>{"30.0", "35.0", "40.0"}));
    const NumArray& l30 = lineData(family, "Fan A", "30.0");
    // The array has nine columns although three were read, one for each property slot. ASSERT
    // stops the test here, because the lines below index the second row.
    ASSERT_EQ(l30.shape(), (std::vector<std::size_t>{2, 9}));
    EXPECT_EQ(l30(0, 0), 9000.0);
    EXPECT_EQ(l30(1, 0), 8000.0);  // the third row is the second point of line 30.0
    EXPECT_EQ(lineData(family, "Fan A", "35.0").dim(0), 1u);  // a one-row line stays one row
    EXPECT_EQ(childKeys(family.at("Fan B")), (std::vector<std::string>{"20.0", "25.0"}));
    EXPECT_EQ(lineData(family, "Fan B", "20.0").dim(0), 2u);
    const NumArray& l25 = lineData(family, "Fan B", "25.0");
    ASSERT_EQ(l25.dim(0), 2u);
    EXPECT_EQ(l25(0, 0), 120.0);
    EXPECT_EQ(l25(1, 0), 110.0);
}

TEST(Import, RecordsCarryTheFieldsInOrder) {
    auto dir = testFolder("import_records");
    auto file = writeWorkbook(dir / "fan.xlsx", {{"Fan", {{12.5, 1000.0, 1.0, 2.0}, {12.5, 800.0, 1.2, 2.0}}}});
    Map args = arguments(file, kFlowStaticPower);
    // Replaces the "Direct" of the default record, so the value found on the line below must have
    // come from these arguments.
    args.set("Drive", Value("V-Belt"));
    Map family = importFamily(args);
    // "Drive" and "Frequency" are absent at family level; they are stored on the fans and lines
    // only, and the drive under the name "Motor Drive". Fans follow after the fields.
    EXPECT_EQ(family.keys(), (std::vector<std::string>{"e", "Interpolation Property", "Units", "FEI Base",
                                                       "Measured RPM", "Diameter", "Fan"}));
    const Map& fan = family.at("Fan").asMap();
    EXPECT_EQ(fan.keys(), (std::vector<std::string>{"e", "Interpolation Property", "Units", "Motor Drive",
                                                    "Frequency", "FEI Base", "Measured RPM", "Diameter", "12.5"}));
    const Map& line = fan.at("12.5").asMap();
    // A line repeats the fan's fields but puts its "data" array first.
    EXPECT_EQ(line.keys(), (std::vector<std::string>{"data", "e", "Interpolation Property", "Units", "Motor Drive",
                                                     "Frequency", "FEI Base", "Measured RPM", "Diameter"}));
    EXPECT_EQ(line.at("Motor Drive"), Value("V-Belt"));
    EXPECT_EQ(line.at("FEI Base"), Value(1));
    EXPECT_EQ(line.at("Diameter"), Value(24.0));
    EXPECT_EQ(line.at("Measured RPM"), Value("1750"));
    // The project file accepts what the import makes.
    Value root = newProjectRoot();
    // Stores the family in a fresh project and has the shape check look at it, so a change to the
    // record layout above that the project file would reject shows up here.
    storeFamily(root, "Family", family);
    EXPECT_FALSE(checkProjectShape(root).has_value());
}

// A speed family given a measured speed (the import screen's greyed field,
// or a record from the command line) stores none on the family, its fans or
// its lines: its speeds are its lines.
TEST(Import, SpeedFamilyStoresNoMeasuredRpm) {
    auto dir = testFolder("import_speed_rpm");
    auto file = writeWorkbook(dir / "fan.xlsx", {{"Fan", {{1400.0, 1000.0, 1.0, 2.0}, {1400.0, 800.0, 1.2, 2.0}}}});
    Map args = arguments(file, kFlowStaticPower);
    // The record from arguments() carries "1750" as measured speed, so the empty text expected
    // below shows that it was dropped and not merely missing.
    args.set("Interpolation Property", Value("RPM"));
    args.set("Units", Value("Metric"));
    Value family(importFamily(args));
    EXPECT_EQ(family.asMap().at("Measured RPM"), Value(""));
    const Value& fan = family.asMap().at("Fan");
    EXPECT_EQ(fan.asMap().at("Measured RPM"), Value(""));
    for (const MapEntry* line : childEntries(fan)) EXPECT_EQ(line->value.asMap().at("Measured RPM"), Value(""));
}

TEST(Import, DerivedQuantities) {
    auto dir = testFolder("import_derived");
    // Imperial, D = 24 in: A = 0.291715 m2, Pv(10000 CFM) = 0.63163 in.w.g.
    auto file = writeWorkbook(
        dir / "fan.xlsx",
        {{"Static", {{30.0, 10000.0, 2.0, 10.0}, {30.0, 5000.0, 3.0, 8.0}}},
         {"EffPercent", {{30.0, 10000.0, 2.0, 60.0}, {30.0, 5000.0, 3.0, 50.0}}},
         {"EffFraction", {{30.0, 10000.0, 2.0, 0.60, 0.5}, {30.0, 5000.0, 3.0, 0.50, 0.4}}}});
    // Works the velocity pressure out independently of the importer: 10000 CFM is 4.719 m3/s,
    // through 0.2917 m2 that is 16.18 m/s, and half the density times the square gives 157.2 Pa,
    // or 0.6316 in.w.g.
    const double pv10000 = 0.5 * std::pow(10000 * 0.00047194745 / 0.2917152305474659, 2) * 1.201 / 248.84;
    // Checks the test's own reference number first; if it were off, the comparisons below would
    // mean nothing.
    ASSERT_NEAR(pv10000, 0.63163, 5e-6);

    // Static pressure and power given: Pt = Ps + Pv, efficiencies derived in percent.
    Map family = importFamily(arguments(file, kFlowStaticPower));
    const NumArray& s = lineData(family, "Static", "30.0");
    EXPECT_EQ(s(0, 1), 2.0);
    // Slot 5 is total pressure: 2.0 + 0.63163 = 2.63163.
    EXPECT_NEAR(s(0, 5), 2.0 + pv10000, 1e-12);
    // Total efficiency, 10000 * 2.63163 / 636.2 = 41.36. The divisor 63.62 already yields percent,
    // so there is no factor of 100.
    EXPECT_NEAR(s(0, 3), 10000 * s(0, 5) / (10.0 * 63.62), 1e-9);
    // Static efficiency uses the same formula with static pressure alone: 20000 / 636.2 = 31.44.
    EXPECT_NEAR(s(0, 6), 10000 * 2.0 / (10.0 * 63.62), 1e-9);
    // Motor efficiency has no column here and is filled in all the same. It stays a fraction,
    // while total and static efficiency are in percent.
    EXPECT_NEAR(s(0, 7), 0.919527, 1e-6);
    EXPECT_NEAR(s(0, 8), 0.68968, 5e-6);
    EXPECT_TRUE(std::isnan(s(0, 4)));  // no noise column

    // Power not given, total efficiency in percent: P = Q Pt / (eta C).
    family = importFamily(arguments(file, columns({1, 2, -1, 3, -1, -1, -1, -1, -1}), {Value(1)}));
    // Fetched anew, since the assignment above replaced the family that the earlier reference
    // pointed into.
    const NumArray& e = lineData(family, "EffPercent", "30.0");
    // The efficiency formula solved for power: 26316.3 / 3817.2 = 6.894.
    EXPECT_NEAR(e(0, 2), 10000 * (2.0 + pv10000) / (60.0 * 63.62), 1e-9);
    EXPECT_EQ(e(0, 3), 60.0);

    // Efficiencies given as fractions are in percent before power is derived.
    family = importFamily(arguments(file, columns({1, 2, -1, 3, -1, -1, 4, -1, -1}), {Value(2)}));
    const NumArray& f = lineData(family, "EffFraction", "30.0");
    // The line's values 0.60 and 0.50 have a mean of 0.55, below 1, so both are taken as fractions
    // and multiplied by 100.
    EXPECT_DOUBLE_EQ(f(0, 3), 60.0);
    EXPECT_DOUBLE_EQ(f(1, 3), 50.0);
    EXPECT_DOUBLE_EQ(f(0, 6), 50.0);
    // Shows the order of the steps: had power been derived from 0.60 instead of 60, it would come
    // out a hundred times larger, 689.4 instead of 6.894.
    EXPECT_NEAR(f(0, 2), 10000 * (2.0 + pv10000) / (60.0 * 63.62), 1e-9);
}

TEST(Import, EfficiencyScalingFollowsTheLineMean) {
    // deriveLine works on an array in memory, so the derivation is tested without writing a
    // workbook.
    fanFamily f(Map{{"File Name", ""}, {"Units", "Metric"}, {"Diameter", 1.0}, {"Frequency", "50 Hz"}});
    // Total efficiency given with a mean of exactly 1: left alone.
    NumArray a({2, 9}, kNaN);
    // Slots 0 to 3 are flow, static pressure, power and total efficiency; the others start as NaN
    // and are left for deriveLine.
    a(0, 0) = 1;  a(0, 1) = 0.5; a(0, 2) = 1; a(0, 3) = 0.5;
    a(1, 0) = 2;  a(1, 1) = 0.5; a(1, 2) = 1; a(1, 3) = 1.5;
    // One flag per slot, telling deriveLine which quantities were read and which it has to work
    // out.
    std::vector<bool> given{true, true, true, true, false, false, false, false, false};
    f.deriveLine(a, given);
    // The mean (0.5 + 1.5) / 2 is exactly 1, and scaling needs a mean below 1. The decision is
    // made for the line as a whole; judged point by point, this 0.5 would have become 50.
    EXPECT_EQ(a(0, 3), 0.5);
    EXPECT_EQ(a(1, 3), 1.5);
    // Static efficiency derived below 1 % on average is scaled as the workbook's would be.
    EXPECT_NEAR(a(0, 6), 100 * (1 * 0.5) / (1 * 10.0), 1e-12);
    EXPECT_NEAR(a(1, 6), 100 * (2 * 0.5) / (1 * 10.0), 1e-12);
    // Neither pressure given: both become not-a-number, and so does everything derived from them.
    NumArray b({1, 9}, kNaN);
    // Just flow and power are set, which leaves no pressure to derive the other one from.
    b(0, 0) = 1; b(0, 2) = 1;
    f.deriveLine(b, {true, false, true, false, false, false, false, false, false});
    EXPECT_TRUE(std::isnan(b(0, 1)));
    EXPECT_TRUE(std::isnan(b(0, 5)));
    EXPECT_TRUE(std::isnan(b(0, 3)));
    EXPECT_TRUE(std::isnan(b(0, 8)));
    // Slot 7, motor efficiency, doesn't depend on pressure, so it survives where the other derived
    // slots are lost.
    EXPECT_FALSE(std::isnan(b(0, 7)));
}

TEST(Import, FailureMessages) {
    auto dir = testFolder("import_failures");
    // Each worksheet holds one kind of unusable data, and the configuration number in the calls
    // below picks it, counting from 0.
    auto file = writeWorkbook(
        dir / "fan.xlsx",
        {{"EmptyStatic", {{30.0, 100.0, 1.0, 1.0}, {30.0, 90.0, std::monostate{}, 1.0}}},
         {"Text", {{30.0, 100.0, S("n/a"), 1.0}}},
         {"Headings only", {{S("Angle"), S("Flow")}, {S("deg"), S("CFM")}}},
         {"Logical", {{30.0, 100.0, true, 1.0}}},
         {"Short", {{30.0, 100.0}}}});
    // One empty cell among the data rows is enough to refuse the import; the good first row isn't
    // kept on its own.
    EXPECT_EQ(importMessage(arguments(file, kFlowStaticPower, {Value(0)})), "Cannot read data for Static Pressure");
    // Two properties on the same text column: the lower property index is named.
    EXPECT_EQ(importMessage(arguments(file, columns({1, -1, 2, -1, -1, 2, -1, -1, -1}), {Value(1)})),
              "Cannot read data for Power");
    // No row has a number in the line column, so there is nothing to group. The message names the
    // workbook without its extension, then the worksheet.
    EXPECT_EQ(importMessage(arguments(file, kFlowStaticPower, {Value(2)})),
              "Cannot read data for Blade Angles in fan: Headings only");
    // A logical TRUE isn't converted to 1 but counts as unreadable, like text.
    EXPECT_EQ(importMessage(arguments(file, kFlowStaticPower, {Value(3)})), "Cannot read data for Static Pressure");
    // A column beyond the worksheet's last column.
    EXPECT_EQ(importMessage(arguments(file, kFlowStaticPower, {Value(4)})), "Cannot read data for Static Pressure");
    // A property column beyond the last column finds no data rows.
    Map far = arguments(file, kFlowStaticPower, {Value(0)});
    far.set("Interpolation Values", Value(20));
    EXPECT_EQ(importMessage(far), "Cannot read data for Blade Angles in fan: EmptyStatic");
    // The words stay "Blade Angles" when the lines are speeds.
    Map rpm = arguments(file, kFlowStaticPower, {Value(2)});
    rpm.set("Interpolation Property", Value("RPM"));
    EXPECT_EQ(importMessage(rpm), "Cannot read data for Blade Angles in fan: Headings only");
}

TEST(Import, RefusedBeforeReading) {
    auto dir = testFolder("import_refused");
    // A workbook that imports without trouble, so each case below fails through the one entry it
    // changes.
    auto file = writeWorkbook(dir / "fan.xlsx", {{"Fan", {{30.0, 100.0, 1.0, 1.0}}}});
    struct Case {
        const char* key;
        Value value;
        const char* message;
    };
    // Covers refused arguments as well as a file that can't be opened and a worksheet that isn't
    // there. Configurations count from 0 but the message counts from 1, so configuration 1 in a
    // workbook with one fan is reported as number 2.
    const Case cases[] = {
        {"Interpolation Values", Value(-1), "Please choose the spreadsheet column of the Blade Angle."},
        {"Diameter", Value(0.0), "Please enter the fan outlet diameter as a positive number."},
        {"Diameter", Value("wide"), "Please enter the fan outlet diameter as a positive number."},
        {"Units", Value("imperial"), "\"imperial\" is not a valid choice for Units."},
        {"FEI Base", Value(3), "\"3\" is not a valid choice for FEI Base (1 or 5)."},
        {"Frequency", Value("400 Hz"), "\"400 Hz\" is not a valid choice for Frequency."},
        {"File Name", Value(dir.string() + "/missing.xlsx"), "Please open a correct file."},
        {"Configurations", List{Value(1)}, "The workbook has no fan worksheet number 2."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        // A fresh record for each case, so that an invalid entry doesn't carry over into the next.
        Map args = arguments(file, kFlowStaticPower);
        args.set(c.key, c.value);
        EXPECT_EQ(importMessage(args), c.message);
    }
    // Not a workbook at all.
    std::ofstream(dir / "text.xlsx") << "Volume Flow;Static Pressure\n1;2\n";
    // The extension alone doesn't make a workbook. The text is on disk by now, as the temporary
    // stream closed at the end of its statement.
    EXPECT_EQ(importMessage(arguments((dir / "text.xlsx").string(), kFlowStaticPower)), "Please open a correct file.");
    // A worksheet named like a field would overwrite the family's fields.
    auto reserved = writeWorkbook(dir / "reserved.xlsx", {{"Units", {{30.0, 100.0, 1.0, 1.0}}}});
    EXPECT_EQ(importMessage(arguments(reserved, kFlowStaticPower)),
              "The worksheet name \"Units\" is reserved; please rename the worksheet.");
}

TEST(Import, KeywordSheetBeforeTheFanSheets) {
    auto dir = testFolder("import_keyword_first");
    auto file = writeWorkbook(dir / "fan.xlsx", {{"Brovik", {{S("Units"), S("Metric")}}},
                                                 {"First", {{10.0, 1.0, 100.0, 1.0}}},
                                                 {"Second", {{20.0, 2.0, 200.0, 2.0}}}});
    // The keyword sheet is left out of the fan names wherever it stands in the workbook.
    EXPECT_EQ(readFanNames(file), (std::vector<std::string>{"First", "Second"}));
    // Configurations index that list of fan names and not the workbook's sheets, so 0 means
    // "First" although it is the second sheet.
    Map family = importFamily(arguments(file, kFlowStaticPower, {Value(0)}));
    EXPECT_EQ(childKeys(Value(family)), (std::vector<std::string>{"First"}));
}

TEST(Import, KeywordValues) {
    auto dir = testFolder("import_keywords");
    // Keys are searched column by column, top to bottom: "Units" in A3 wins over B1.
    auto file = writeWorkbook(dir / "fan.xlsx",
                              {{"Fan", {{10.0}}},
                               {"Brovik",
                                {{S("Measured RPM"), S("Units"), S("Imperial")},
                                 {S("Fan Outlet Diameter"), 24.0, std::monostate{}, S("Motor Drive")},
                                 {S("Units"), S("Metric"), S("x")},
                                 {S("Noise"), S("none")},
                                 {S("Dataset Name"), Blank{}}}}});
    // The value of a key is the cell directly to its right. "Fan Type" is asked for although the
    // sheet doesn't have it.
    Map values = readFanSettings(file, {"Units", "Fan Outlet Diameter", "Noise", "Motor Drive", "Measured RPM",
                                        "Dataset Name", "Fan Type"});
    // The result has each requested key in the order of the request, found or not, so callers can
    // use at() without checking first.
    EXPECT_EQ(values.keys(), (std::vector<std::string>{"Units", "Fan Outlet Diameter", "Noise", "Motor Drive",
                                                       "Measured RPM", "Dataset Name", "Fan Type"}));
    EXPECT_EQ(values.at("Units"), Value("Metric"));
    // A numeric cell stays a number here; it is turned into field text later, by
    // applyKeywordValues.
    EXPECT_EQ(values.at("Fan Outlet Diameter"), Value(24.0));
    EXPECT_TRUE(values.at("Noise").isNull());        // "none"
    EXPECT_TRUE(values.at("Motor Drive").isNull());  // key in the last column
    // The neighbour is taken as it stands, even when it is itself a keyword: A1 is followed by
    // "Units" in B1.
    EXPECT_EQ(values.at("Measured RPM"), Value("Units"));
    EXPECT_EQ(values.at("Dataset Name"), Value(""));  // an empty cell gives empty text
    EXPECT_TRUE(values.at("Fan Type").isNull());
    // Without a keyword sheet everything is absent.
    auto plain = writeWorkbook(dir / "plain.xlsx", {{"Fan", {{S("Units"), S("Metric")}}}});
    // Settings are looked up on the keyword sheet only, so the same words on a fan sheet have no
    // effect.
    EXPECT_TRUE(readFanSettings(plain, {"Units"}).at("Units").isNull());
    // A file that can't be opened throws instead of giving nulls, which keeps it apart from a
    // workbook without settings.
    EXPECT_THROW(readFanSettings((dir / "missing.xlsx").string(), {"Units"}), WorkbookOpenError);
}

TEST(Import, StoringReplacesInPlaceAndFailuresChangeNothing) {
    auto dir = testFolder("import_store");
    auto one = writeWorkbook(dir / "one.xlsx", {{"Old fan", {{10.0, 1.0, 1.0, 1.0}}}});
    auto two = writeWorkbook(dir / "two.xlsx", {{"New fan", {{10.0, 1.0, 1.0, 1.0}}}});
    Value root = newProjectRoot();
    importNewFan(root, arguments(one, kFlowStaticPower), "Alpha");
    importNewFan(root, arguments(one, kFlowStaticPower), "Beta");
    importNewFan(root, arguments(two, kFlowStaticPower), "Alpha");
    const Map& input = root.asMap().at("Input Data").asMap();
    // Importing "Alpha" a second time keeps its place before "Beta"; it isn't removed and appended
    // at the end.
    EXPECT_EQ(input.keys(), (std::vector<std::string>{"e", "Alpha", "Beta"}));
    // The old family is replaced as a whole and not merged, so "Old fan" is gone.
    EXPECT_EQ(childKeys(input.at("Alpha")), (std::vector<std::string>{"New fan"}));

    // A copy of the project to compare with after the failed imports; "Alpha" exists already, so a
    // partial replacement would show as a difference.
    const Value before = root;
    // Static pressure is sought in column 9, but the sheet has four columns, so this import fails
    // while reading the data.
    Map bad = arguments(two, columns({1, 9, 3, -1, -1, -1, -1, -1, -1}));
    EXPECT_THROW(importNewFan(root, bad, "Alpha"), ImportError);
    // The family name is checked as well: "data", the key that holds a line's array, and an empty
    // name are both refused.
    EXPECT_THROW(importNewFan(root, arguments(two, kFlowStaticPower), "data"), ImportError);
    EXPECT_THROW(importNewFan(root, arguments(two, kFlowStaticPower), ""), ImportError);
    EXPECT_EQ(root, before);
}

TEST(Import, DatasetNameFromPath) {
    // Folders are dropped and the name is cut at its first dot, so "Fan.Series.A.xlsx" gives "Fan"
    // and not "Fan.Series.A".
    EXPECT_EQ(datasetNameFromPath("lab/2024/Fan.Series.A.xlsx"), "Fan");
    EXPECT_EQ(datasetNameFromPath("AX-24.xlsx"), "AX-24");
    EXPECT_EQ(datasetNameFromPath("noext"), "noext");
}

// Exported as an input workbook and imported again, a family comes back with
// the very same arrays: the workbook stores whole values (the number format
// only rounds what is shown) and whole line values.
TEST(Import, InputWorkbookRoundTripKeepsEveryValue) {
    auto dir = testFolder("import_round_trip");
    // Values such as 0.1 + 0.2 and 1.0 / 3.0 need all their digits, so rounding anywhere on the
    // way out or back would change them.
    auto file = writeWorkbook(dir / "lab.xlsx", {{"Fan A",
                                                  {{S("Angle"), S("Flow"), S("Ps"), S("P"), S("Noise")},
                                                   {22.5, 3571.7123456789013, 0.1 + 0.2, 5.0592, 81.25},
                                                   {22.5, 4012.25, 1.0 / 3.0, 5.5, 80.0},
                                                   {30.0, 8000.0, 1.5, 5.2, 79.5},
                                                   {30.0, 9900.0, 1.2, 6.0, 82.0}}}});
    const Map first = importFamily(arguments(file, columns({1, 2, 3, -1, 4, -1, -1, -1, -1})));

    // The input workbook's columns: D line value, E flow, F static pressure,
    // G total pressure, H power, I noise, J static and K total efficiency.
    const List exported = columns({4, 5, 7, 10, 8, 6, 9, -1, -1});
    std::vector<std::string> formats = {"xlsx"};
#ifdef BROVIK_HAVE_FREEXL
    // The xls round trip is run only in builds that define the FreeXL macro.
    formats.push_back("xls");
#endif
    for (const std::string& ext : formats) {
        const std::string out = (dir / ("input." + ext)).string();
        InputExport(out, Value(first)).exportData();
        Map args = arguments(out, exported);
        // The exported workbook has its line values in column D, not in column A as the records
        // from arguments() assume.
        args.set("Interpolation Values", 3);
        const Map again = importFamily(args);
        // Without the same fans in the same order, the lookups by name below would have nothing to
        // compare.
        ASSERT_EQ(childKeys(Value(again)), childKeys(Value(first))) << ext;
        for (const std::string& line : childKeys(Value(first.at("Fan A")))) {
            const NumArray& a = lineData(first, "Fan A", line);
            const NumArray& b = lineData(again, "Fan A", line);
            ASSERT_EQ(a.shape(), b.shape()) << ext << " " << line;
            // Pairs that are NaN on both sides count as equal and are skipped. A NaN on one side
            // only still reaches the comparison and fails there.
            for (std::size_t i = 0; i < a.size(); ++i)
                if (!(std::isnan(a.data()[i]) && std::isnan(b.data()[i]))) {
                    // Exact equality is intended, with no tolerance: derived values come back as
                    // given columns and must not be scaled or recalculated into something slightly
                    // different.
                    EXPECT_EQ(a.data()[i], b.data()[i]) << ext << " line " << line << " element " << i;
                }
        }
    }
}
