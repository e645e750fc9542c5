// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>

#include "frame/plots/PlotCanvas.h"
#include "frame/screenhost/SettingFrame.h"
#include "screens/InterpolationPlot.h"
#include "frame/tree/InterpolationTree.h"
#include "model/Records.h"
#include "support/TestWindow.h"
#include "widgets/Kit.h"

using namespace brovik;
using namespace brovik::test;

namespace {

const TagPath kFan1 = pathOf({"Processed Data", "Run", "F", "Fan1"});
const TagPath kFan2 = pathOf({"Processed Data", "Run", "F", "Fan2"});
const TagPath kFamily = pathOf({"Processed Data", "Run", "F"});

struct Window {
    TestWindow w;
    explicit Window(const std::string& interpolationProperty = "Blade Angle") {
        w->fanData = makeProject({25, 30}, 3);
        addProcessedRun(w->fanData);
        Value& family = *findNode(w->fanData, kFamily);
        Value fan2 = family.asMap().at("Fan1");
        family.asMap().set("Fan2", fan2);
        if (interpolationProperty != "Blade Angle") {
            Value& fan = family.asMap().at("Fan1");
            fan.asMap().set("Entries", defaultEntries(interpolationProperty));
        }
        w->treeFrame->fillTree();
    }
    interpolationPlot& screen() {
        return *dynamic_cast<interpolationPlot*>(w->optionFrame->frameStack().at("interpolation plot"));
    }
    interpolationPlotSettingsNotebook& table() { return *screen().lineTable; }
    // The line ids from the top of the list down.
    std::vector<std::string> listed() {
        std::vector<std::string> ids;
        QTreeWidget* tree = table().tree();
        for (int r = 0; r < tree->topLevelItemCount(); ++r)
            ids.push_back(tree->topLevelItem(r)->data(0, Qt::UserRole + 1).toString().toStdString());
        return ids;
    }
    void selectLine(const std::string& id) {
        QTreeWidget* tree = table().tree();
        for (int r = 0; r < tree->topLevelItemCount(); ++r)
            if (tree->topLevelItem(r)->data(0, Qt::UserRole + 1).toString().toStdString() == id)
                tree->setCurrentItem(tree->topLevelItem(r));
    }
    // Picks a value of a menu field as the user does.
    static void choose(kit::menu* field, const QString& text) {
        QComboBox* box = field->control();
        const int i = box->findText(text);
        ASSERT_GE(i, 0) << text.toStdString();
        box->setCurrentIndex(i);
        emit box->activated(i);
    }
    // The stored entry of a node for the current page.
    const Value& entryOf(const TagPath& path) {
        return findNode(w->fanData, path)->get("Entries")->asList().at(static_cast<std::size_t>(w->plotIndex - 1));
    }
    std::vector<std::string> storedLines(const TagPath& path) { return entryOf(path).get("properties")->asMap().keys(); }
};

}  // namespace

TEST(InterpolationPlotScreen, NewLinesAreListedOnTopAndAFreedIdIsReusedLast) {
    Window t;
    ASSERT_TRUE(t.w->treeFrame->select(kFan1));
    ASSERT_EQ(t.w->optionFrame->activeFrame(), "interpolation plot");
    EXPECT_TRUE(t.listed().empty());
    for (int i = 0; i < 3; ++i) t.table().addRemoveButton();
    EXPECT_EQ(t.storedLines(kFan1), (std::vector<std::string>{"0", "1", "2"}));
    EXPECT_EQ(t.listed(), (std::vector<std::string>{"2", "1", "0"}));
    EXPECT_EQ(t.table().selectedLine(), "2");

    t.selectLine("1");
    t.table().removeLine();
    EXPECT_EQ(t.listed(), (std::vector<std::string>{"2", "0"}));
    t.table().addRemoveButton();
    // Appended at the end of the map: drawn last, listed on top.
    EXPECT_EQ(t.storedLines(kFan1), (std::vector<std::string>{"0", "2", "1"}));
    EXPECT_EQ(t.listed(), (std::vector<std::string>{"1", "2", "0"}));
    // The new lines carry the fan's interpolation property.
    EXPECT_EQ(t.entryOf(kFan1).get("properties")->get("1")->textOr("Prop"), "Blade Angle");
}

