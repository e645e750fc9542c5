// SPDX-License-Identifier: GPL-3.0-or-later
// The whole road of a fan family through the window, as a user takes it:
// open the example workbook on the import screen, import, process with the
// defaults, look at the processed fan, write the rating catalogs into a
// folder and the input data into a workbook; the files are read back with
// xlrd.

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <set>

#include "plotting/InputPlots.h"
#include "plotting/PerformanceMap.h"
#include "plotting/RecordingCanvas.h"

#include "ScreenSupport.h"
#include "frame/screenhost/SettingFrame.h"
#include "screens/ExportSettings.h"
#include "screens/InterpolationPlot.h"
#include "screens/NewInterpolationSettings.h"
#include "frame/tree/InterpolationTree.h"

using namespace brovik;
using namespace brovik::test;

namespace {

template <typename Screen>
Screen* shown(TestWindow& w) {
    return dynamic_cast<Screen*>(w->optionFrame->frame());
}

const TagPath kFamily = pathOf({"Input Data", "AX-24 Series"});
const TagPath kRun = pathOf({"Processed Data", "Interpolation 1"});
const TagPath kProcessedFan = pathOf({"Processed Data", "Interpolation 1", "AX-24 Series", "AX-24-5B"});

const char* kCatalogCheck = R"(
import sys, xlrd
book = xlrd.open_workbook(sys.argv[1])
sh = book.sheet_by_name("Catalog Data")
rows = [repr(sh.cell_value(r, 0)) for r in range(4, sh.nrows)]  # numbers
titles = [sh.cell_value(3, c) for c in range(1, 8)]
print(sh.cell_value(1, 0), "|", sh.cell_value(1, 1), "|", ",".join(rows), "|", ",".join(titles))
)";

const char* kInputCheck = R"(
import sys
out = []
if sys.argv[1].endswith(".xlsx"):
    import openpyxl
    for sh in openpyxl.load_workbook(sys.argv[1]).worksheets:
        if sh.title == "Brovik":  # the keyword sheet
            out.append(sh.title)
            continue
        v = lambda r, c: sh.cell(r + 1, c + 1).value
        out.append("%s:%s:%s:%s:%d" % (sh.title, v(1, 2), v(2, 3), v(2, 4), sh.max_row))
else:
    import xlrd
    for sh in xlrd.open_workbook(sys.argv[1], formatting_info=True).sheets():
        if sh.name == "Brovik":
            out.append(sh.name)
            continue
        out.append("%s:%s:%s:%s:%d" % (sh.name, sh.cell_value(1, 2), sh.cell_value(2, 3), sh.cell_value(2, 4),
                                       sh.nrows))
print(";".join(out))
)";

}  // namespace

