// SPDX-License-Identifier: GPL-3.0-or-later
// The import screen's fields turned into the import arguments record.
#include <gtest/gtest.h>

#include "fan/ImportArguments.h"

using namespace brovik;

namespace {

// Starts from the screen's default fields and overwrites the named ones, so a test states just
// what differs from a fresh import screen. Values go in as text, numbers included, because that is
// what the screen's fields hold.
Map withFields(std::initializer_list<std::pair<const char*, const char*>> changes) {
    Map fields = defaultImportFields();
    for (const auto& [key, value] : changes) fields.set(key, Value(value));
    return fields;
}

// Returns the refusal's message, or "(accepted)" when importArguments goes through, so one
// EXPECT_EQ can check either outcome. Another exception type isn't caught here and fails the test.
std::string refusal(const Map& fields) {
    try {
        importArguments(fields, "fan.xlsx", {0});
    } catch (const ImportArgumentsError& e) {
        return e.what();
    }
    return "(accepted)";
}

}  // namespace

TEST(ImportArguments, FeiBaseFromTheFanTypeTables) {
    struct Case {
        const char* type;
        const char* specification;
        const char* installation;
        long long feiBase;
    };
    // The base follows from type and installation together. "Ducted inlet, free outlet" gives 1
    // for a housed Centrifugal but 5 for a Lab exhaust, and the housed Centrifugal itself changes
    // to 5 once the outlet is ducted.
    const Case cases[] = {
        {"Jet fan", "any", "Free inlet, free outlet without partition", 5},
        {"Centrifugal", "housed", "Ducted inlet, free outlet", 1},
        {"Centrifugal", "housed", "Free inlet, ducted outlet", 5},
        {"Lab exhaust", "any", "Ducted inlet, free outlet", 5},
        {"Crossflow", "any", "Ducted inlet, ducted outlet", 5},
        {"Axial", "panel", "Free inlet, free outlet with partition", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " / " + c.installation);
        // Specification and installation are set along with the type, because changing the type
        // alone would leave the Centrifugal start values behind and be refused.
        Map args = importArguments(
            withFields({{"Fan Type", c.type}, {"Fan Specification", c.specification}, {"Fan Installation", c.installation}}),
            "fan.xlsx", {0});
        EXPECT_EQ(args.at("FEI Base"), Value(c.feiBase));
    }
    // The lists a type change fills: Jet fan has one specification and one installation.
    EXPECT_EQ(fanSpecifications("Jet fan"), (std::vector<std::string>{"any"}));
    EXPECT_EQ(fanInstallations("Jet fan", "any"), (std::vector<std::string>{"Free inlet, free outlet without partition"}));
    // The order of the list matters as well as its content: this installation has to come first.
    EXPECT_EQ(fanInstallations("Centrifugal", "housed").front(), "Free inlet, ducted outlet");
    // Start values: Centrifugal, housed, B, so total-pressure based.
    EXPECT_EQ(importArguments(defaultImportFields(), "fan.xlsx", {}).at("FEI Base"), Value(5));
}

TEST(ImportArguments, ColumnsReorderedToPropertyIndexOrder) {
    // Column letters become zero-based numbers, so B is 1 and F is 5. The diameter is typed with a
    // decimal comma, and the configurations are passed out of order on purpose.
    Map args = importArguments(withFields({{"Property", "B"},
                                           {"Volume Flow", "C"},
                                           {"Static Pressure", "D"},
                                           {"Shaft Power", "F"},
                                           {"Fan Outlet Diameter", "24,5"},
                                           {"Measured RPM", "1450"}}),
                               "lab/fan.xlsx", {2, 0});
    // Map keys keep their order, so this pins the layout of the record and not just the presence
    // of its entries.
    EXPECT_EQ(args.keys(), (std::vector<std::string>{"File Name", "Configurations", "Diameter", "Drive", "Frequency",
                                                     "Interpolation Values", "Data", "Interpolation Property", "Units",
                                                     "FEI Base", "Measured RPM"}));
    EXPECT_EQ(args.at("Interpolation Values"), Value(1));
    // The position in the list is the property and the number is the sheet column: flow from C is
    // 2, static pressure from D is 3, shaft power from F is 5. A field left at "none" becomes -1.
    EXPECT_EQ(args.at("Data"), Value(List{Value(2), Value(3), Value(5), Value(-1), Value(-1), Value(-1), Value(-1),
                                          Value(-1), Value(-1)}));
    EXPECT_EQ(args.at("Diameter"), Value(24.5));
    // {2, 0} comes back in ascending order.
    EXPECT_EQ(args.at("Configurations"), Value(List{Value(0), Value(2)}));
    EXPECT_EQ(args.at("File Name"), Value("lab/fan.xlsx"));
    // Unlike the diameter, the measured speed stays text, which lets an empty field remain
    // distinct from a number.
    EXPECT_EQ(args.at("Measured RPM"), Value("1450"));
    // Every column in its own place: property index order is flow, static, power,
    // total efficiency, noise, total pressure, static efficiency, motor efficiency.
    args = importArguments(withFields({{"Property", "A"}, {"Volume Flow", "B"}, {"Static Pressure", "C"},
                                       {"Total Pressure", "D"}, {"Shaft Power", "E"}, {"Static Efficiency", "F"},
                                       {"Total Efficiency", "G"}, {"Noise", "H"}, {"Motor Efficiency", "Z"}}),
                           "f.xlsx", {});
    // The sheet order differs from the property order, so a swapped slot would show: total
    // pressure in D (3) lands in the sixth slot and shaft power in E (4) in the third. Z is the
    // last letter and gives 25; the ninth slot has no field here and stays -1.
    EXPECT_EQ(args.at("Data"), Value(List{Value(1), Value(2), Value(4), Value(6), Value(7), Value(3), Value(5),
                                          Value(25), Value(-1)}));
}

