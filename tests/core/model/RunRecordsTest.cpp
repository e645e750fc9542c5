// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalog/CatalogExport.h"
#include "fan/ImportArguments.h"
#include "interpolation/InterpolationRun.h"
#include "model/RunRecords.h"

using namespace brovik;

namespace {

// The screens' records keep their key order and kinds, and the engine's
// readers take what they write.
// A checked record is what the check gives back for it: same keys, order
// and kinds (the worksheet positions come sorted and once each).
TEST(ImportArgumentsRecord, IsTheCheckedRecord) {
    ImportArgumentsRecord r;
    r.fileName = "fans.xlsx";
    r.configurations = {0, 2};
    r.diameter = 24.5;
    r.drive = "V-Belt";
    r.frequency = "50 Hz";
    r.interpolationValues = 1;
    r.data = {2, 3, 4, -1, 5, -1, -1, -1, -1};
    r.interpolationProperty = "RPM";
    r.units = "Metric";
    r.feiBase = 1;
    r.measuredRpm = "";
    const Map record = r.toRecord();
    EXPECT_EQ(Value(checkImportArguments(record)), Value(record));
    EXPECT_TRUE(record.at("Diameter").isDouble());
    EXPECT_TRUE(record.at("FEI Base").isInt());

    Map unsorted = record;
    unsorted.set("Configurations", List{Value(2), Value(0), Value(2)});
    unsorted.erase("Drive");
    const Map checked = checkImportArguments(unsorted);
    EXPECT_EQ(checked.at("Configurations"), Value(List{Value(0), Value(2)}));
    EXPECT_EQ(checked.at("Drive"), Value("Direct"));
    EXPECT_EQ(checked.keys(), record.keys());
}

TEST(InterpolationOptionsRecord, WritesTheScreensRecordThatTheRunReads) {
    InterpolationOptionsRecord r;
    r.name = "Run 1";
    r.angleFamilies = {"Family A"};
    r.angleSteps = "2.5";
    r.angleMethod = "cubic";
    r.performanceSteps = "50";
    r.performanceMethod = "quadratic";
    r.extrapolateFlow = true;
    r.rpmFamilies = {"Family B", "Family C"};
    r.rpmSteps = "200";
    r.rpmMethod = "linear";
    r.minRpm = "600";
    r.maxRpm = "1800";
    const Map record = r.toRecord();
    EXPECT_EQ(record.keys(),
              (std::vector<std::string>{"Interpolation Name", "Angle Interpolation", "Angle Steps", "Angle Method",
                                        "Performance Steps", "Performance Method", "Extrapolate Flow",
                                        "Extrapolate Pressure", "RPM Interpolation", "RPM Steps", "RPM Method",
                                        "Min RPM", "Max RPM"}));
    EXPECT_TRUE(record.at("Extrapolate Pressure").isBool());
    EXPECT_TRUE(record.at("Angle Steps").isText());

    const RunOptions o = readRunOptions(record);
    EXPECT_EQ(o.name, "Run 1");
    EXPECT_EQ(o.angleFamilies, r.angleFamilies);
    EXPECT_EQ(o.rpmFamilies, r.rpmFamilies);
    EXPECT_DOUBLE_EQ(o.angleStep, 2.5);
    EXPECT_EQ(o.angleMethod, InterpolantKind::Cubic);
    EXPECT_EQ(o.points, 50u);
    EXPECT_EQ(o.performanceMethod, InterpolantKind::Quadratic);
    EXPECT_TRUE(o.extrapolateFlow);
    EXPECT_FALSE(o.extrapolatePressure);
    EXPECT_EQ(o.rpmStep, 200);
    EXPECT_EQ(o.minRpm, 600);
    EXPECT_EQ(o.maxRpm, 1800);

    r.minRpm = "low";
    EXPECT_THROW(readRunOptions(r.toRecord()), Error);
}

TEST(ExportSettingsRecord, WritesTheScreensRecordThatTheExportReads) {
    ExportSettingsRecord r{"Static Pressure", "(min,max,0.125)", "Volume Flow", "(min,max,25)", {0, 2, 8}, "out",
                           "xlsx"};
    const Map record = r.toRecord();
    EXPECT_EQ(record.keys(),
              (std::vector<std::string>{"x", "xValue", "y", "yValue", "props", "path", "format", "Cells", "Density"}));
    EXPECT_TRUE(record.at("props").asList().front().isInt());
    const ExportSettings s = readExportSettings(Value(record));
    EXPECT_EQ(s.x, r.x);
    EXPECT_EQ(s.yValue, r.yValue);
    EXPECT_EQ(s.props, (std::vector<int>{0, 2, 8}));
    EXPECT_EQ(s.path, "out");
    EXPECT_EQ(s.format, workbook::write::Format::Xlsx);
}

}  // namespace