TEST(Road, ImportInterpolateAndExportTheExampleFamily) {
    TestWindow w;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());

    // "Add New File" on "Input Data" shows the import screen.
    w->replaceSettingScreen("new fan");
    auto* importScreen = shown<newFanSettings>(w);
    ASSERT_NE(importScreen, nullptr);
    openExample(w, *importScreen);
    EXPECT_EQ(importScreen->getName(), "AX-24 Series");
    importScreen->importButton()->control()->click();
    ASSERT_TRUE(w.dialogs->errors.empty()) << w.dialogs->errors.front().toStdString();

    const Value* family = findNode(w->fanData, kFamily);
    ASSERT_NE(family, nullptr);
    EXPECT_EQ(childKeys(*family), (std::vector<std::string>{"AX-24-4B", "AX-24-5B", "AX-24-6B", "AX-24-7B"}));
    const Value& fan = family->asMap().at("AX-24-5B");
    EXPECT_EQ(childKeys(fan), (std::vector<std::string>{"20.0", "25.0", "30.0", "35.0", "40.0", "45.0"}));
    EXPECT_EQ(fan.asMap().at("30.0").asMap().at("data").asArray().shape(), (std::vector<std::size_t>{18, 9}));
    EXPECT_EQ(fan.asMap().at("FEI Base"), Value(5));
    // The tree shows the family under "Input Data".
    ASSERT_TRUE(w->treeFrame->select(pathOf({"Input Data", "AX-24 Series", "AX-24-5B"})));
    EXPECT_EQ(w->optionFrame->activeFrame(), "input plot");

    // "Process Data" on "Processed Data", then "Interpolate" with the defaults.
    w->replaceSettingScreen("new interpolation");
    auto* interpolation = shown<newInterpolationSettings>(w);
    ASSERT_NE(interpolation, nullptr);
    EXPECT_EQ(interpolation->angleList()->get(), QStringList{"AX-24 Series"});
    interpolation->interpolateButton()->control()->click();
    ASSERT_TRUE(w.dialogs->errors.empty()) << w.dialogs->errors.front().toStdString();
    const Value* processed = findNode(w->fanData, kProcessedFan);
    ASSERT_NE(processed, nullptr);
    const NumArray& angles = processed->asMap().at("Interpolation Angles").asArray();
    ASSERT_EQ(angles.size(), 26u);  // 20 ... 45 in steps of 1
    EXPECT_EQ(angles.data().front(), 20.0);
    EXPECT_EQ(angles.data().back(), 45.0);
    EXPECT_EQ(processed->asMap().at("data").asArray().shape(), (std::vector<std::size_t>{100, 9, 26}));
    EXPECT_EQ(processed->asMap().at("rawData"), Value(List{"AX-24 Series", "AX-24-5B"}));

    // Selecting the processed fan shows its performance-map settings; its
    // four plot-page entries start with the family's curves (and the page's
    // iso-lines), so a fresh run draws a map.
    ASSERT_TRUE(w->treeFrame->select(kProcessedFan));
    EXPECT_EQ(w->optionFrame->activeFrame(), "interpolation plot");
    const List& entries = processed->asMap().at("Entries").asList();
    ASSERT_EQ(entries.size(), 4u);
    for (const Value& entry : entries) {
        EXPECT_EQ(entry.asMap().at("Interpolation Property"), Value("Blade Angle"));
        EXPECT_EQ(entry.asMap().at("properties").asMap().entry(0).value.textOr("Prop"), "Blade Angle");
    }
    EXPECT_EQ(w->getEntryData(), entries[0]);

    // Add an iso-efficiency line on the "Efficiency" page as the user does:
    // property and values in the fields, then "Add as New".
    w->updatePlotValue(3);
    auto* mapScreen = dynamic_cast<interpolationPlot*>(w->optionFrame->frame());
    ASSERT_NE(mapScreen, nullptr);
    interpolationPlotSettingsNotebook& lines = *mapScreen->lineTable;
    QComboBox* prop = lines.propField->control();
    const int at = prop->findText("Total Efficiency");
    ASSERT_GE(at, 0);
    prop->setCurrentIndex(at);
    emit prop->activated(at);
    lines.rangeField->set("(50,80,5)");
    lines.addRemoveButton();
    const Map& stored = findNode(w->fanData, kProcessedFan)->asMap().at("Entries").asList()[2].asMap();
    // Curves, total efficiency and FEI (switched off), then the user's line.
    ASSERT_EQ(stored.at("properties").asMap().size(), 4u);
    const Value& iso = stored.at("properties").asMap().entry(3).value;
    EXPECT_EQ(iso.textOr("Prop"), "Total Efficiency");
    EXPECT_EQ(iso.textOr("Range"), "(50,80,5)");

    // The map of the selection, drawn onto a recording canvas: the iso-lines
    // carry their percentages and no setting reports a problem.
    RecordingCanvas canvas;
    PlotContext ctx;
    ctx.root = &w->fanData;
    ctx.plotIndex = w->plotIndex;
    std::vector<std::string> problems;
    auto error = updatePlot(canvas, ctx, kProcessedFan, std::string("Fan"),
                            processedFanPlotter([&](const std::string& m) { problems.push_back(m); }));
    EXPECT_FALSE(error) << *error;
    EXPECT_TRUE(problems.empty());
    ASSERT_FALSE(canvas.curves.empty());
    std::set<std::string> labels;
    for (const auto& text : canvas.texts) labels.insert(text.text);
    EXPECT_TRUE(labels.count("50 [%]") || labels.count("55 [%]") || labels.count("60 [%]"));
    for (const auto& label : labels)  // the curves' angles, the iso-lines' percentages
        if (label.find('[') != std::string::npos) EXPECT_NE(label.find(" [%]"), std::string::npos) << label;

    // "Export Data" on the run: catalogs of its four fans into a folder.
    ASSERT_TRUE(w->treeFrame->select(kRun));
    w->replaceSettingScreen("export data");
    auto* exporter = shown<exportSettings>(w);
    ASSERT_NE(exporter, nullptr);
    w.dialogs->fileNames = {dir.path()};
    exporter->folderButton()->control()->click();
    exporter->saveButton()->control()->click();
    ASSERT_TRUE(w.dialogs->errors.empty()) << w.dialogs->errors.front().toStdString();
    EXPECT_EQ(w.dialogs->infos.back(), "Export Data|4 catalogs written.");
    for (const char* name : {"AX-24-4B", "AX-24-5B", "AX-24-6B", "AX-24-7B"})
        EXPECT_TRUE(QFileInfo::exists(dir.filePath(QString(name) + ".xls"))) << name;
    EXPECT_EQ(runPython(kCatalogCheck, {dir.filePath("AX-24-5B.xls")}),
              "Blade Angle [deg] | Static Pressure in Inch W.G. | 20.0,45.0 | CFM,Total Pressure in Inch W.G.,BHP,EFFM,EffT,Noise,FEI");

    // "Export Data" on the input family: one workbook, one sheet per fan.
    ASSERT_TRUE(w->treeFrame->select(kFamily));
    w.dialogs->fileNames = {dir.filePath("lab data")};
    w->exportInput();
    // The dialog starts in the folder used last (the catalogs') on the
    // family's name.
    EXPECT_EQ(w.dialogs->fileDialogs.back(),
              "Select file|" + dir.filePath("AX-24 Series.xls") + "|Excel Spreadsheet (*.xls);;Excel Workbook (*.xlsx)");
    ASSERT_TRUE(QFileInfo::exists(dir.filePath("lab data.xls")));
    EXPECT_EQ(runPython(kInputCheck, {dir.filePath("lab data.xls")}),
              "AX-24-4B:AX-24-4B:Blade Angle:Volume Flow [CFM]:111;"
              "AX-24-5B:AX-24-5B:Blade Angle:Volume Flow [CFM]:111;"
              "AX-24-6B:AX-24-6B:Blade Angle:Volume Flow [CFM]:111;"
              "AX-24-7B:AX-24-7B:Blade Angle:Volume Flow [CFM]:111;Brovik");
    // One fan as one sheet; the project stayed as the exports found it.
    const Value before = w->fanData;
    ASSERT_TRUE(w->treeFrame->select(pathOf({"Input Data", "AX-24 Series", "AX-24-6B"})));
    w.dialogs->fileNames = {dir.filePath("one.xlsx")};
    w->exportInput();
    EXPECT_EQ(runPython(kInputCheck, {dir.filePath("one.xlsx")}),
              "AX-24-6B:AX-24-6B:Blade Angle:Volume Flow [CFM]:111;Brovik");
    EXPECT_EQ(w->fanData, before);
    EXPECT_TRUE(w.dialogs->errors.empty());
}

TEST(Road, InputExportThatCannotWriteSaysSo) {
    TestWindow w;
    w->fanData = makeProject({20.0, 25.0}, 3);
    w->treeFrame->fillTree();
    ASSERT_TRUE(w->treeFrame->select(pathOf({"Input Data", "F"})));
    QTemporaryDir dir;
    // A folder where the workbook should be cannot be replaced by a file.
    ASSERT_TRUE(QDir(dir.path()).mkdir("taken.xls"));
    w.dialogs->fileNames = {dir.filePath("taken.xls")};
    w->exportInput();
    EXPECT_EQ(w.dialogs->errors, (std::vector<QString>{"Error|Cannot write " + dir.filePath("taken.xls") +
                                                       ": a folder of that name is in the way"}));
    // A cancelled dialog does nothing.
    w.dialogs->fileNames = {""};
    w->exportInput();
    EXPECT_EQ(w.dialogs->errors.size(), 1u);
}