TEST(ImportArguments, KeywordValuesFillTheFields) {
    // Property and Noise are set beforehand and missing from the keyword values below, so they
    // show that old column choices are cleared.
    Map fields = withFields({{"Property", "A"}, {"Noise", "H"}, {"Dataset Name", "kept"}});
    applyKeywordValues(fields, Map{{"Fan Outlet Diameter", 24.0},
                                   {"Volume Flow", "B"},
                                   {"Measured RPM", 1750},
                                   {"Units", Value()},
                                   {"Import Fanbox", "ignored"}});
    // Numbers are turned into field text with a decimal part, so even the whole number 1750 ends
    // up as "1750.0".
    EXPECT_EQ(fields.at("Fan Outlet Diameter"), Value("24.0"));
    EXPECT_EQ(fields.at("Measured RPM"), Value("1750.0"));
    EXPECT_EQ(fields.at("Volume Flow"), Value("B"));
    EXPECT_EQ(fields.at("Property"), Value("none"));  // column fields start from "none"
    EXPECT_EQ(fields.at("Noise"), Value("none"));
    EXPECT_EQ(fields.at("Units"), Value("Imperial"));  // absent: unchanged
    EXPECT_EQ(fields.at("Dataset Name"), Value("kept"));
    // A keyword that isn't one of the screen's fields is dropped and not added to the map.
    EXPECT_FALSE(fields.contains("Import Fanbox"));
}

TEST(ImportArguments, InvalidChoicesAreRefused) {
    // Column letters are case-sensitive.
    EXPECT_EQ(refusal(withFields({{"Property", "b"}})),
              "\"b\" is not a spreadsheet column (A to Z or none) for Property.");
    // This is the text a numeric 2 would take on its way through the keyword values, so a column
    // given as a number is refused and not read as an index.
    EXPECT_EQ(refusal(withFields({{"Volume Flow", "2.0"}})),
              "\"2.0\" is not a spreadsheet column (A to Z or none) for Volume Flow.");
    EXPECT_EQ(refusal(withFields({{"Units", "SI"}})), "\"SI\" is not a valid choice for Units.");
    EXPECT_EQ(refusal(withFields({{"Motor Drive", ""}})), "\"\" is not a valid choice for Motor Drive.");
    EXPECT_EQ(refusal(withFields({{"Fan Type", "Jet fan"}})),  // specification still "housed"
              "\"housed\" is not a valid choice for Fan Specification.");
    // Type and specification are valid as a pair here; the installation is checked against that
    // pair, and the message names both.
    EXPECT_EQ(refusal(withFields({{"Fan Type", "Axial"}, {"Fan Specification", "panel"},
                                  {"Fan Installation", "Free inlet, ducted outlet"}})),
              "\"Free inlet, ducted outlet\" is not an installation of Axial panel fans.");
    // The whole text has to be a number; the leading 24 isn't taken on its own.
    EXPECT_EQ(refusal(withFields({{"Fan Outlet Diameter", "24 in"}})),
              "Please enter the fan outlet diameter as a positive number.");
    EXPECT_EQ(refusal(withFields({{"Fan Outlet Diameter", "-3"}})),
              "Please enter the fan outlet diameter as a positive number.");
}

