// SPDX-License-Identifier: GPL-3.0-or-later
// The window as a user meets it: exports that never touch the project file,
// the unsaved-changes flag, the status line, the tree across an import,
// range texts refused where they are typed, colours under a dark theme, the
// keyboard, and the start without the splash.

#include <QDir>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QStatusBar>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

#include "Startup.h"
#include "project/ProjectFile.h"
#include "frame/screenhost/SettingFrame.h"
#include "screens/InterpolationPlot.h"
#include "screens/NewFanSettings.h"
#include "screens/NewInterpolationSettings.h"
#include "frame/tree/InterpolationTree.h"
#include "model/Records.h"
#include "screens/ScreenSupport.h"
#include "updates/UpdateSettings.h"
#include "widgets/Kit.h"

using namespace brovik;
using namespace brovik::test;

namespace {

const TagPath kFamily = pathOf({"Input Data", "F"});
const TagPath kPoint0 = [] {
    TagPath p = pathOf({"Input Data", "F", "Fan1", "20.0"});
    p.insert(p.begin(), {std::int64_t{0}, std::string("data")});
    return p;
}();

struct Window : ::testing::Test {
    QTemporaryDir dir;
    TestWindow w;
    QString file(const QString& name) const { return dir.filePath(name); }
    void loadProject() {
        w->fanData = makeProject({20.0, 25.0}, 3);
        w->treeFrame->fillTree();
    }
    QString lastDialog() const { return w.dialogs->fileDialogs.empty() ? QString() : w.dialogs->fileDialogs.back(); }
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        w->show();
        QApplication::setActiveWindow(w.window.get());
        QTest::keyClick(w.window.get(), static_cast<Qt::Key>(key), modifiers);
    }
    template <class Screen>
    Screen* screen(const std::string& name) {
        w->replaceSettingScreen(name);
        return dynamic_cast<Screen*>(w->optionFrame->frameStack().at(name));
    }
};

// WCAG contrast ratio of two colours.
double contrast(const QColor& a, const QColor& b) {
    auto luminance = [](const QColor& c) {
        auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The contrast of a rendered text: its most frequent colour is the
// background, the pixel farthest from it the ink.
double renderedContrast(QWidget* widget) {
    const QImage image = widget->grab().toImage();
    std::map<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) ++counts[image.pixel(x, y)];
    const QColor background(std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) {
                                return a.second < b.second;
                            })->first);
    double best = 1.0;
    for (const auto& [rgb, n] : counts) best = std::max(best, contrast(background, QColor(rgb)));
    return best;
}

}  // namespace