TEST(InterpolationPlotScreen, RemoveLineFromTheMenuOnlyWithARowUnderThePointer) {
    Window t;
    ASSERT_TRUE(t.w->treeFrame->select(kFan1));
    t.table().addRemoveButton();
    t.table().addRemoveButton();
    QTreeWidget* tree = t.table().tree();
    tree->resize(400, 400);
    // Far below the two rows: nothing under the pointer.
    t.table().rightclickTree(QPoint(5, 390));
    t.table().lineMenu()->actions().front()->trigger();
    EXPECT_EQ(t.storedLines(kFan1).size(), 2u);
    const QPoint second = tree->visualItemRect(tree->topLevelItem(1)).center();
    t.table().rightclickTree(second);
    ASSERT_EQ(t.table().lineMenu()->actions().front()->text(), "Remove Line");
    t.table().lineMenu()->actions().front()->trigger();
    t.table().lineMenu()->hide();
    EXPECT_EQ(t.storedLines(kFan1), (std::vector<std::string>{"1"}));
}

TEST(InterpolationPlotScreen, FieldChangesWithoutSelectionOnlyStoreThenAddCreatesFromFields) {
    Window t;
    ASSERT_TRUE(t.w->treeFrame->select(kFan1));
    auto& table = t.table();
    table.rangeField->set("(20,30,1)");
    table.changeData();
    EXPECT_TRUE(t.storedLines(kFan1).empty());
    table.addRemoveButton();
    EXPECT_EQ(t.entryOf(kFan1).get("properties")->get("0")->textOr("Range"), "(20,30,1)");

    // With the row selected a change rewrites the line and keeps the selection.
    table.widthField->step(1);
    EXPECT_EQ(t.entryOf(kFan1).get("properties")->get("0")->textOr("lw"), "2");
    EXPECT_EQ(table.selectedLine(), "0");
    // One "Show Plot" for all three pages; a cleared line stays listed.
    table.showPlot[2]->control()->click();
    EXPECT_FALSE(table.showPlot[0]->control()->isChecked());
    EXPECT_FALSE(t.entryOf(kFan1).get("properties")->get("0")->get("Active")->asBool());
    EXPECT_EQ(t.listed().size(), 1u);
}

TEST(InterpolationPlotScreen, AxisChoicesRewriteLabelsAndEqualAxesAreReported) {
    Window t;
    ASSERT_TRUE(t.w->treeFrame->select(kFan1));
    auto& s = t.screen();
    // The defaults stand until a change on the "Axis" or "Scaling" page.
    EXPECT_EQ(s.yLabel->get(), "Static Pressure [in.w.g.]");
    Window::choose(s.yChoice, "Total Pressure");
    // The new property is written with its unit in the fan's unit system.
    EXPECT_EQ(s.yLabel->get(), "Total Pressure [in.w.g.]");
    EXPECT_EQ(s.xLabel->get(), "Volume Flow [CFM]");
    EXPECT_EQ(t.entryOf(kFan1).get("axis")->textOr("Ylab"), "Total Pressure [in.w.g.]");

    // A typed title is stored with "Title" only.
    s.title->set("Fan 1");
    emit s.title->control()->returnPressed();
    EXPECT_EQ(t.entryOf(kFan1).get("axis")->textOr("Title"), "Fan 1");

    t.w.dialogs->errors.clear();
    Window::choose(s.xChoice, "Total Pressure");
    EXPECT_EQ(s.xLabel->get(), s.yLabel->get());
    EXPECT_NE(std::find(t.w.dialogs->errors.begin(), t.w.dialogs->errors.end(),
                        QStringLiteral("Error|X - Axis and Y - Axis must be different.")),
              t.w.dialogs->errors.end());
}

TEST(InterpolationPlotScreen, PropertyChoicesFollowPageAndFan) {
    Window t("RPM");
    ASSERT_TRUE(t.w->treeFrame->select(kFan1));
    t.w->updatePlotValue(3);
    EXPECT_EQ(t.table().propField->values(),
              (QStringList{"Static Efficiency", "Total Efficiency", "FEI", "RPM", "Static Pressure", "Total Pressure",
                           "Volume Flow"}));
    EXPECT_FALSE(t.screen().rpmScale->isEnabled());
    EXPECT_EQ(t.table().propField->get(), "RPM");

    // "Values to Plot" carries the chosen property's unit.
    EXPECT_EQ(t.table().rangeField->captionLabel()->text(), "Values to Plot [RPM]");
    t.table().propField->set("Total Efficiency");
    t.table().changeData();
    EXPECT_EQ(t.table().rangeField->captionLabel()->text(), "Values to Plot [%]");

    ASSERT_TRUE(t.w->treeFrame->select(kFan2));
    EXPECT_TRUE(t.screen().rpmScale->isEnabled());
    EXPECT_TRUE(t.table().propField->values().contains("Blade Angle"));
    EXPECT_FALSE(t.table().propField->values().contains("RPM"));
}

