// SPDX-License-Identifier: GPL-3.0-or-later
#include <QAbstractSpinBox>
#include <QApplication>
#include <QClipboard>
#include <QGridLayout>
#include <QHeaderView>
#include <QListWidget>
#include <QMenu>
#include <QScrollArea>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "Look.h"
#include "widgets/Kit.h"

using namespace brovik;

namespace {

// Drives the form widgets with real clicks and key presses, then reads back their values, check
// marks and command counts. Each test builds its widgets on a fresh screen at scale 1. Where input
// is sent by position, widgets are created first and the screen is shown afterwards, because Qt
// shows existing children along with their parent and clicks need finished geometry. Widgets made
// with new are deleted by the screen; those on the stack go before it, since the fixture outlives
// the test body.
struct Kit : ::testing::Test {
    Look host = Look::forScale(1.0);
    QWidget screen;
    const QColor red{"#ff1654"};
    const QColor green{"#70c1b3"};

    void showScreen() {
        screen.resize(800, 600);
        screen.show();
        // Lets the pending show and layout events run, so that item rectangles are final before a
        // click uses them.
        QApplication::processEvents();
    }
    // visualItemRect is in viewport coordinates, so the click must go to the viewport and not to
    // the list itself.
    static void clickItem(QListWidget* list, int row) {
        const QRect rect = list->visualItemRect(list->item(row));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    }
};

}  // namespace

TEST_F(Kit, FieldRowLayoutAndEmptyRedMark) {
    kit::entry e(&screen, host, "Dataset Name");
    auto* grid = qobject_cast<QGridLayout*>(e.layout());
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->columnMinimumWidth(0), 270);
    EXPECT_EQ(grid->columnMinimumWidth(1), 135);
    EXPECT_EQ(grid->columnMinimumWidth(3), 45);
    EXPECT_EQ(grid->columnStretch(1), 1);
    // A new row shows no mark, yet its colour is already red. Text and colour are therefore
    // checked separately.
    EXPECT_TRUE(e.indexCheck->text().isEmpty());
    EXPECT_EQ(textColorOf(e.indexCheck), red);
    setCheck(e.indexCheck, true, host);
    EXPECT_EQ(e.indexCheck->text(), QString::fromUtf8("✓"));
    EXPECT_EQ(textColorOf(e.indexCheck), green);
    setCheck(e.indexCheck, false, host);
    EXPECT_EQ(e.indexCheck->text(), QString::fromUtf8("✘"));
    EXPECT_EQ(textColorOf(e.indexCheck), red);
}

TEST_F(Kit, ListSelectedByProgramKeepsMarkAndBoxThenHandDeselectionShowsCross) {
    auto* list = new kit::listbox(&screen, host, "Fans");
    for (const char* name : {"Fan1", "Fan2", "Fan3"}) list->insert(-1, name);
    showScreen();
    // Without arguments this selects every row. A selection made by the program changes neither
    // the mark nor the select-all box.
    list->selection_set();
    EXPECT_EQ(list->get(), (QStringList{"Fan1", "Fan2", "Fan3"}));
    EXPECT_TRUE(list->indexCheck->text().isEmpty());
    EXPECT_FALSE(list->selectAllBox()->isChecked());

    // A click toggles its row, so one click on each selected row leaves nothing selected, and the
    // mark becomes a cross.
    for (int row = 0; row < 3; ++row) clickItem(list->control(), row);
    EXPECT_TRUE(list->get().isEmpty());
    EXPECT_EQ(list->indexCheck->text(), QString::fromUtf8("✘"));
    EXPECT_EQ(textColorOf(list->indexCheck), red);
    clickItem(list->control(), 2);
    clickItem(list->control(), 0);
    // Row 2 was clicked before row 0, but the selection is reported in row order.
    EXPECT_EQ(list->curselection(), (std::vector<int>{0, 2}));
    EXPECT_EQ(list->get(), (QStringList{"Fan1", "Fan3"}));
    EXPECT_EQ(list->indexCheck->text(), QString::fromUtf8("✓"));
    EXPECT_EQ(textColorOf(list->indexCheck), green);
}

TEST_F(Kit, SelectAllBoxCheckedThenUncheckedLeavesNothingAndACross) {
    auto* list = new kit::listbox(&screen, host, "Fans");
    for (const char* name : {"Fan1", "Fan2"}) list->insert(-1, name);
    showScreen();
    list->selectAllBox()->click();
    EXPECT_EQ(list->curselection(), (std::vector<int>{0, 1}));
    EXPECT_EQ(list->indexCheck->text(), QString::fromUtf8("✓"));
    // The second click clears the rows chosen by the first, and an empty selection made by hand
    // shows the cross.
    list->selectAllBox()->click();
    EXPECT_TRUE(list->curselection().empty());
    EXPECT_EQ(list->indexCheck->text(), QString::fromUtf8("✘"));
}