TEST_F(Window, InputExportProposesAFamilyNameAndNeverWritesTheProject) {
    loadProject();
    w.dialogs->fileNames.push_back(file("proj1.Brovik"));
    ASSERT_TRUE(w->saveFileAs());
    const QByteArray saved = [&] {
        QFile f(file("proj1.Brovik"));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    ASSERT_TRUE(w->treeFrame->select(kFamily));

    // The dialog starts in the project's folder on "F.xls"; the project
    // itself, typed in, is refused with a message.
    w.dialogs->fileNames.push_back(file("proj1.Brovik"));
    w->exportInput();
    EXPECT_EQ(lastDialog(), "Select file|" + file("F.xls") + "|Excel Spreadsheet (*.xls);;Excel Workbook (*.xlsx)");
    ASSERT_EQ(w.dialogs->errors.size(), 1u);
    EXPECT_EQ(w.dialogs->errors[0], "Error|\"proj1.Brovik\" is the open project. Please choose another file name "
                                    "for the export.");
    QFile project(file("proj1.Brovik"));
    ASSERT_TRUE(project.open(QIODevice::ReadOnly));
    EXPECT_EQ(project.readAll(), saved);

    // A fan proposes family and fan; the next dialog starts where the last export went.
    QDir(dir.path()).mkdir("out");
    ASSERT_TRUE(w->treeFrame->select(pathOf({"Input Data", "F", "Fan1"})));
    w.dialogs->fileNames.push_back(file("out/fan"));
    w->exportInput();
    EXPECT_EQ(lastDialog(), "Select file|" + file("F Fan1.xls") + "|Excel Spreadsheet (*.xls);;Excel Workbook (*.xlsx)");
    EXPECT_TRUE(QFile::exists(file("out/fan.xls")));
    EXPECT_EQ(w->statusText(), "Exported Fan1 to " + file("out/fan.xls"));
    ASSERT_TRUE(w->treeFrame->select(kFamily));
    w->exportInput();  // cancelled
    EXPECT_EQ(lastDialog(), "Select file|" + file("out/F.xls") + "|Excel Spreadsheet (*.xls);;Excel Workbook (*.xlsx)");
    EXPECT_EQ(w.dialogs->errors.size(), 1u);
}

TEST_F(Window, TitleStarFollowsChangesAndOnlyUnsavedChangesAsk) {
    loadProject();
    EXPECT_EQ(w->windowTitle(), "Brovik");
    // New and Quit without changes ask nothing.
    w->newFile();
    EXPECT_TRUE(w.dialogs->questions.empty());
    loadProject();

    // Looking around changes nothing.
    addProcessedRun(w->fanData);
    w->treeFrame->fillTree();
    for (int page : {2, 1}) {
        w->updatePlotValue(page);
        ASSERT_TRUE(w->treeFrame->select(pathOf({"Processed Data", "Run", "F", "Fan1"})));
        ASSERT_TRUE(w->treeFrame->select(kFamily));
    }
    EXPECT_FALSE(w->isModified());

    w->treeFrame->remove(kPoint0);
    EXPECT_TRUE(w->isModified());
    EXPECT_EQ(w->windowTitle(), "Brovik*");
    w.dialogs->fileNames.push_back(file("p.Brovik"));
    ASSERT_TRUE(w->saveFile());
    EXPECT_EQ(w->windowTitle(), "Brovik      " + file("p.Brovik"));
    EXPECT_EQ(w->statusText(), "Saved " + file("p.Brovik"));
    w->show();
    EXPECT_TRUE(w->close());  // Quit after Save
    EXPECT_TRUE(w.dialogs->questions.empty());

    // A change asks again: Cancel keeps the window, Open asks too.
    w->show();
    w->treeFrame->remove(kPoint0);
    EXPECT_EQ(w->windowTitle(), "Brovik      " + file("p.Brovik") + "*");
    EXPECT_FALSE(w->close());
    EXPECT_FALSE(w->openFile(file("p.Brovik")));
    EXPECT_EQ(w.dialogs->questions, (std::vector<QString>{"Quit|Do you want to save your data?",
                                                          "Open|Do you want to save your data?"}));
    w.dialogs->answers.push_back(Answer::No);
    ASSERT_TRUE(w->openFile(file("p.Brovik")));
    EXPECT_FALSE(w->isModified());
    EXPECT_FALSE(w->windowTitle().endsWith('*'));
    w->hide();
}

TEST_F(Window, ImportAndRunReportInTheStatusLineAndKeepTheTreeOpen) {
    loadProject();
    w->treeFrame->setOpen(pathOf({"Input Data"}), true);
    w->treeFrame->setOpen(pathOf({"Input Data", "F"}), true);
    auto* importScreen = screen<newFanSettings>("new fan");
    openExample(w, *importScreen);
    importScreen->importButton()->control()->click();
    ASSERT_TRUE(w.dialogs->errors.empty()) << w.dialogs->errors.front().toStdString();
    EXPECT_EQ(w->statusText(), "Imported AX-24 Series: 4 fans, 24 lines");
    EXPECT_TRUE(w->treeFrame->isOpen(pathOf({"Input Data", "F"})));
    EXPECT_TRUE(w->treeFrame->isOpen(pathOf({"Input Data"})));
    EXPECT_TRUE(w->isModified());

    auto* runScreen = screen<newInterpolationSettings>("new interpolation");
    runScreen->angleList()->control()->clearSelection();
    runScreen->angleList()->control()->item(1)->setSelected(true);  // the example family
    runScreen->interpolateButton()->control()->click();
    ASSERT_TRUE(w.dialogs->errors.empty()) << w.dialogs->errors.front().toStdString();
    EXPECT_EQ(w->statusText(), "Interpolated Interpolation 1: 1 family, 4 fans");
    EXPECT_TRUE(w->treeFrame->isOpen(pathOf({"Input Data", "F"})));
    EXPECT_TRUE(w->treeFrame->isOpen(pathOf({"Processed Data"})));
}

TEST_F(Window, AnUnreadableRangeStaysInItsFieldButNotInTheProject) {
    w->fanData = makeProject({25, 30}, 3);
    addProcessedRun(w->fanData);
    w->treeFrame->fillTree();
    const TagPath fan = pathOf({"Processed Data", "Run", "F", "Fan1"});
    ASSERT_TRUE(w->treeFrame->select(fan));
    auto& table = *dynamic_cast<interpolationPlot*>(w->optionFrame->frame())->lineTable;
    table.rangeField->set("(20,30,5)");
    table.addRemoveButton();
    auto storedRange = [&] {
        return findNode(w->fanData, fan)->get("Entries")->asList().at(0).get("properties")->get("0")->textOr("Range");
    };
    ASSERT_EQ(storedRange(), "(20,30,5)");

    w.dialogs->errors.clear();
    table.rangeField->set("abc");
    table.changeData();
    EXPECT_EQ(storedRange(), "(20,30,5)");
    EXPECT_EQ(table.rangeField->get(), "abc");
    EXPECT_EQ(table.rangeField->indexCheck->text(), kCheckBad);
    // (The fixture's flat data give drawing errors of their own; only the range's counts.)
    auto rangeErrors = [&] {
        return std::count(w.dialogs->errors.begin(), w.dialogs->errors.end(),
                          "Error|\"Values to Plot\": Error, cannot read input.\n"
                          "The line keeps its last readable values.");
    };
    EXPECT_EQ(rangeErrors(), 1);
    // Another field's change stores that change, says nothing again and keeps the range.
    table.widthField->step(1);
    EXPECT_EQ(findNode(w->fanData, fan)->get("Entries")->asList().at(0).get("properties")->get("0")->textOr("lw"),
              "2");
    EXPECT_EQ(storedRange(), "(20,30,5)");
    EXPECT_EQ(rangeErrors(), 1);
    // "Add as New" refuses the text; a readable one is taken again.
    table.addRemoveButton();
    EXPECT_EQ(table.lines().size(), 1u);
    table.rangeField->set("(20,30,2)");
    table.changeData();
    EXPECT_EQ(storedRange(), "(20,30,2)");
    EXPECT_EQ(table.rangeField->indexCheck->text(), kCheckOk);
}

TEST_F(Window, MeasuredRpmIsCheckedLikeTheDiameter) {
    auto* importScreen = screen<newFanSettings>("new fan");
    openExample(w, *importScreen);
    const Value before = w->fanData;
    importScreen->entryField("Measured RPM")->set("xyz");
    importScreen->importButton()->control()->click();
    ASSERT_EQ(w.dialogs->errors.size(), 1u);
    EXPECT_EQ(w.dialogs->errors[0], "Error|Please enter the measured RPM as a positive number, or leave it empty.");
    EXPECT_EQ(importScreen->indexCheck.at("Measured RPM")->text(), kCheckBad);
    EXPECT_EQ(w->fanData, before);
    importScreen->entryField("Measured RPM")->set("1750");
    emit importScreen->entryField("Measured RPM")->control()->returnPressed();
    EXPECT_EQ(importScreen->indexCheck.at("Measured RPM")->text(), kCheckOk);
}

TEST(WindowTheme, CaptionsKeepTheirContrastUnderADarkPalette) {
    const QPalette light = QApplication::palette();
    QPalette dark = light;
    for (auto role : {QPalette::Window, QPalette::Base, QPalette::Button})
        dark.setColor(role, QColor(0x30, 0x30, 0x30));
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        dark.setColor(role, QColor(0xd8, 0xd8, 0xd8));
    QApplication::setPalette(dark);
    {
        TestWindow w;
        w->resize(1600, 900);
        w->show();
        for (const char* name : {"new fan", "new interpolation", "export data"}) {
            w->replaceSettingScreen(name);
            QCoreApplication::processEvents();
            for (kit::field* f : w->optionFrame->frame()->findChildren<kit::field*>()) {
                QLabel* caption = f->captionLabel();
                if (caption->text().isEmpty() || !caption->isVisible()) continue;
                EXPECT_GE(renderedContrast(caption), 4.5) << name << ": " << caption->text().toStdString();
            }
        }
        w->showStatus("Saved");
        EXPECT_GE(renderedContrast(w->statusBar()), 4.5);
    }
    QApplication::setPalette(light);
}

TEST_F(Window, StandardShortcutsAct) {
    loadProject();
    w->markModified();
    press(Qt::Key_N, Qt::ControlModifier);
    press(Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(w.dialogs->questions, (std::vector<QString>{"New|Do you want to save your data?",
                                                          "Quit|Do you want to save your data?"}));
    w->setModified(false);
    press(Qt::Key_O, Qt::ControlModifier);
    EXPECT_TRUE(lastDialog().endsWith("Brovik file (*.Brovik)"));
    EXPECT_EQ(w.dialogs->errors.size(), 1u);  // the cancelled open dialog
    press(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    press(Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(w.dialogs->fileDialogs.size(), 3u);
    press(Qt::Key_F1);
    EXPECT_TRUE(w->aboutMenu()->isVisible());
    w->aboutMenu()->hide();
    // F10 and the mnemonic Alt+S open the "Settings" menu.
    int shown = 0;
    QObject::connect(w->settingsMenu(), &QMenu::aboutToShow, [&shown, this] {
        ++shown;
        QTimer::singleShot(0, w->settingsMenu(), &QMenu::close);
    });
    press(Qt::Key_F10);
    EXPECT_EQ(shown, 1);
    QCoreApplication::processEvents();  // the popup closes
    press(Qt::Key_S, Qt::AltModifier);
    EXPECT_EQ(shown, 2);

    // The page buttons and the menu button take the focus with Tab; Space presses.
    for (int page = 1; page <= 4; ++page) EXPECT_TRUE(w->pageButton(page)->focusPolicy() & Qt::TabFocus);
    EXPECT_TRUE(w->settingsButton()->focusPolicy() & Qt::TabFocus);
    w->pageButton(3)->setFocus();
    QTest::keyClick(w->pageButton(3), Qt::Key_Space);
    EXPECT_EQ(w->plotIndex, 3);
    w->hide();
}

TEST_F(Window, CaptionsWrapWithoutClippingAndHeadingsFit) {
    w->resize(1600, 900);
    w->show();
    auto* runScreen = screen<newInterpolationSettings>("new interpolation");
    QCoreApplication::processEvents();
    QLabel* caption = runScreen->angleSteps()->captionLabel();
    EXPECT_GE(caption->height(), caption->heightForWidth(caption->width()));
    EXPECT_GT(caption->height(), caption->fontMetrics().height() + 1);  // it wraps

    kit::importValues table(nullptr, *w);
    table.newTable({"Volume Flow", "Static Pressure"}, "25.0_Blade Angle");
    QHeaderView* header = table.table()->header();
    for (int c = 1; c < header->count(); ++c) EXPECT_GE(header->sectionSize(c), header->sectionSizeHint(c)) << c;
    w->hide();
}

TEST_F(Window, TheSettingPaneKeepsOneWidth) {
    w->fanData = makeProject({25, 30}, 3);
    addProcessedRun(w->fanData);
    w->treeFrame->fillTree();
    w->show();
    ASSERT_TRUE(w->treeFrame->select(pathOf({"Processed Data", "Run", "F", "Fan1"})));
    w->replaceSettingScreen("new interpolation");
    QCoreApplication::processEvents();
    const int width = w->optionFrame->width();
    for (const char* name : {"empty", "new fan", "export data", "input plot", "new interpolation", "empty"}) {
        w->replaceSettingScreen(name);
        QCoreApplication::processEvents();
        EXPECT_EQ(w->optionFrame->width(), width) << name;
        EXPECT_GE(width, w->optionFrame->frame()->minimumSizeHint().width()) << name;
    }
    w->hide();
}

TEST_F(Window, ImportDialogNamesBothWorkbookKindsAndMenusUseTheWindowFont) {
    auto* importScreen = screen<newFanSettings>("new fan");
    importScreen->openFile();  // cancelled
    // No project file and no folder used yet: the dialog starts at home.
    EXPECT_EQ(lastDialog(), "Select File|" + QDir::homePath() + "|Workbooks (*.xlsx *.xls);;All files (*)");
    // Shown, so the notebook's style has reached its fields.
    w->resize(1600, 900);
    w->show();
    for (int page = 0; page < importScreen->notebook()->count(); ++page) {
        importScreen->notebook()->setCurrentIndex(page);
        QCoreApplication::processEvents();
    }
    for (QComboBox* box : importScreen->findChildren<QComboBox*>()) {
        if (box->parentWidget() == importScreen->menuField("Fan Installation")) continue;  // the narrow list
        EXPECT_EQ(box->font(), w->font) << box->currentText().toStdString();
        EXPECT_EQ(box->lineEdit()->font(), w->font) << box->currentText().toStdString();
        EXPECT_EQ(box->view()->font(), w->font) << box->currentText().toStdString();
        EXPECT_EQ(box->view()->window()->font(), w->font) << box->currentText().toStdString();
    }
    EXPECT_EQ(w->settingsMenu()->font(), w->font);
    EXPECT_EQ(w->aboutMenu()->font(), w->font);
    w->hide();
}

TEST(Startup, NoSplashOnlyWithoutAnUpdateService) {
    const QStringList args{"brovik", "p.Brovik", "--no-splash"};
    EXPECT_TRUE(noSplashRequested(args));
    EXPECT_FALSE(noSplashRequested({"brovik", "p.Brovik"}));
    EXPECT_EQ(startupProject({"brovik", "--no-splash", "p.Brovik"}, "/home/eng"), "/home/eng/p.Brovik");
    EXPECT_EQ(startupProject({"brovik", "--no-splash"}, "/home/eng"), "");
    UpdateSettings none;
    UpdateSettings service;
    service.serviceAddress = "https://updates.example.com/check";
    EXPECT_TRUE(skipSplash(true, none));
    EXPECT_FALSE(skipSplash(true, service));
    EXPECT_FALSE(skipSplash(false, none));
}