TEST(InterpolationPlotScreen, LineColorFromTheChooserCancelKeepsIt) {
    Window t;
    ASSERT_TRUE(t.w->treeFrame->select(kFan1));
    t.table().addRemoveButton();
    t.w.dialogs->colors = {QColor(255, 0, 0)};
    t.table().pickColor();
    EXPECT_EQ(t.entryOf(kFan1).get("properties")->get("0")->textOr("Color"), "#ff0000");
    t.table().pickColor();  // cancelled
    EXPECT_EQ(t.table().currentColor(), "#ff0000");
    EXPECT_EQ(t.entryOf(kFan1).get("properties")->get("0")->textOr("Color"), "#ff0000");
    // The swatch of the row shows the colour.
    const QImage icon = t.table().tree()->topLevelItem(0)->icon(0).pixmap(64, 64).toImage();
    bool red = false;
    for (int y = 0; y < icon.height(); ++y)
        for (int x = 0; x < icon.width(); ++x) red |= icon.pixelColor(x, y) == QColor(255, 0, 0);
    EXPECT_TRUE(red);
}

TEST(InterpolationPlotScreen, RecolorPaintsOnlyPureBlackAndKeepsAlpha) {
    struct Case {
        QColor in, out;
    } cases[] = {
        {QColor(0, 0, 0, 255), QColor(255, 0, 0, 255)},
        {QColor(0, 0, 0, 100), QColor(255, 0, 0, 100)},
        {QColor(0, 0, 0, 0), QColor(255, 0, 0, 0)},
        {QColor(1, 0, 0, 255), QColor(1, 0, 0, 255)},
        {QColor(0, 0, 1, 255), QColor(0, 0, 1, 255)},
        {QColor(255, 255, 255, 255), QColor(255, 255, 255, 255)},
    };
    QImage image(static_cast<int>(std::size(cases)), 1, QImage::Format_ARGB32);
    for (int i = 0; i < image.width(); ++i) image.setPixelColor(i, 0, cases[i].in);
    const QImage out = interpolationPlotSettingsNotebook::recolorImage(image, "#ff0000");
    EXPECT_EQ(out.format(), QImage::Format_RGBA8888);
    for (int i = 0; i < out.width(); ++i) {
        const QColor got = out.pixelColor(i, 0);
        EXPECT_EQ(got.rgba(), cases[i].out.rgba()) << "pixel " << i;
    }
}

TEST(InterpolationPlotScreen, ApplyToAllCopiesThenEditsStayWithTheSelectedFan) {
    Window t;
    ASSERT_TRUE(t.w->treeFrame->select(kFan1));
    t.table().addRemoveButton();
    QPushButton* apply = nullptr;
    for (auto* b : t.screen().findChildren<QPushButton*>())
        if (b->text() == "Apply to all") apply = b;
    ASSERT_NE(apply, nullptr);
    apply->click();
    EXPECT_EQ(t.entryOf(kFan2), t.entryOf(kFan1));
    EXPECT_EQ(t.entryOf(kFamily), t.entryOf(kFan1));
    EXPECT_EQ(t.entryOf(kFamily).textOr("Interpolation Property"), "Blade Angle");
    // Entries are values: a later edit reaches only the selected fan.
    t.table().addRemoveButton();
    EXPECT_EQ(t.storedLines(kFan1).size(), 2u);
    EXPECT_EQ(t.storedLines(kFan2).size(), 1u);
    EXPECT_EQ(t.storedLines(kFamily).size(), 1u);
    // Other pages stay as they were.
    t.w->updatePlotValue(2);
    EXPECT_TRUE(t.storedLines(kFan2).empty());
    EXPECT_TRUE(t.listed().empty());
}

TEST(InterpolationPlotScreen, ALineThatCannotBeDrawnIsNamedInAnErrorBox) {
    Window t;
    ASSERT_TRUE(t.w->treeFrame->select(kFan1));
    t.w.dialogs->errors.clear();
    // A range that reads but gives no values is kept and named when drawn.
    t.table().rangeField->set("(20,80,-5)");
    t.table().addRemoveButton();
    const auto named = std::find_if(t.w.dialogs->errors.begin(), t.w.dialogs->errors.end(), [](const QString& e) {
        return e.startsWith("Error|Cannot draw the Blade Angle line with the range \"(20,80,-5)\"");
    });
    EXPECT_NE(named, t.w.dialogs->errors.end());
    EXPECT_EQ(t.entryOf(kFan1).get("properties")->get("0")->textOr("Range"), "(20,80,-5)");
}

