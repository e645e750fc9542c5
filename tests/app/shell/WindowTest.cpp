// SPDX-License-Identifier: GPL-3.0-or-later
#include <QApplication>
#include <QEnterEvent>
#include <QMenu>
#include <QTest>
#include <QFontDatabase>
#include <gtest/gtest.h>

#include "frame/screenhost/SettingFrame.h"
#include "frame/tree/InterpolationTree.h"
#include "frame/tree/ProjectTreeModel.h"
#include "model/Records.h"
#include "support/CountingScreen.h"
#include "support/TestWindow.h"

using namespace brovik;
using namespace brovik::test;

namespace {

// Gives the screen the host shows now, or null when it is not a CountingScreen. Selecting another
// kind of node can change the screen, so tests call this after the selection and not before.
CountingScreen* shown(MainWindow& w) { return dynamic_cast<CountingScreen*>(w.optionFrame->frame()); }

// pathOf takes the tags from the root down, while the TagPath it returns holds them from the leaf
// up. Paths spelled out as TagPath{...} below therefore start with the row and end with "Input
// Data".
const TagPath kFan = pathOf({"Input Data", "F", "Fan1"});
const TagPath kProcessedFan = pathOf({"Processed Data", "Run", "F", "Fan1"});
const TagPath kProcessedFamily = pathOf({"Processed Data", "Run", "F"});

// Each test starts with a metric project of one family "F" and one fan "Fan1", whose lines "20.0"
// and "25.0" have three rows each, plus a processed run called "Run". Nothing is selected yet and
// the project has no file name, so Save has to open a dialog.
struct WindowFixture : ::testing::Test {
    TestWindow w{countingScreens};
    void SetUp() override {
        Value tree = makeProject({20.0, 25.0}, 3, {"Fan1"}, "Metric");
        addProcessedRun(tree);
        w->fanData = std::move(tree);
        // The data was put in directly, so the tree has to be filled again before select can find
        // its nodes.
        w->treeFrame->fillTree();
    }
};

}  // namespace

TEST(Startup, EmptyProjectShowsBranchesEmptyScreenAndFirstPage) {
    TestWindow w{countingScreens};
    EXPECT_EQ(w->windowTitle(), "Brovik");
    EXPECT_EQ(w->plotIndex, 1);
    EXPECT_TRUE(w->pageButton(1)->isActive());
    EXPECT_EQ(w->pageButton(1)->textColor(), QColor("#ffaa20"));
    for (int page = 2; page <= 4; ++page) EXPECT_EQ(w->pageButton(page)->textColor(), QColor("#F3F3F3"));
    EXPECT_EQ(w->optionFrame->activeFrame(), "empty");
    EXPECT_EQ(w->optionFrame->get(), Value(Map{{"plot data", Value(-1)}}));
    EXPECT_EQ(w->treeFrame->model()->rowCount(), 2);
    EXPECT_TRUE(w->getConfig().empty());
    // The host builds these four at once; the other two on first use.
    const auto& stack = w->optionFrame->frameStack();
    EXPECT_EQ(stack.size(), 4u);
    // Together with the count of four above, this proves that exactly these screens exist at the
    // start.
    for (const char* name : {"new fan", "export data", "empty", "input plot"}) EXPECT_TRUE(stack.count(name)) << name;
    EXPECT_EQ(w->units[0], "[CFM]");
    EXPECT_EQ(w->settingwidth, 450);
    EXPECT_EQ(w->optionFrame->width(), 600);
}

TEST(Startup, SizesFollowTheScreenScale) {
    // The second argument is the scale, here that of a screen 1366 wide against a reference of
    // 1920, about 0.7115.
    MainWindow w(std::make_unique<ScriptedDialogs>(), 1366.0 / 1920.0, nullptr, countingScreens);
    EXPECT_EQ(w.settingwidth, 320);  // 450 * 0.7114..., truncated
    EXPECT_EQ(w.treewidth, 128);
    // Text does not shrink below the system's size with the scale.
    const int system = std::max(9, QFontDatabase::systemFont(QFontDatabase::GeneralFont).pointSize());
    // The size follows the system's font up to 11 points. A system size of 10 gives 10, while 20
    // gives 11. The value in system is at least 9, which also covers fonts sized in pixels, for
    // which Qt reports a point size of -1.
    EXPECT_EQ(w.font.pointSize(), std::max(7, std::min(system, 11)));
    // Headings follow the same rule with a higher cap: a system size of 13 gives 13 here but 11
    // for normal text.
    EXPECT_EQ(w.headFont.pointSize(), std::max(9, std::min(system, 14)));
    EXPECT_TRUE(w.boldFont.bold());
}

