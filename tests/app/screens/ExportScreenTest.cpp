// SPDX-License-Identifier: GPL-3.0-or-later
// The export screen: the folder choice and its mark, the settings record,
// and the refusals of "Save".

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "ScreenSupport.h"
#include "frame/screenhost/SettingFrame.h"
#include "screens/ExportSettings.h"

using namespace brovik;
using namespace brovik::test;

namespace {

struct ExportScreen : ::testing::Test {
    TestWindow w;
    exportSettings* screen = nullptr;
    void SetUp() override {
        Value tree = makeProject({20.0, 25.0}, 3);
        addProcessedRun(tree);
        w->fanData = std::move(tree);
        w->treeFrame->fillTree();
        ASSERT_TRUE(w->treeFrame->select(pathOf({"Processed Data", "Run"})));
        w->replaceSettingScreen("export data");
        screen = dynamic_cast<exportSettings*>(w->optionFrame->frame());
        ASSERT_NE(screen, nullptr);
    }
};

}  // namespace

TEST_F(ExportScreen, SettingsRecordFromTheFields) {
    const Value r = screen->get();
    EXPECT_EQ(r.asMap().keys(),
              (std::vector<std::string>{"x", "xValue", "y", "yValue", "props", "path", "format", "Cells", "Density"}));
    EXPECT_EQ(r.asMap().at("format"), Value("xls"));
    EXPECT_EQ(r.asMap().at("Cells"), Value("Operating Point"));
    EXPECT_EQ(r.asMap().at("x"), Value("Static Pressure"));
    EXPECT_EQ(r.asMap().at("xValue"), Value("(min,max,0.125)"));
    EXPECT_EQ(r.asMap().at("y"), Value("RPM / Blade Pitch"));
    EXPECT_EQ(r.asMap().at("yValue"), Value("(min,max,25)"));
    EXPECT_EQ(r.asMap().at("props"), Value(List{0, 1, 5, 2, 6, 3, 4, 8}));
    EXPECT_EQ(r.asMap().at("path"), Value("/"));

    screen->columns()->set("Total Pressure");
    screen->format()->set(exportSettings::kXlsxChoice);
    screen->cells()->set("Nearest Point");
    auto* list = screen->propertyList()->control();
    for (int i : {0, 1, 3, 4}) list->item(i)->setSelected(false);
    const Value changed = screen->get();
    EXPECT_EQ(changed.asMap().at("x"), Value("Total Pressure"));
    EXPECT_EQ(changed.asMap().at("props"), Value(List{5, 3, 4, 8}));
    EXPECT_EQ(changed.asMap().at("format"), Value("xlsx"));
    EXPECT_EQ(changed.asMap().at("Cells"), Value("Nearest Point"));
}

TEST_F(ExportScreen, SaveWithoutAFolder) {
    // Never chosen: the folder dialog opens first; cancelling it refuses.
    w.dialogs->fileNames = {""};
    screen->saveButton()->control()->click();
    ASSERT_EQ(w.dialogs->fileDialogs.size(), 1u);
    EXPECT_EQ(w.dialogs->errors, (std::vector<QString>{"Error|Please choose a folder."}));
    EXPECT_EQ(screen->folderButton()->indexCheck->text(), kCheckBad);
    EXPECT_EQ(screen->get().asMap().at("path"), Value(""));
    // After a cancelled choice the refusal comes at once, without a dialog.
    screen->saveButton()->control()->click();
    EXPECT_EQ(w.dialogs->fileDialogs.size(), 1u);
    EXPECT_EQ(w.dialogs->errors.size(), 2u);
}

TEST_F(ExportScreen, FolderChoiceAndTheExportReport) {
    QTemporaryDir dir;
    w.dialogs->fileNames = {dir.path()};
    screen->folderButton()->control()->click();
    EXPECT_EQ(screen->folderButton()->indexCheck->text(), kCheckOk);
    EXPECT_EQ(screen->get().asMap().at("path"), Value(dir.path().toStdString()));

    // The fixture's fan has constant data: rows "(min,max,25)" read 20.0 only.
    screen->saveButton()->control()->click();
    ASSERT_TRUE(w.dialogs->errors.empty()) << w.dialogs->errors.front().toStdString();
    EXPECT_EQ(w.dialogs->infos, (std::vector<QString>{"Export Data|1 catalog written."}));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("Fan1.xls")));

    // A row value that is no line value of the fan: no file, and the user is told which fan.
    QFile::remove(dir.filePath("Fan1.xls"));
    screen->rowValues()->set("22");
    screen->saveButton()->control()->click();
    ASSERT_EQ(w.dialogs->errors.size(), 1u);
    EXPECT_TRUE(w.dialogs->errors[0].startsWith("Error|0 catalogs written.")) << w.dialogs->errors[0].toStdString();
    EXPECT_TRUE(w.dialogs->errors[0].contains("Fan1")) << w.dialogs->errors[0].toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("Fan1.xls")));
}

// The column values start in the fans' own units (a text the user typed
// stays), the caption names the unit, the chosen folder is shown, and the
// folder dialog starts where the user was last.
TEST_F(ExportScreen, MetricDefaultsAndTheChosenFolder) {
    EXPECT_EQ(screen->columnValues()->get(), exportSettings::kImperialColumns);
    EXPECT_EQ(screen->columnValues()->captionLabel()->text(), "Column Values [in.w.g.]");
    findNode(w->fanData, pathOf({"Processed Data", "Run", "F", "Fan1"}))->asMap().set("Units", "Metric");
    w->replaceSettingScreen("empty");
    w->replaceSettingScreen("export data");
    EXPECT_EQ(screen->columnValues()->get(), exportSettings::kMetricColumns);
    EXPECT_EQ(screen->columnValues()->captionLabel()->text(), "Column Values [Pa]");
    screen->columnValues()->set("(100,500,100)");
    w->replaceSettingScreen("empty");
    w->replaceSettingScreen("export data");
    EXPECT_EQ(screen->columnValues()->get(), "(100,500,100)");

    QTemporaryDir dir;
    w->rememberFolder(dir.filePath("workbook.xlsx"));
    w.dialogs->fileNames = {dir.path()};
    screen->folderButton()->control()->click();
    EXPECT_EQ(w.dialogs->fileDialogs.back(), "Select Folder|" + dir.path());
    EXPECT_EQ(screen->folderShown()->text(), dir.path());
}