TEST(InterpolationPlotScreen, NewLinesAreExactAndStoredOnesWithoutAMethodStayBand) {
    Window t;
    ASSERT_TRUE(t.w->treeFrame->select(kFan1));
    t.table().addRemoveButton();
    EXPECT_EQ(t.entryOf(kFan1).get("properties")->get("0")->textOr("Method"), "Exact");

    // A line stored before there was a choice of method draws and edits as "Band".
    Map old = defaultLineSetting("Blade Angle");
    old.erase("Method");
    findNode(t.w->fanData, kFan1)->get("Entries")->asList().at(static_cast<std::size_t>(t.w->plotIndex - 1))
        .asMap().at("properties").asMap().set("0", old);
    ASSERT_TRUE(t.w->treeFrame->select(kFan2));
    ASSERT_TRUE(t.w->treeFrame->select(kFan1));
    t.selectLine("0");
    EXPECT_EQ(t.table().methodField->get(), "Band");
    EXPECT_TRUE(t.table().precisionField->isEnabled());
    t.table().widthField->step(1);
    EXPECT_EQ(t.entryOf(kFan1).get("properties")->get("0")->textOr("Method"), "Band");
    Window::choose(t.table().methodField, "Exact");
    EXPECT_EQ(t.entryOf(kFan1).get("properties")->get("0")->textOr("Method"), "Exact");
    EXPECT_FALSE(t.table().precisionField->isEnabled());  // only the band search reads it
}

// "Site Air Density" on the Scaling page: a number greater than 0
// is stored as the page's "Density" and the map drawn there with the air in
// its title; other text gets a mark and one error box and the page keeps its
// density; emptying the field removes the key, so the entry is as before.
TEST(InterpolationPlotScreen, SiteAirDensityIsStoredWithThePageAndNamedInTheTitle) {
    Window t;
    ASSERT_TRUE(t.w->treeFrame->select(kFan1));
    auto& s = t.screen();
    const Value before = t.entryOf(kFan1);
    EXPECT_EQ(s.density->captionLabel()->text(), "Site Air Density [lb/ft3]");
    EXPECT_EQ(s.density->get(), "");
    auto* canvas = dynamic_cast<plotCanvas*>(t.w->plotCanvas);
    ASSERT_NE(canvas, nullptr);

    s.density->set(" 0.065 ");
    emit s.density->control()->returnPressed();
    EXPECT_EQ(t.entryOf(kFan1).get("axis")->textOr("Density"), "0.065");
    EXPECT_EQ(canvas->titleText(), "Air of 0.065 lb/ft3");
    // A typed title keeps the air.
    s.title->set("Fan 1");
    emit s.title->control()->returnPressed();
    EXPECT_EQ(canvas->titleText(), "Fan 1 (air of 0.065 lb/ft3)");

    t.w.dialogs->errors.clear();
    s.density->set("thin");
    emit s.density->control()->returnPressed();
    emit s.density->control()->returnPressed();
    EXPECT_EQ(t.w.dialogs->errors.size(), 1u);
    EXPECT_EQ(s.density->indexCheck->text(), kCheckBad);
    EXPECT_EQ(t.entryOf(kFan1).get("axis")->textOr("Density"), "0.065");
    // Other fields keep the last readable density.
    s.title->set("");
    emit s.title->control()->returnPressed();
    EXPECT_EQ(t.entryOf(kFan1).get("axis")->textOr("Density"), "0.065");

    // Another fan shows its own page; back again the field shows the stored density.
    ASSERT_TRUE(t.w->treeFrame->select(kFan2));
    EXPECT_EQ(s.density->get(), "");
    ASSERT_TRUE(t.w->treeFrame->select(kFan1));
    EXPECT_EQ(s.density->get(), "0.065");

    s.density->set("");
    emit s.density->control()->returnPressed();
    EXPECT_EQ(t.entryOf(kFan1).get("axis")->get("Density"), nullptr);
    EXPECT_EQ(canvas->titleText(), "");
    EXPECT_EQ(t.entryOf(kFan1), before);
}