TEST_F(WindowFixture, PageSwitchingMovesTheHighlightAndRedraws) {
    int redraws = 0;
    // Counts the signal itself, so that one page switch can be shown to cause exactly one redraw.
    QObject::connect(w.window.get(), &MainWindow::plotUpdated, [&] { ++redraws; });
    w->updatePlotValue(3);
    EXPECT_EQ(w->plotIndex, 3);
    EXPECT_EQ(redraws, 1);
    EXPECT_FALSE(w->pageButton(1)->isActive());
    EXPECT_EQ(w->pageButton(1)->textColor(), QColor("#F3F3F3"));
    EXPECT_EQ(w->pageButton(3)->textColor(), QColor("#ffaa20"));
    // The page survives a selection change.
    ASSERT_TRUE(w->treeFrame->select(kFan));
    EXPECT_EQ(w->plotIndex, 3);
    // Clicking a page's text button switches too.
    w->pageButton(2)->click();
    EXPECT_EQ(w->plotIndex, 2);
    EXPECT_TRUE(w->pageButton(2)->isActive());
    EXPECT_FALSE(w->pageButton(3)->isActive());
}

TEST_F(WindowFixture, HoverTurnsInactivePagesOrangeButNotTheActiveOne) {
    // The events are sent directly to the button and handled before sendEvent returns, so the test
    // needs neither a real pointer nor an event loop.
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(w->pageButton(2), &enter);
    EXPECT_EQ(w->pageButton(2)->textColor(), QColor("#ffaa20"));
    QApplication::sendEvent(w->pageButton(2), &leave);
    EXPECT_EQ(w->pageButton(2)->textColor(), QColor("#F3F3F3"));
    // Page 1 is the active one, so the pointer leaving it must not take its highlight away.
    QApplication::sendEvent(w->pageButton(1), &leave);
    EXPECT_EQ(w->pageButton(1)->textColor(), QColor("#ffaa20"));
}

TEST_F(WindowFixture, ScreenFollowsTheSelectionKind) {
    struct Case {
        TagPath path;
        const char* screen;
    };
    // The family and branch paths come after paths that show a plot screen, so "empty" has to be
    // brought back rather than simply left over from the start.
    const std::vector<Case> cases = {
        {kFan, "input plot"},
        {pathOf({"Input Data", "F", "Fan1", "20.0"}), "input plot"},
        {TagPath{std::int64_t{1}, std::string("data"), std::string("20.0"), std::string("Fan1"), std::string("F"),
                 std::string("Input Data")},
         "input plot"},
        {pathOf({"Input Data", "F"}), "empty"},
        {pathOf({"Input Data"}), "empty"},
        {kProcessedFan, "interpolation plot"},
        {kProcessedFamily, "empty"},
        {pathOf({"Processed Data", "Run"}), "empty"},
        {pathOf({"Processed Data"}), "empty"},
    };
    for (const Case& c : cases) {
        // A failed selection would leave the previous case's screen in place, and the check after
        // it would then say nothing about this path.
        ASSERT_TRUE(w->treeFrame->select(c.path)) << c.screen;
        EXPECT_EQ(w->optionFrame->activeFrame(), c.screen);
    }
}

TEST_F(WindowFixture, UnitLabelsFollowFansAndLinesOnly) {
    ASSERT_TRUE(w->treeFrame->select(kFan));
    // One label for each of the nine data columns, in column order.
    EXPECT_EQ(w->units, (std::vector<std::string>{"[m3/s]", "[Pa]", "[kW]", "[%]", "[dB(A)]", "[Pa]", "[%]", "[%]", " "}));
    TagPath point{std::int64_t{0}, std::string("data"), std::string("25.0")};
    point.insert(point.end(), kFan.begin(), kFan.end());
    ASSERT_TRUE(w->treeFrame->select(point));
    EXPECT_EQ(w->units[1], "[Pa]");
    ASSERT_TRUE(w->treeFrame->select(pathOf({"Input Data", "F"})));
    // A family sets no labels of its own, so those from the point selected before it remain.
    EXPECT_EQ(w->units[1], "[Pa]");
}

