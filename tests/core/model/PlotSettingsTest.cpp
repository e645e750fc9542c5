// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/PlotSettings.h"
#include "model/Records.h"

using namespace brovik;

namespace {

std::vector<std::string> keysOf(const Map& m) { return m.keys(); }

// Stored line settings → struct → record gives the stored record back,
// key order and value kinds included.
TEST(LineSettingRecord, RoundTripKeepsStoredRecords) {
    Map full = LineSetting::defaults("RPM").toRecord();
    Map withoutMethod = full;
    withoutMethod.erase("Method");
    Map reordered{{"Active", false}, {"Prop", "Noise"}, {"Range", "60,70"}};
    Map foreign{{"Prop", "Power"}, {"Comment", "from another tool"}, {"lw", 2}, {"Range", "1,2"}};
    for (const Map& stored : {full, withoutMethod, reordered, foreign, Map{}}) {
        const Map back = LineSetting::fromRecord(stored).toRecord();
        EXPECT_EQ(Value(back), Value(stored)) << "keys " << ::testing::PrintToString(keysOf(stored));
    }
}

TEST(LineSettingRecord, ReadsFieldsAndFallsBackWhereAbsent) {
    Map stored{{"Prop", "Power"}, {"Range", "1,2"}, {"Active", false}, {"lw", 2}};
    const LineSetting s = LineSetting::fromRecord(stored);
    EXPECT_EQ(s.propOr(), "Power");
    EXPECT_EQ(s.rangeOr(), "1,2");
    EXPECT_FALSE(s.activeOr());
    // A width of another kind is no text: the drawing's fallback stands, the value stays stored.
    EXPECT_FALSE(s.lineWidth.has_value());
    EXPECT_EQ(s.lineWidthOr(), "1");
    // Stored without "Method": the band search, unlike a new line.
    EXPECT_FALSE(s.method.has_value());
    EXPECT_EQ(s.methodOr(), "Band");
    EXPECT_EQ(*LineSetting::defaults("RPM").method, "Exact");
}

TEST(LineSettingRecord, EditsReplaceInPlaceAndAppendNewKeys) {
    Map stored{{"Range", "1,2"}, {"Comment", "kept"}, {"Prop", "Power"}};
    LineSetting s = LineSetting::fromRecord(stored);
    s.range = "3,4";
    s.prop.reset();
    s.method = "Exact";
    const Map back = s.toRecord();
    EXPECT_EQ(keysOf(back), (std::vector<std::string>{"Range", "Comment", "Method"}));
    EXPECT_EQ(back.at("Range"), Value("3,4"));
}

TEST(LineSettingRecord, NewSettingIsTheStandardRecord) {
    const Map record = defaultLineSetting("Blade Angle");
    EXPECT_EQ(keysOf(record), (std::vector<std::string>{"Prop", "Range", "Interpol", "Label", "Tolerance", "Color",
                                                        "Close", "Active", "lw", "ls", "Precision", "Method"}));
    EXPECT_EQ(record.at("Prop"), Value("Blade Angle"));
    EXPECT_TRUE(record.at("Active").isBool());
}

TEST(AxisSettingsRecord, RoundTripAndDefaults) {
    const Map standard = standardInterpolationPlot();
    EXPECT_EQ(keysOf(standard),
              (std::vector<std::string>{"Xlab", "Ylab", "Xchoice", "Ychoice", "Title", "rawData", "rpmScale",
                                        "diameterScale", "scaleOption", "colormap"}));
    Map old{{"Xchoice", "Volume Flow"}, {"Ychoice", "Power"}, {"zoom", 1.5}};
    for (const Map& stored : {standard, old}) {
        const Map back = AxisSettings::fromRecord(stored).toRecord();
        EXPECT_EQ(Value(back), Value(stored));
    }
    const AxisSettings a = AxisSettings::fromRecord(old);
    EXPECT_EQ(a.yChoiceOr(), "Power");
    EXPECT_EQ(a.scaleOptionOr(), "Original only");
    EXPECT_EQ(a.colormapOr(), "Brovik");
    EXPECT_EQ(a.rawDataOr(), "None");
}

// "Density" (the map's site air) is no key of a new page and is written only
// once set, after the others; clearing it removes the key again.
TEST(AxisSettingsRecord, DensityIsStoredOnlyOnceSet) {
    AxisSettings a = AxisSettings::fromRecord(standardInterpolationPlot());
    EXPECT_FALSE(a.density);
    EXPECT_EQ(a.densityOr(), "");
    EXPECT_EQ(Value(a.toRecord()), Value(standardInterpolationPlot()));
    a.density = "1.1";
    const Map set = a.toRecord();
    EXPECT_EQ(keysOf(set).back(), "Density");
    EXPECT_EQ(set.at("Density"), Value("1.1"));
    AxisSettings cleared = AxisSettings::fromRecord(set);
    EXPECT_EQ(cleared.densityOr(), "1.1");
    cleared.density.reset();
    EXPECT_EQ(Value(cleared.toRecord()), Value(standardInterpolationPlot()));
}

}  // namespace
