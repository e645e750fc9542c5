// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QDir>
#include <QComboBox>
#include <QImageReader>
#include <QMenu>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <cmath>

#include "frame/plots/PlotItems.h"
#include "frame/plots/PlotCanvas.h"
#include "frame/screenhost/SettingFrame.h"
#include "screens/InputData.h"
#include "frame/tree/InterpolationTree.h"
#include "support/TestWindow.h"
#include "widgets/Kit.h"

using namespace brovik;
using namespace brovik::test;

namespace {

// Main window holding a small project: family F with lines at blade angles 25 and 30 and three
// points on each. The tests select tree nodes and then read the canvas, the value table and the
// "Plot Data" field through the helpers below.
struct Window {
    TestWindow w;
    Window() {
        w->fanData = makeProject({25, 30}, 3);
        // The tree is built from fanData, so it has to be filled after the project is set and
        // again after a later change to it.
        w->treeFrame->fillTree();
    }
    // The canvas, laid out as the next repaint will show it.
    plotCanvas& canvas() {
        // Each call lays the canvas out again, so labels and ranges are current even though no
        // repaint has happened.
        auto* c = dynamic_cast<plotCanvas*>(w->plotCanvas);
        c->layoutNow();
        return *c;
    }
    // Fetched by name from the frame stack, not as the active frame, so it can be reached while
    // another screen is showing.
    inputData& screen() { return *dynamic_cast<inputData*>(w->optionFrame->frameStack().at("input plot")); }
    QTreeWidget& table() { return *screen().table()->table(); }
    QStringList headings() {
        QStringList out;
        for (int c = 0; c < table().columnCount(); ++c) out << table().headerItem()->text(c);
        return out;
    }
    int curves() {
        int n = 0;
        plotCanvas& c = canvas();
        // The canvas holds items of other kinds too. The cast gives null for those, and the
        // comparison adds 0 or 1.
        for (int i = 0; i < c.itemCount(); ++i) n += dynamic_cast<PolylineItem*>(c.item(i)) != nullptr;
        return n;
    }
    // Picks an entry of "Plot Data" as the user does.
    void choose(const QString& text) {
        QComboBox* box = screen().plotDataField()->control();
        const int i = box->findText(text);
        ASSERT_GE(i, 0) << text.toStdString();
        box->setCurrentIndex(i);
        // Setting the index alone does not emit activated, so the choice has to be announced by
        // hand.
        emit box->activated(i);
    }
};

const TagPath kFan = pathOf({"Input Data", "F", "Fan1"});

}  // namespace

TEST(InputPlotScreen, FanShowsItsLinesTitlesAndTable) {
    Window t;
    ASSERT_NE(dynamic_cast<plotCanvas*>(t.w->plotCanvas), nullptr);
    ASSERT_TRUE(t.w->treeFrame->select(kFan));
    EXPECT_EQ(t.w->optionFrame->activeFrame(), "input plot");
    EXPECT_EQ(t.canvas().titleText(), "Input Data: Static Pressure");
    EXPECT_EQ(t.canvas().yAxis->label(), "Static Pressure [in.w.g.]");
    EXPECT_EQ(t.curves(), 2);
    EXPECT_EQ(t.headings(), (QStringList{"", "Q", "Pₛ", "Pₜ", "Blade Angle"}));
    // Two lines with three points each give six rows.
    ASSERT_EQ(t.table().topLevelItemCount(), 6);
    // Line 25.0, point 1: flow 125, static pressure 126, total pressure 130.
    QTreeWidgetItem* row = t.table().topLevelItem(1);
    // Points are numbered from 0, so the second row carries "1".
    EXPECT_EQ(row->text(0), "1");
    EXPECT_EQ(row->text(1), "125.0");
    EXPECT_EQ(row->text(2), "126.0");
    EXPECT_EQ(row->text(3), "130.0");
    EXPECT_EQ(row->text(4), "25.0");
    EXPECT_EQ(t.w->optionFrame->get().textOr("plot data"), "Static Pressure");

    // The family shows the empty screen and an empty plot with titles.
    ASSERT_TRUE(t.w->treeFrame->select(pathOf({"Input Data", "F"})));
    EXPECT_EQ(t.w->optionFrame->activeFrame(), "empty");
    // Selecting a family must clear the two curves drawn for the fan before.
    EXPECT_EQ(t.curves(), 0);
    EXPECT_EQ(t.canvas().titleText(), "Input Data: Static Pressure");
}