TEST(ImportArguments, MeasuredRpmIsEmptyOrAPositiveNumber) {
    const std::string message = "Please enter the measured RPM as a positive number, or leave it empty.";
    struct Case {
        const char* rpm;
        bool accepted;
    };
    // Surrounding spaces and a decimal comma are accepted. Trailing words, zero, negative numbers
    // and infinity are refused.
    for (const Case& c : {Case{"", true}, Case{"1750", true}, Case{" 1750.5 ", true}, Case{"1750,5", true},
                          Case{"xyz", false}, Case{"0", false}, Case{"-900", false}, Case{"1750 rpm", false},
                          Case{"inf", false}}) {
        // The predicate, the path from the screen's fields and the check of a whole record have to
        // agree on each text, so all three are tried with the same case.
        EXPECT_EQ(measuredRpmReadable(c.rpm), c.accepted) << c.rpm;
        EXPECT_EQ(refusal(withFields({{"Measured RPM", c.rpm}})), c.accepted ? "(accepted)" : message) << c.rpm;
        const Map record{{"Interpolation Values", 0}, {"Diameter", 24}, {"Measured RPM", c.rpm}};
        if (c.accepted)
            EXPECT_EQ(checkImportArguments(record).at("Measured RPM"), Value(c.rpm));
        else
            EXPECT_THROW(checkImportArguments(record), ImportArgumentsError) << c.rpm;
    }
    // A speed family takes its speeds from its lines: the field is not read.
    EXPECT_EQ(refusal(withFields({{"Interpolation Property", "RPM"}, {"Measured RPM", "xyz"}})), "(accepted)");
}

// The greyed field of a speed family is never stored, whether the record
// comes from the screen's fields or is given whole (the command line).
TEST(ImportArguments, MeasuredRpmOfASpeedFamilyIsNotKept) {
    // A readable speed, an unreadable one and an empty one must all end as empty text, so neither
    // the refusal nor the stored value depends on what the greyed field holds.
    for (const char* rpm : {"1750.0", "xyz", ""}) {
        SCOPED_TRACE(rpm);
        const Map args =
            importArguments(withFields({{"Interpolation Property", "RPM"}, {"Measured RPM", rpm}}), "fan.xlsx", {0});
        EXPECT_EQ(args.at("Measured RPM"), Value(""));
        const Map record{{"Interpolation Values", 0}, {"Diameter", 24}, {"Interpolation Property", "RPM"},
                         {"Measured RPM", rpm}};
        EXPECT_EQ(checkImportArguments(record).at("Measured RPM"), Value(""));
    }
}

TEST(ImportArguments, CheckedRecordTakesTheScreenStartValues) {
    // Leaves out most keys to see them filled in. The diameter is given as the integer 24 and has
    // to come back as the real number 24.0.
    Map checked = checkImportArguments(Map{{"File Name", "f.xlsx"}, {"Interpolation Values", 0}, {"Diameter", 24}});
    EXPECT_EQ(checked.at("Units"), Value("Imperial"));
    EXPECT_EQ(checked.at("Drive"), Value("Direct"));
    EXPECT_EQ(checked.at("Frequency"), Value("60 Hz"));
    EXPECT_EQ(checked.at("Interpolation Property"), Value("Blade Angle"));
    EXPECT_EQ(checked.at("FEI Base"), Value(5));
    EXPECT_EQ(checked.at("Measured RPM"), Value(""));
    EXPECT_EQ(checked.at("Diameter"), Value(24.0));
    // A missing "Data" entry still yields the full nine slots, so code that indexes by property
    // needs no length check of its own.
    EXPECT_EQ(checked.at("Data").asList().size(), 9u);
    EXPECT_THROW(checkImportArguments(Map{{"File Name", "f.xlsx"}, {"Interpolation Values", 0}}),
                 ImportArgumentsError);  // the diameter defaults to 0
    EXPECT_THROW(checkImportArguments(Map{{"Interpolation Values", 0}, {"Diameter", 1}, {"Data", List{Value(-2)}}}),
                 ImportArgumentsError);
    // Configurations are zero-based worksheet positions, so a negative one is refused here, before
    // a workbook is opened.
    EXPECT_THROW(checkImportArguments(Map{{"Interpolation Values", 0}, {"Diameter", 1}, {"Configurations", List{Value(-1)}}}),
                 ImportArgumentsError);
}

TEST(ImportArguments, DataIsNineColumnsOrNone) {
    // Builds a list of n columns with just the first one assigned, so that the length is what
    // decides between acceptance and refusal.
    auto withData = [](std::size_t n) {
        List data;
        for (std::size_t i = 0; i < n; ++i) data.emplace_back(i == 0 ? 1 : -1);
        return Map{{"Interpolation Values", 0}, {"Diameter", 1}, {"Data", Value(std::move(data))}};
    };
    // An empty list counts as no columns given and is widened to nine slots; nine entries pass as
    // they are.
    for (std::size_t n : {0u, 9u}) EXPECT_EQ(checkImportArguments(withData(n)).at("Data").asList().size(), 9u) << n;
    for (std::size_t n : {1u, 8u, 10u, 1000u}) {
        try {
            checkImportArguments(withData(n));
            // ADD_FAILURE records the failure without leaving the loop, so the remaining lengths
            // are still tried.
            ADD_FAILURE() << n << " columns accepted";
        } catch (const ImportArgumentsError& e) {
            EXPECT_STREQ(e.what(), "\"Data\" must be a list of nine column numbers.");
        }
    }
}
