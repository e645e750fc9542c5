// SPDX-License-Identifier: GPL-3.0-or-later
#include <QMenu>
#include <QTreeView>
#include <gtest/gtest.h>

#include "frame/screenhost/SettingFrame.h"
#include "frame/tree/InterpolationTree.h"
#include "frame/tree/ProjectTreeModel.h"
#include "model/Records.h"
#include "support/TestWindow.h"

using namespace brovik;
using namespace brovik::test;

namespace {

// Texts of every item in depth-first order, indented by depth.
void collect(const ProjectTreeModel& model, const QModelIndex& parent, int depth, QStringList& out) {
    // Each row is written before its children, so the list reads like the fully opened tree. Depth
    // 2 puts four spaces before "Fan1", and tests that look for one item must include that indent.
    for (int r = 0; r < model.rowCount(parent); ++r) {
        const QModelIndex index = model.index(r, 0, parent);
        out << QString(depth * 2, ' ') + model.textOf(index);
        collect(model, index, depth + 1, out);
    }
}

// The invalid index stands for the model's hidden root, so the two branches come out at depth 0.
QStringList allItems(MainWindow& w) {
    QStringList out;
    collect(*w.treeFrame->model(), {}, 0, out);
    return out;
}

// Each test gets a new window with the real setting screens, since the default screen maker is
// used.
struct TreeFixture : ::testing::Test {
    TestWindow w;
    // Replacing fanData does not touch the view; the refill makes the items follow the new tree.
    void load(Value tree) {
        w->fanData = std::move(tree);
        w->treeFrame->fillTree();
    }
    const TagPath line20 = pathOf({"Input Data", "F", "Fan1", "20.0"});
    // Paths are stored leaf first, so the row number and "data" go in front of the line's path.
    // point(2, line20) is 2, "data", "20.0", "Fan1", "F", "Input Data".
    TagPath point(std::int64_t row, const TagPath& line) {
        TagPath p{row, std::string("data")};
        p.insert(p.end(), line.begin(), line.end());
        return p;
    }
};

}  // namespace

TEST_F(TreeFixture, ItemsFollowTheTreeWithPointsUnderLines) {
    load(makeProject({20.0, 25.0}, 3));
    // Setting keys such as "Units" and "Diameter" lie in the same maps as the fans and lines, and
    // must not turn up as items.
    const QStringList expected = {"Input Data",   "  F",           "    Fan1",        "      20.0",
                                  "        Point 0", "        Point 1", "        Point 2", "      25.0",
                                  "        Point 0", "        Point 1", "        Point 2", "Processed Data"};
    EXPECT_EQ(allItems(*w), expected);
    EXPECT_EQ(w->treeFrame->model()->headerData(0, Qt::Horizontal).toString(), "Geometries");
    // A point's path starts with its row number.
    EXPECT_EQ(w->treeFrame->model()->pathOf(w->treeFrame->model()->indexOf(point(2, line20))), point(2, line20));
}

TEST_F(TreeFixture, ProcessedFansShowNoPoints) {
    Value tree = makeProject({20.0}, 2);
    addProcessedRun(tree);
    load(std::move(tree));
    const QStringList items = allItems(*w);
    const int at = static_cast<int>(items.indexOf("Processed Data"));
    // The input branch does list points, so the comparison starts at "Processed Data". The exact
    // match shows that nothing is listed below the processed fan.
    EXPECT_EQ(items.mid(at), (QStringList{"Processed Data", "  Run", "    F", "      Fan1"}));
}

TEST_F(TreeFixture, RemovingAPointRenumbersTheRest) {
    Value tree = makeProject({20.0}, 3);
    // Read before the tree is moved into the window. makeLine puts 220 here; once row 1 is gone,
    // the same 220 must be found in row 1, where 120 was.
    const double thirdRowFlow = findNode(tree, line20)->get("data")->asArray()(2, 0);
    load(std::move(tree));
    w->treeFrame->remove(point(1, line20));

    const NumArray& data = findNode(w->fanData, line20)->get("data")->asArray();
    ASSERT_EQ(data.dim(0), 2u);
    EXPECT_EQ(data(1, 0), thirdRowFlow);
    const QStringList items = allItems(*w);
    EXPECT_EQ(items.filter("Point").size(), 2);
    // contains compares whole strings, indent included, while filter above matches any part of a
    // string.
    EXPECT_TRUE(items.contains("        Point 1"));
    EXPECT_FALSE(items.contains("        Point 2"));
    // The refill leaves nothing selected.
    EXPECT_TRUE(w->treeFrame->getSelected().path.empty());
    EXPECT_FALSE(w->treeFrame->getSelectedType());
}