// Moves between pages 1 and 3 with a different choice on each, to show that neither overwrites the
// other.
TEST(InputPlotScreen, PlotDataChoicesAreRememberedPerPage) {
    Window t;
    ASSERT_TRUE(t.w->treeFrame->select(kFan));
    t.w->updatePlotValue(3);
    EXPECT_EQ(t.screen().plotDataField()->values(), (QStringList{"Static Efficiency", "Total Efficiency", "FEI"}));
    // The table's columns follow the page as well, while flow and blade angle stay at the two
    // ends.
    EXPECT_EQ(t.headings(), (QStringList{"", "Q", "ηₛ", "ηₜ", "FEI", "Blade Angle"}));
    EXPECT_EQ(t.canvas().titleText(), "Input Data: Static Efficiency");
    t.choose("FEI");
    EXPECT_EQ(t.canvas().titleText(), "Input Data: FEI");
    t.w->updatePlotValue(1);
    EXPECT_EQ(t.screen().plotDataField()->get(), "Static Pressure");
    t.choose("Total Pressure");
    EXPECT_EQ(t.canvas().titleText(), "Input Data: Total Pressure");
    // Page 3 must return to FEI, not to its first entry, Static Efficiency.
    t.w->updatePlotValue(3);
    EXPECT_EQ(t.screen().plotDataField()->get(), "FEI");
    EXPECT_EQ(t.canvas().titleText(), "Input Data: FEI");
    t.w->updatePlotValue(1);
    EXPECT_EQ(t.screen().plotDataField()->get(), "Total Pressure");
}

TEST(InputPlotScreen, PointIsHighlightedAndMetricValuesRounded) {
    Window t;
    t.w->fanData = makeProject({25, 30}, 3, {"Fan1"}, "Metric");
    // A value the table rounds (Metric flow: 3 decimals) and an absent one.
    Value* data = findNode(t.w->fanData, pathOf({"Input Data", "F", "Fan1", "30.0"}))->get("data");
    data->asArray()(2, 0) = 1.23456;
    // Column 5 of the data is the total pressure, which the table shows in its own column 3.
    data->asArray()(2, 5) = NAN;
    t.w->treeFrame->fillTree();
    // Written out in full, a path runs from the point up to the root, the reverse of the names
    // given to pathOf. The point is an integer tag, the other parts are strings.
    const TagPath point{std::int64_t{2}, std::string("data"), std::string("30.0"), std::string("Fan1"),
                        std::string("F"), std::string("Input Data")};
    // The fan sets the Metric units; selecting its point keeps them.
    ASSERT_TRUE(t.w->treeFrame->select(kFan));
    ASSERT_TRUE(t.w->treeFrame->select(point));
    EXPECT_EQ(t.w->optionFrame->activeFrame(), "input plot");
    // Selecting a point lists its own line only, so there are three rows instead of six.
    ASSERT_EQ(t.table().topLevelItemCount(), 3);
    QTreeWidgetItem* row = t.table().topLevelItem(2);
    EXPECT_TRUE(row->isSelected());
    EXPECT_FALSE(t.table().topLevelItem(1)->isSelected());
    // 1.23456 rounded to three decimals.
    EXPECT_EQ(row->text(1), "1.235");
    EXPECT_EQ(row->text(3), "");  // not-a-number: an empty cell
    EXPECT_EQ(row->text(4), "30.0");
    // The project keeps the measured value.
    EXPECT_EQ(data->asArray()(2, 0), 1.23456);
    EXPECT_EQ(t.canvas().xAxis->label(), "Volume Flow [m3/s]");
}

TEST(InputPlotScreen, OptionsRedrawTheSelectionAndSavePlotUsesTheDialog) {
    Window t;
    ASSERT_TRUE(t.w->treeFrame->select(kFan));
    auto menu = t.canvas().makeMenu();
    QAction* logY = nullptr;
    // The first menu entry holds the plot options as a submenu, and the second, triggered further
    // down, saves the plot.
    for (QAction* a : menu->actions()[0]->menu()->actions())
        if (a->text() == "log(y)") logY = a;
    ASSERT_NE(logY, nullptr);
    int redraws = 0;
    // Connected after the fan was selected, so that the drawing caused by the selection is not
    // counted.
    QObject::connect(t.w.window.get(), &MainWindow::plotUpdated, [&] { ++redraws; });
    logY->trigger();
    EXPECT_EQ(redraws, 1);
    EXPECT_EQ(t.canvas().yAxis->scaleType(), QCPAxis::stLogarithmic);
    // The axis starts at the least positive value drawn (26 in the fixture), not at 1.
    EXPECT_EQ(t.canvas().yAxis->range().lower, 26);
    // The switch to a logarithmic axis must keep the selected fan's curves.
    EXPECT_EQ(t.curves(), 2);

    QTemporaryDir tmp;
    // The name has no suffix, and the plot is expected as "fan.png", the first of the two file
    // types offered.
    t.w.dialogs->fileNames.push_back(tmp.filePath("fan"));
    menu->actions()[1]->trigger();
    ASSERT_EQ(t.w.dialogs->fileDialogs.size(), 1u);
    EXPECT_EQ(t.w.dialogs->fileDialogs[0], "Select File|" + QDir::homePath() + "|.png File (*.png);;.svg File (*.svg)");
    QImageReader reader(tmp.filePath("fan.png"));
    // The saved image has the same size in pixels as the canvas on screen.
    EXPECT_EQ(reader.size(), t.canvas().size());
    EXPECT_TRUE(t.w.dialogs->errors.empty());
}
