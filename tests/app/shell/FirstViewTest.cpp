// SPDX-License-Identifier: GPL-3.0-or-later
// What a new user sees first: the bundled example opens on a processed fan's
// map, an opened project comes back to the node selected last, and an empty
// selection says what to do next in place of empty axes.
#include <QLabel>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "frame/plots/PlotCanvas.h"
#include "frame/screenhost/SettingFrame.h"
#include "frame/tree/InterpolationTree.h"
#include "model/Records.h"
#include "support/CountingScreen.h"
#include "support/TestWindow.h"

using namespace brovik;
using namespace brovik::test;

namespace {

const QString kExample = QStringLiteral(BROVIK_EXAMPLE_PROJECT);
const TagPath kFamily = pathOf({"Processed Data", "Interpolation 1", "AX-24 Series"});

TagPath exampleFan(const std::string& name) {
    return pathOf({"Processed Data", "Interpolation 1", "AX-24 Series", name});
}

QString shownHint(MainWindow& w) {
    auto* pane = qobject_cast<QStackedWidget*>(w.plotFrame);
    auto* hint = pane ? qobject_cast<QLabel*>(pane->currentWidget()) : nullptr;
    return hint ? hint->text() : QString();
}

struct FirstView : ::testing::Test {
    QTemporaryDir dir;
    QString store() const { return dir.filePath(QStringLiteral("selection.ini")); }
    // A window that keeps its selections in this test's own store.
    std::unique_ptr<TestWindow> window() {
        auto w = std::make_unique<TestWindow>(countingScreens);
        (*w)->selectionMemory = SelectionMemory(store());
        return w;
    }
};

}  // namespace

TEST_F(FirstView, ExampleOpensOnTheFirstProcessedFansMap) {
    auto w = window();
    ASSERT_TRUE((*w)->openFile(kExample));
    EXPECT_EQ((*w)->getConfig(), exampleFan("AX-24-4B"));
    EXPECT_TRUE((*w)->treeFrame->isOpen(kFamily));
    EXPECT_EQ((*w)->optionFrame->activeFrame(), "interpolation plot");
    EXPECT_TRUE(shownHint(**w).isEmpty());
    EXPECT_TRUE(w->dialogs->errors.empty());

    auto* canvas = dynamic_cast<plotCanvas*>((*w)->plotCanvas);
    ASSERT_NE(canvas, nullptr);
    canvas->layoutNow();
    EXPECT_GT(canvas->itemCount(), 10);  // blade-angle and efficiency lines, labels
    EXPECT_GT(canvas->xRange().upper, 1000.0);  // flows of the fan, not the 0-1 of empty axes

    // Every page of the family and of each fan holds its lines, all exact.
    for (const std::string& fan : {"", "AX-24-4B", "AX-24-5B", "AX-24-6B", "AX-24-7B"}) {
        const TagPath path = fan.empty() ? kFamily : exampleFan(fan);
        const Value* entries = findNode((*w)->fanData, path)->get("Entries");
        ASSERT_TRUE(entries && entries->isList()) << fan;
        for (const Value& page : entries->asList()) {
            const Map& lines = page.get("properties")->asMap();
            ASSERT_GE(lines.size(), 2u) << fan;
            EXPECT_EQ(lines.at("0").textOr("Prop"), "Blade Angle");
            EXPECT_EQ(lines.at("1").textOr("Prop"), "Total Efficiency");
            for (const auto& line : lines) EXPECT_EQ(line.value.textOr("Method"), "Exact");
        }
    }
}

TEST_F(FirstView, ReopenedProjectShowsTheNodeSelectedLast) {
    {
        auto w = window();
        ASSERT_TRUE((*w)->openFile(kExample));
        ASSERT_TRUE((*w)->treeFrame->select(exampleFan("AX-24-6B")));
    }
    auto w = window();
    ASSERT_TRUE((*w)->openFile(kExample));
    EXPECT_EQ((*w)->getConfig(), exampleFan("AX-24-6B"));

    // A remembered node the project no longer holds falls back to the first fan.
    SelectionMemory(store()).remember(kExample, exampleFan("gone"));
    auto again = window();
    ASSERT_TRUE((*again)->openFile(kExample));
    EXPECT_EQ((*again)->getConfig(), exampleFan("AX-24-4B"));
}

TEST_F(FirstView, EmptySelectionSaysWhatToDoNext) {
    auto w = window();
    EXPECT_EQ(shownHint(**w), "Right-click Input Data to import a workbook");

    // With data but nothing selected, the hint asks for a selection; a
    // selected fan brings the canvas back.
    (*w)->fanData = makeProject({20.0, 25.0}, 3);
    (*w)->treeFrame->fillTree();
    (*w)->updateWindow();
    EXPECT_EQ(shownHint(**w), "Select a fan in the tree to see its plot");
    ASSERT_TRUE((*w)->treeFrame->select(pathOf({"Input Data", "F", "Fan1"})));
    EXPECT_TRUE(shownHint(**w).isEmpty());
}