TEST_F(TreeFixture, EmptiedLineStaysWithoutPoints) {
    load(makeProject({20.0}, 1));
    w->treeFrame->remove(point(0, line20));
    // Removing the last point leaves an array of zero rows, and the line's record stays in the
    // tree.
    EXPECT_EQ(findNode(w->fanData, line20)->get("data")->asArray().dim(0), 0u);
    EXPECT_TRUE(allItems(*w).contains("      20.0"));
    EXPECT_TRUE(allItems(*w).filter("Point").isEmpty());
}

TEST_F(TreeFixture, OpenStatesSurviveARemovalButNotAPlainRefill) {
    load(makeProject({20.0, 25.0}, 2, {"Fan1", "Fan2"}));
    const TagPath fan1 = pathOf({"Input Data", "F", "Fan1"});
    const TagPath fan2 = pathOf({"Input Data", "F", "Fan2"});
    w->treeFrame->setOpen(pathOf({"Input Data"}), true);
    w->treeFrame->setOpen(fan1, true);
    // Open states reach the tree only through a removal.
    EXPECT_EQ(findNode(w->fanData, fan1)->get("e")->asInt(), 0);
    // The removed line belongs to Fan2, so Fan1 is only a bystander. The removal stores the open
    // states in the records and then refills, which is how Fan1 comes back open.
    w->treeFrame->remove(pathOf({"Input Data", "F", "Fan2", "25.0"}));
    EXPECT_TRUE(w->treeFrame->isOpen(fan1));
    EXPECT_EQ(findNode(w->fanData, fan1)->get("e")->asInt(), 1);
    // The state must be stored as an integer, the same kind as the 0 that makeFan writes.
    EXPECT_EQ(findNode(w->fanData, fan1)->get("e")->kind(), Kind::Int);

    // Opened after the last removal: closed again after a refill.
    w->treeFrame->setOpen(fan2, true);
    // A refill takes the open states from the records. Fan2 still has 0 there because nothing
    // stored its opening, while Fan1 has the 1 written by the removal.
    w->treeFrame->fillTree();
    EXPECT_FALSE(w->treeFrame->isOpen(fan2));
    EXPECT_TRUE(w->treeFrame->isOpen(fan1));
}

TEST_F(TreeFixture, NodeUnderAClosedBranchKeepsItsOpenState) {
    Value tree = makeProject({20.0}, 2);
    // Set before loading, so the fan is open while the branch above it stays closed.
    findNode(tree, pathOf({"Input Data", "F", "Fan1"}))->asMap().set("e", 1);
    load(std::move(tree));
    EXPECT_FALSE(w->treeFrame->isOpen(pathOf({"Input Data"})));
    EXPECT_TRUE(w->treeFrame->isOpen(pathOf({"Input Data", "F", "Fan1"})));
    // Writes the states of the items back to the records. An item hidden under a closed branch
    // must keep its own state here, or the fan's 1 would be lost.
    w->treeFrame->updateTreeStatus();
    EXPECT_EQ(findNode(w->fanData, pathOf({"Input Data", "F", "Fan1"}))->get("e")->asInt(), 1);
    EXPECT_EQ(findNode(w->fanData, pathOf({"Input Data"}))->get("e")->asInt(), 0);
}