TEST_F(WindowFixture, AskingForTheShownScreenAgainOnlyRefreshesInterpolationPlot) {
    ASSERT_TRUE(w->treeFrame->select(kFan));
    CountingScreen* input = shown(*w);
    ASSERT_TRUE(input);
    const int before = input->refreshes;
    w->optionFrame->buildFrame("input plot");
    // The input screen is already shown, so asking for it again neither rebuilds nor refreshes it.
    EXPECT_EQ(input->refreshes, before);

    ASSERT_TRUE(w->treeFrame->select(kProcessedFan));
    CountingScreen* map = shown(*w);
    ASSERT_TRUE(map);
    EXPECT_EQ(map->refreshes, 1);  // refreshed right after it was built
    w->optionFrame->buildFrame("interpolation plot");
    // The interpolation plot is the exception: asking for it while it is shown refreshes it once
    // more.
    EXPECT_EQ(map->refreshes, 2);

    // A stored screen shown again is refreshed.
    w->replaceSettingScreen("new fan");
    auto* newFan = shown(*w);
    const int fanBefore = newFan->refreshes;
    w->replaceSettingScreen("empty");
    w->replaceSettingScreen("new fan");
    EXPECT_EQ(newFan->refreshes, fanBefore + 1);
    // The same object comes back from the stack, so a stored screen keeps its state between uses
    // and only gets refreshed.
    EXPECT_EQ(w->optionFrame->frameStack().at("new fan"), newFan);
}

TEST_F(WindowFixture, PerformanceMapSettingsGetTheAxisChoicesOfThePage) {
    ASSERT_TRUE(w->treeFrame->select(kProcessedFan));
    CountingScreen* map = shown(*w);
    // These are the choices of page 1, the page active at the start.
    EXPECT_EQ(map->choices, (std::vector<std::string>{"Static Pressure", "Total Pressure", "Volume Flow"}));
    EXPECT_EQ(map->unitTexts, (std::vector<std::string>{" ", " ", " "}));
    w->updatePlotValue(2);
    // Read through the pointer taken before the switch: changing the page updates the shown screen
    // in place and does not build a new one. Page 2 offers "Power" in addition.
    EXPECT_EQ(map->choices, (std::vector<std::string>{"Power", "Static Pressure", "Total Pressure", "Volume Flow"}));
    // There is one unit text for each axis choice, so both lists have to grow together.
    EXPECT_EQ(map->unitTexts.size(), 4u);
}

TEST_F(WindowFixture, DataOfTheSelection) {
    // With nothing selected, both calls fall back to the default record instead of failing.
    EXPECT_EQ(w->getData(), defaultDataRecord());
    EXPECT_EQ(w->getParentData(), defaultDataRecord());

    const TagPath line = pathOf({"Input Data", "F", "Fan1", "25.0"});
    // Row 2 is the last of the line's three rows, as rows count from 0.
    TagPath point{std::int64_t{2}, std::string("data")};
    point.insert(point.end(), line.begin(), line.end());
    ASSERT_TRUE(w->treeFrame->select(point));
    const Value row = w->getData();
    ASSERT_TRUE(row.isArray());
    // A selected point yields a single row of nine values, not the line's whole table; its first
    // value is the table's element (2, 0).
    EXPECT_EQ(row.asArray().shape(), std::vector<std::size_t>{9});
    EXPECT_EQ(row.asArray()(0), findNode(w->fanData, line)->get("data")->asArray()(2, 0));

    ASSERT_TRUE(w->treeFrame->select(pathOf({"Input Data"})));
    // A top branch has no parent node in the project, so the default record stands in for it.
    EXPECT_EQ(w->getParentData(), defaultDataRecord());
    ASSERT_TRUE(w->treeFrame->select(kFan));
    EXPECT_EQ(w->getParentData(), *findNode(w->fanData, pathOf({"Input Data", "F"})));
}

TEST_F(WindowFixture, EntryDataOfProcessedNodesAndTheDefault) {
    ASSERT_TRUE(w->treeFrame->select(pathOf({"Input Data", "F", "Fan1", "20.0"})));
    // An input line holds no plot entries, so the window supplies a default one with empty axis
    // and properties maps.
    const Value fallback = w->getEntryData();
    EXPECT_EQ(fallback.get("Interpolation Property")->asText(), "Blade Angle");
    EXPECT_TRUE(fallback.get("axis")->asMap().empty());
    EXPECT_TRUE(fallback.get("properties")->asMap().empty());

    ASSERT_TRUE(w->treeFrame->select(kProcessedFan));
    w->updatePlotValue(3);
    // Pages count from 1 and the Entries list from 0, so page 3 reads element 2.
    EXPECT_EQ(w->getEntryData(), findNode(w->fanData, kProcessedFan)->get("Entries")->asList()[2]);
}