TEST_F(Kit, ListInsertAndErase) {
    kit::listbox list(&screen, host, "Columns");
    for (const char* name : {"a", "c", "d"}) list.insert(-1, name);
    // Position -1 appends, any other inserts before that row: a, c, d becomes a, b, c, d. The
    // erase below includes both ends, so it drops c and d and leaves two rows.
    list.insert(1, "b");
    list.erase(2, 3);
    list.selection_set(0, 0);
    EXPECT_EQ(list.size(), 2);
    EXPECT_EQ(list.get(), QStringList{"a"});
    EXPECT_EQ(list.control()->focusPolicy(), Qt::NoFocus);
}

TEST_F(Kit, ChoiceBoxKeepsTypedTextAndSetValuesLeavesTheShownText) {
    int chosen = 0;
    auto* box = new kit::menu(&screen, host, "Units", {"Imperial", "Metric"}, [&] { ++chosen; });
    showScreen();
    // The first choice is shown from the start.
    EXPECT_EQ(box->get(), "Imperial");
    box->control()->lineEdit()->clear();
    QTest::keyClicks(box->control()->lineEdit(), "SI units");
    EXPECT_EQ(box->get(), "SI units");
    EXPECT_EQ(chosen, 0);  // typing calls nothing
    box->control()->lineEdit()->clear();
    QTest::keyClicks(box->control()->lineEdit(), "Metric");
    QTest::keyClick(box->control()->lineEdit(), Qt::Key_Return);
    // Pressing Return does not call the command either, even though the typed text equals one of
    // the choices.
    EXPECT_EQ(chosen, 0);
    EXPECT_EQ(box->get(), "Metric");
    box->control()->lineEdit()->clear();
    QTest::keyClicks(box->control()->lineEdit(), "SI units");
    // New choices replace the list but not the text, even when that text is not among them.
    box->setValues({"A", "B", "C"});
    EXPECT_EQ(box->get(), "SI units");
    EXPECT_EQ(box->values(), (QStringList{"A", "B", "C"}));
    box->set("anything");
    EXPECT_EQ(box->get(), "anything");
    // Emitted by hand in place of a user's pick from the list. It is the one step here that calls
    // the command, so the count goes from 0 to 1.
    emit box->control()->activated(1);
    EXPECT_EQ(chosen, 1);
    box->changeSize(65);
    EXPECT_EQ(box->control()->font().pointSize(), host.smallFont.pointSize());
    // The drop-down list becomes at least 65 pixels wider than the box, while the box keeps its
    // small font.
    EXPECT_GE(box->control()->view()->minimumWidth(), box->control()->width() + 65);
}

TEST_F(Kit, SpinBoxWrapsAtBothEndsAndCallsTheCommand) {
    QStringList values;
    // The choices are "0" to "98", so both wraps below happen between these two.
    for (int i = 0; i <= 98; ++i) values << QString::number(i);
    int steps = 0;
    auto* spin = new kit::spinbox(&screen, host, "Tolerance", values, [&] { ++steps; });
    showScreen();
    EXPECT_EQ(spin->get(), "0");
    spin->set("98");
    QTest::keyClick(spin->control(), Qt::Key_Up);
    EXPECT_EQ(spin->get(), "0");
    QTest::keyClick(spin->control(), Qt::Key_Down);
    EXPECT_EQ(spin->get(), "98");
    // Only the two key presses count; setting the value from code does not call the command.
    EXPECT_EQ(steps, 2);
    // The user cannot type.
    QTest::keyClicks(spin->control(), "5");
    EXPECT_EQ(spin->get(), "98");
    // set takes a value that is not in the list and shows it as "7.5".
    spin->set(7.5);
    EXPECT_EQ(spin->get(), "7.5");
}

TEST_F(Kit, SharedCheckButtonsShowOneValue) {
    SharedFlag flag;
    int calls = 0;
    auto* a = new kit::checkbutton(&screen, host, "Show Plot", [&] { ++calls; }, &flag);
    auto* b = new kit::checkbutton(&screen, host, "Show Plot", {}, &flag);
    // No shared flag is passed, so this button keeps a value of its own and must stay off
    // throughout.
    kit::checkbutton own(&screen, host, "Own");
    EXPECT_FALSE(own.get());
    showScreen();
    a->control()->click();
    EXPECT_TRUE(a->get());
    EXPECT_TRUE(b->get());
    EXPECT_TRUE(b->control()->isChecked());
    // The click changes both buttons but runs only the command of the one clicked.
    EXPECT_EQ(calls, 1);
    // The link works in both directions: a change through the second button clears the first.
    b->set(false);
    EXPECT_FALSE(a->control()->isChecked());
    EXPECT_FALSE(own.get());
}