TEST_F(TreeFixture, SelectionAndParent) {
    load(makeProject({20.0}, 2));
    EXPECT_TRUE(w->treeFrame->select(point(1, line20)));
    EXPECT_EQ(w->treeFrame->getSelected().text, "Point 1");
    EXPECT_EQ(w->treeFrame->getSelectedType(), "Point");
    // The parent of a point is its line, although the point's path is two steps longer: the "data"
    // step has no item of its own.
    EXPECT_EQ(w->treeFrame->parent().text, "20.0");
    EXPECT_EQ(w->treeFrame->parent().path, line20);

    ASSERT_TRUE(w->treeFrame->select(pathOf({"Input Data"})));
    // A branch root has no parent item, and the answer is an empty path and text.
    EXPECT_TRUE(w->treeFrame->parent().path.empty());
    EXPECT_TRUE(w->treeFrame->parent().text.isEmpty());

    w->treeFrame->fillTree();
    EXPECT_TRUE(w->treeFrame->getSelected().path.empty());
    EXPECT_TRUE(w->treeFrame->getSelected().text.isEmpty());
}

TEST_F(TreeFixture, RefillRunsNoUpdateWindow) {
    load(makeProject({20.0}, 2));
    ASSERT_TRUE(w->treeFrame->select(line20));
    EXPECT_EQ(w->optionFrame->activeFrame(), "input plot");
    int redraws = 0;
    // Connected after the selection, so that only signals from the refill are counted.
    QObject::connect(w.window.get(), &MainWindow::plotUpdated, [&] { ++redraws; });
    w->treeFrame->fillTree();
    EXPECT_EQ(redraws, 0);
    EXPECT_EQ(w->optionFrame->activeFrame(), "input plot");
}

TEST_F(TreeFixture, RemovalClearsThePlotAndKeepsTheScreen) {
    load(makeProject({20.0, 25.0}, 2));
    ASSERT_TRUE(w->treeFrame->select(line20));
    std::vector<TagPath> drawn;
    // Also connected after the selection. The type is checked inside the handler because only the
    // path is kept for later.
    QObject::connect(w.window.get(), &MainWindow::plotUpdated,
                     [&](const TagPath& config, const std::optional<std::string>& type) {
                         drawn.push_back(config);
                         EXPECT_FALSE(type);
                     });
    w->treeFrame->remove(line20);
    // One removal gives exactly one redraw, and its empty path together with the missing type is
    // what clears the plot.
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_TRUE(drawn[0].empty());
    EXPECT_EQ(w->optionFrame->activeFrame(), "input plot");
    // findNode gives null for a path that no longer exists; the sibling line below must still be
    // found.
    EXPECT_EQ(findNode(w->fanData, line20), nullptr);
    EXPECT_NE(findNode(w->fanData, pathOf({"Input Data", "F", "Fan1", "25.0"})), nullptr);
}

TEST_F(TreeFixture, BranchRootsAreNeverRemoved) {
    load(makeProject({20.0}, 2));
    w->treeFrame->remove(pathOf({"Input Data"}));
    EXPECT_NE(findNode(w->fanData, pathOf({"Input Data", "F"})), nullptr);
}

TEST_F(TreeFixture, ContextMenusByBranchAndDepth) {
    Value tree = makeProject({20.0}, 2);
    addProcessedRun(tree);
    load(std::move(tree));
    struct Case {
        TagPath path;
        const char* menu;
        QStringList entries;
    };
    // A line and its points share one menu. The run and its fan both get "rMenu", but only the run
    // has "Select Fan", so the entries have to be compared as well as the name.
    const std::vector<Case> cases = {
        {pathOf({"Input Data"}), "rGeometryMenu", {"Add New File"}},
        {pathOf({"Input Data", "F"}), "rInputMenu", {"Export Data", "Remove Data"}},
        {pathOf({"Input Data", "F", "Fan1"}), "rInputMenu", {"Export Data", "Remove Data"}},
        {line20, "rPointMenu", {"Remove Point"}},
        {point(0, line20), "rPointMenu", {"Remove Point"}},
        {pathOf({"Processed Data"}), "rInterpolMenu", {"Process Data"}},
        {pathOf({"Processed Data", "Run"}), "rMenu", {"Export Data", "Select Fan", "Remove Data"}},
        {pathOf({"Processed Data", "Run", "F", "Fan1"}), "rMenu", {"Export Data", "Remove Data"}},
    };
    for (const Case& c : cases) {
        // The caller owns a menu made this way, so each one is deleted at the end of its round.
        std::unique_ptr<QMenu> menu(w->treeFrame->contextMenuFor(c.path));
        ASSERT_TRUE(menu);
        EXPECT_EQ(menu->objectName(), c.menu);
        EXPECT_FALSE(menu->isTearOffEnabled());
        QStringList texts;
        for (QAction* a : menu->actions()) texts << a->text();
        EXPECT_EQ(texts, c.entries) << c.menu;
    }
}