TEST_F(WindowFixture, ApplyToAllCopiesTheEntryToTheFamilyAndItsFansOnThisPageOnly) {
    Value& family = *findNode(w->fanData, kProcessedFamily);
    // Gives the family a second fan, so that the test can tell a copy to all fans from a change to
    // the selected one only.
    family.asMap().set("Fan2", *findNode(w->fanData, kProcessedFan));
    w->treeFrame->fillTree();
    ASSERT_TRUE(w->treeFrame->select(kProcessedFan));
    w->updatePlotValue(2);
    Map entry = defaultPlotEntry(std::string("RPM"));
    entry.at("axis").asMap().set("Title", "Fan map");
    // Stands in for what the user set on the screen. It is set after the selection and the page
    // switch, which decide the screen and entry in use.
    shown(*w)->settings = Value(entry);
    const std::vector<TagPath> nodes = {kProcessedFamily, kProcessedFan, pathOf({"Processed Data", "Run", "F", "Fan2"})};
    std::vector<List> before;
    // Copies the lists before the call, because the originals in fanData are about to change.
    for (const TagPath& p : nodes) before.push_back(findNode(w->fanData, p)->get("Entries")->asList());

    w->applyEntryToFanFamily();
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const List& entries = findNode(w->fanData, nodes[i])->get("Entries")->asList();
        // Page 2 is element 1. It must now equal the screen's settings in the family and in both
        // fans, while the entries checked next keep their old values.
        EXPECT_EQ(entries[1], Value(entry));
        EXPECT_EQ(entries[0], before[i][0]);
        EXPECT_EQ(entries[3], before[i][3]);
    }
}

TEST_F(WindowFixture, UpdateEntryStoresTheScreensSettingsAndRedrawsForAll) {
    ASSERT_TRUE(w->treeFrame->select(kProcessedFan));
    Map entry = defaultPlotEntry(std::string("Blade Angle"));
    entry.at("axis").asMap().set("Title", "Stored");
    shown(*w)->settings = Value(entry);
    int redraws = 0;
    QObject::connect(w.window.get(), &MainWindow::plotUpdated, [&] { ++redraws; });
    // Naming a setting still stores the entry but leaves out the redraw; the call without an
    // argument further down does both.
    w->updateEntry("Title");
    EXPECT_EQ(redraws, 0);
    EXPECT_EQ(findNode(w->fanData, kProcessedFan)->get("Entries")->asList()[0], Value(entry));
    w->updateEntry();
    EXPECT_EQ(redraws, 1);
}

TEST_F(WindowFixture, PagesOpenInTheBrowser) {
    w->webCallback("termsconditions.html");
    ASSERT_EQ(w.dialogs->opened.size(), 1u);
    EXPECT_TRUE(w.dialogs->opened[0].isLocalFile());
    EXPECT_TRUE(w.dialogs->errors.empty());
    w->webCallback("no-such-page.html");
    // The missing page adds an error, and so does a browser that fails to open an existing page
    // below, which makes two.
    EXPECT_EQ(w.dialogs->errors.size(), 1u);
    w.dialogs->browserWorks = false;
    w->webCallback("termsconditions.html");
    EXPECT_EQ(w.dialogs->errors.size(), 2u);
}

TEST_F(WindowFixture, SettingsMenuEntriesInOrder) {
    QStringList entries;
    for (QAction* a : w->settingsMenu()->actions()) entries << a->text();
    // Each entry with its mnemonic; "&&" shows one ampersand.
    EXPECT_EQ(entries, (QStringList{"&New", "&Open", "&Save", "Save &As", "A&bout", "&Quit"}));
    EXPECT_FALSE(w->settingsMenu()->isTearOffEnabled());
    // Index 4 is the "About" entry, which has no action of its own but opens a submenu.
    QMenu* about = w->settingsMenu()->actions()[4]->menu();
    ASSERT_TRUE(about);
    ASSERT_EQ(about->actions().size(), 2);
    EXPECT_EQ(about->actions()[0]->text(), "&Terms && Conditions");
    EXPECT_EQ(about->actions()[1]->text(), "&Privacy Policy");
    about->actions()[1]->trigger();
    ASSERT_EQ(w.dialogs->opened.size(), 1u);
    EXPECT_TRUE(w.dialogs->opened[0].toLocalFile().endsWith("/privacyPolicy.html"));
    // "Save" on a project without file asks for a name.
    w->settingsMenu()->actions()[2]->trigger();
    // No name was queued, so the dialog counts as cancelled; that it was shown at all proves the
    // entry reached Save.
    EXPECT_EQ(w.dialogs->fileDialogs.size(), 1u);
}

TEST_F(WindowFixture, ControlSSaves) {
    w->show();
    w->activateWindow();
    // Qt runs a window's shortcuts only while that window is active, so the key press would go
    // unheard without this.
    QApplication::setActiveWindow(w.window.get());
    QTest::keyClick(w.window.get(), Qt::Key_S, Qt::ControlModifier);
    // The fixture's project has no file, so a shortcut that works shows up as one Save As dialog.
    EXPECT_EQ(w.dialogs->fileDialogs.size(), 1u);
}