TEST_F(Kit, EntryReturnCallsTheCommandAndTheMenuCopiesAndPastes) {
    int returns = 0;
    auto* e = new kit::entry(&screen, host, "Plot Title", [&] { ++returns; });
    showScreen();
    e->set("Fan 12");
    QTest::keyClick(e->control(), Qt::Key_Return);
    EXPECT_EQ(returns, 1);
    EXPECT_EQ(e->get(), "Fan 12");

    std::unique_ptr<QMenu> m(e->contextMenu());
    ASSERT_EQ(m->actions().size(), 2);
    EXPECT_EQ(m->actions()[0]->text(), "Copy");
    EXPECT_EQ(m->actions()[1]->text(), "Paste");
    // Starts at index 4 and takes two characters, which in "Fan 12" is "12".
    e->control()->setSelection(4, 2);
    m->actions()[0]->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), "12");
    // Moving the cursor also drops the selection, so the paste inserts at the front instead of
    // replacing "12".
    e->control()->setCursorPosition(0);
    m->actions()[1]->trigger();
    EXPECT_EQ(e->get(), "12Fan 12");

    kit::entry silent(&screen, host, "No command");
    QTest::keyClick(silent.control(), Qt::Key_Return);  // nothing happens
}

TEST_F(Kit, ButtonHasAnEmptyCaptionAndCallsItsCommand) {
    int presses = 0;
    kit::button b(&screen, host, "Import Data", [&] { ++presses; });
    // The name given to the button does not go into its caption label.
    EXPECT_TRUE(b.captionLabel()->text().isEmpty());
    b.control()->click();
    EXPECT_EQ(presses, 1);
}

TEST_F(Kit, ImportedValuesTableWithClassifier) {
    kit::importValues table(&screen, host);
    // The classifier is split at the underscore: "Blade Angle" heads an extra last column and
    // "25.0" fills it in every row. With the row number column in front, two names make four
    // columns.
    table.newTable({"Volume Flow", "Static Pressure"}, "25.0_Blade Angle");
    QTreeWidget* t = table.table();
    ASSERT_EQ(t->columnCount(), 4);
    EXPECT_EQ(t->headerItem()->text(0), "");
    EXPECT_EQ(t->headerItem()->text(3), "Blade Angle");
    EXPECT_EQ(t->columnWidth(0), 45);
    // The standard widths, or more where a heading needs it to show whole.
    for (const auto& [column, standard] : {std::pair{1, 75}, std::pair{2, 75}, std::pair{3, 95}}) {
        EXPECT_GE(t->columnWidth(column), standard) << column;
        EXPECT_GE(t->columnWidth(column), t->header()->sectionSizeHint(column)) << column;
    }

    NumArray data({2, 2}, std::vector<double>{1000.0, 0.25, 1200.5, 0.1});
    // One tag per row: row 0 gets "p0" and row 1 gets "p1". select later finds rows by these tags.
    table.add(data, {"p0", "p1"}, "25.0_Blade Angle");
    ASSERT_EQ(t->topLevelItemCount(), 2);
    EXPECT_EQ(t->topLevelItem(0)->text(0), "0");
    EXPECT_EQ(t->topLevelItem(0)->text(1), "1000.0");
    EXPECT_EQ(t->topLevelItem(1)->text(1), "1200.5");
    for (int r = 0; r < 2; ++r) EXPECT_EQ(t->topLevelItem(r)->text(3), "25.0");

    // A second add appends rows 2 and 3 and keeps the first two. Rows 0 and 2 now share the tag
    // "p0", so selecting it must mark both.
    table.add(data, {"p0", "p2"}, "25.0_Blade Angle");
    table.select("p0");
    EXPECT_TRUE(t->topLevelItem(0)->isSelected());
    EXPECT_TRUE(t->topLevelItem(2)->isSelected());
    EXPECT_FALSE(t->topLevelItem(1)->isSelected());
    // A new table drops the old rows. An empty classifier adds no column, which leaves the row
    // number and one name.
    table.newTable({"Volume Flow"}, "");
    EXPECT_EQ(t->topLevelItemCount(), 0);
    EXPECT_EQ(t->columnCount(), 2);
}

TEST_F(Kit, ScrollBarShowsOnlyWhenTheContentDoesNotFit) {
    ScrolledWindow scrolled(&screen, host.color("bglight"));
    auto* content = new QWidget(scrolled.scrollwindow);
    // The content needs 400 pixels in height, so it fits a screen of 700 but not one of 200.
    content->setMinimumSize(300, 400);
    auto* layout = new QVBoxLayout(scrolled.scrollwindow);
    layout->addWidget(content);
    screen.resize(500, 700);
    screen.show();
    QApplication::processEvents();
    EXPECT_FALSE(scrolled.scrollbar()->isVisible());
    screen.resize(500, 200);
    QApplication::processEvents();
    EXPECT_TRUE(scrolled.scrollbar()->isVisible());
    // Growing again checks that the bar also goes away, not only that it appears.
    screen.resize(500, 700);
    QApplication::processEvents();
    EXPECT_FALSE(scrolled.scrollbar()->isVisible());

    AutoScrollbar bar(&screen);
    // The arguments are the visible part as fractions. From 0.0 to 1.0 everything is in view and
    // the bar hides; from 0.2 to 0.7 only half is, so it shows.
    bar.set(0.0, 1.0);
    EXPECT_TRUE(bar.isHidden());
    bar.set(0.2, 0.7);
    EXPECT_FALSE(bar.isHidden());
}