TEST_F(TreeFixture, RightClickOnALineSelectsItAndRemovePointRemovesTheLine) {
    load(makeProject({20.0, 25.0}, 2));
    // Every ancestor has to be open, because visualRect gives an invalid rectangle for an item
    // under a closed branch.
    w->treeFrame->setOpen(pathOf({"Input Data"}), true);
    w->treeFrame->setOpen(pathOf({"Input Data", "F"}), true);
    w->treeFrame->setOpen(pathOf({"Input Data", "F", "Fan1"}), true);
    w->resize(1400, 900);
    w->show();
    QTreeView* view = w->treeFrame->view();
    const QRect rect = view->visualRect(w->treeFrame->model()->indexOf(line20));
    ASSERT_TRUE(rect.isValid());
    // The same spot is passed twice, in viewport coordinates to find the item and in global ones
    // for the menu.
    w->treeFrame->rightClickAt(rect.center(), view->viewport()->mapToGlobal(rect.center()));

    EXPECT_EQ(w->treeFrame->getSelected().path, line20);
    EXPECT_EQ(w->treeFrame->lastRightClicked(), line20);
    EXPECT_EQ(w->optionFrame->activeFrame(), "input plot");
    QMenu* menu = w->treeFrame->lastMenu();
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text(), "Remove Point");
    // The entry acts on the path that was right-clicked, here the whole line.
    menu->actions()[0]->trigger();
    EXPECT_EQ(findNode(w->fanData, line20), nullptr);

    // A right-click below the last item selects nothing and opens no menu.
    const QPoint empty(5, view->viewport()->height() - 2);
    ASSERT_FALSE(view->indexAt(empty).isValid());
    w->treeFrame->rightClickAt(empty, view->viewport()->mapToGlobal(empty));
    EXPECT_TRUE(w->treeFrame->getSelected().path.empty());
}

TEST_F(TreeFixture, MenuEntriesReachTheScreens) {
    load(makeProject({20.0}, 2));
    std::unique_ptr<QMenu> geometry(w->treeFrame->contextMenuFor(pathOf({"Input Data"})));
    // Triggering the action runs the same path as a user's choice, from the menu entry to the
    // screen host.
    geometry->actions()[0]->trigger();
    EXPECT_EQ(w->optionFrame->activeFrame(), "new fan");
    std::unique_ptr<QMenu> processed(w->treeFrame->contextMenuFor(pathOf({"Processed Data"})));
    processed->actions()[0]->trigger();
    EXPECT_EQ(w->optionFrame->activeFrame(), "new interpolation");
}

TEST_F(TreeFixture, ItemsReadTheTreeByKeyNotByStalePointers) {
    load(makeProject({20.0, 25.0}, 3));
    // The tree changes and the view is not refilled yet: painting and opening
    // the old items reads no freed record (items hold keys only).
    w->fanData = newProjectRoot();
    ProjectTreeModel* model = w->treeFrame->model();
    // The model still has the old item, so indexOf finds it, but recordOf looks its keys up in the
    // new tree and gets null.
    EXPECT_EQ(model->recordOf(model->indexOf(pathOf({"Input Data", "F"}))), nullptr);
    w->show();
    // Opening everything and repainting at once makes the view ask for the old items while their
    // records are gone.
    w->treeFrame->view()->expandAll();
    w->treeFrame->view()->viewport()->repaint();
    w->treeFrame->fillTree();
    // Row 0 is "Input Data", which has no families in a new project.
    EXPECT_EQ(model->rowCount(model->index(0, 0)), 0);
}
