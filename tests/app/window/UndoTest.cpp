// SPDX-License-Identifier: GPL-3.0-or-later
// The undo history: every change to the project can be taken back and made
// again, the steps are named after their actions, the "*" of the title
// follows the saved state, and a step holds only the part it changed.

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoStack>
#include <gtest/gtest.h>

#include "ProjectHistory.h"
#include "frame/screenhost/SettingFrame.h"
#include "frame/tree/InterpolationTree.h"
#include "model/TreeEdits.h"
#include "screens/ScreenSupport.h"
#include "screens/InterpolationPlot.h"
#include "screens/NewFanSettings.h"
#include "screens/NewInterpolationSettings.h"

using namespace brovik;
using namespace brovik::test;

namespace {

const TagPath kFan = pathOf({"Processed Data", "Run", "F", "Fan1"});

struct Undo : ::testing::Test {
    TestWindow w;
    QTemporaryDir dir;
    void load() {
        w->fanData = makeProject({20.0, 25.0}, 3, {"Fan1", "Fan2"});
        addProcessedRun(w->fanData);
        w->treeFrame->fillTree();
        w->treeFrame->updateTreeStatus();  // the open states a removal writes first
        w->setModified(false);
    }
    QAction* undoAction() const { return w.window->findChild<QAction*>(QStringLiteral("undoAction")); }
    QAction* redoAction() const { return w.window->findChild<QAction*>(QStringLiteral("redoAction")); }
    // The entry's text as the menu shows it (without the mnemonic's "&").
    static std::string shown(QAction* action) { return action->text().remove(QLatin1Char('&')).toStdString(); }
    const Value& entries() const { return *findNode(w.window->fanData, kFan)->get("Entries"); }
    interpolationPlotSettingsNotebook& lineTable() {
        return *dynamic_cast<interpolationPlot*>(w->optionFrame->frame())->lineTable;
    }
};

TagPath pointPath(std::int64_t row) {
    TagPath p = pathOf({"Input Data", "F", "Fan1", "20.0"});
    p.insert(p.begin(), {row, std::string("data")});
    return p;
}

}  // namespace

// Each kind of removal: named, undone to the very tree before (and the saved
// state, so no "*"), redone to the tree after.
TEST_F(Undo, UndoAndRedoEveryRemoval) {
    const struct {
        TagPath path;
        const char* undoText;
    } cases[] = {
        {pathOf({"Input Data", "F"}), "Undo Remove Family"},
        {pathOf({"Input Data", "F", "Fan2"}), "Undo Remove Fan"},
        {pathOf({"Input Data", "F", "Fan1", "25.0"}), "Undo Remove Line"},
        {pointPath(1), "Undo Remove Point"},
        {pathOf({"Processed Data", "Run"}), "Undo Remove Run"},
        {kFan, "Undo Remove Fan"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.undoText);
        load();
        const Value before = w->fanData;
        w->treeFrame->remove(c.path);
        const Value after = w->fanData;
        ASSERT_NE(after, before);
        EXPECT_TRUE(w->isModified());
        EXPECT_TRUE(w->windowTitle().endsWith('*'));
        EXPECT_EQ(shown(undoAction()), c.undoText);

        undoAction()->trigger();
        EXPECT_EQ(w->fanData, before);
        EXPECT_FALSE(w->isModified());
        EXPECT_FALSE(w->windowTitle().endsWith('*'));
        EXPECT_EQ(shown(redoAction()), QString(c.undoText).replace("Undo", "Redo").toStdString());
        // The restored node is the one shown.
        EXPECT_EQ(w->getConfig(), c.path.size() == 6 ? TagPath(c.path.begin() + 2, c.path.end()) : c.path);

        redoAction()->trigger();
        EXPECT_EQ(w->fanData, after);
        EXPECT_TRUE(w->isModified());
    }
}

// Removed subtrees are held once by their step, moved, not copied; the
// history has a limit.
TEST_F(Undo, UndoHoldsTheRemovedSubtreeOnly) {
    load();
    const Value run = *findNode(w->fanData, pathOf({"Processed Data", "Run"}));
    w->treeFrame->remove(pathOf({"Processed Data", "Run"}));
    const auto* step = dynamic_cast<const TreeChangeCommand*>(w->undoStack()->command(0));
    ASSERT_NE(step, nullptr);
    ASSERT_EQ(step->swaps().size(), 1u);
    ASSERT_TRUE(step->swaps()[0].held());
    EXPECT_EQ(*step->swaps()[0].held(), run);
    EXPECT_GT(w->undoStack()->undoLimit(), 0);
    EXPECT_LE(w->undoStack()->undoLimit(), 1000);
    // Undone, the step holds nothing: the run is back in the tree.
    w->undoStack()->undo();
    EXPECT_FALSE(step->swaps()[0].held());
}

// Import and run, each undone and redone; a save in between moves the clean
// state, and undoing past it marks the project changed again.
TEST_F(Undo, UndoImportAndRunAndTheSavedState) {
    auto* importScreen = dynamic_cast<newFanSettings*>(w->optionFrame->frameStack().at("new fan"));
    w->replaceSettingScreen("new fan");
    openExample(w, *importScreen);
    importScreen->importButton()->control()->click();
    ASSERT_TRUE(w.dialogs->errors.empty()) << w.dialogs->errors.front().toStdString();
    EXPECT_EQ(shown(undoAction()), "Undo Import AX-24 Series");
    const Value imported = w->fanData;

    w->replaceSettingScreen("new interpolation");
    auto* runScreen = dynamic_cast<newInterpolationSettings*>(w->optionFrame->frame());
    runScreen->interpolateButton()->control()->click();
    ASSERT_TRUE(w.dialogs->errors.empty()) << w.dialogs->errors.front().toStdString();
    EXPECT_EQ(shown(undoAction()), "Undo Run Interpolation 1");
    const Value processed = w->fanData;

    w.dialogs->fileNames.push_back(dir.filePath("p.Brovik"));
    ASSERT_TRUE(w->saveFile());
    EXPECT_FALSE(w->isModified());

    w->undoStack()->undo();
    EXPECT_EQ(w->fanData.get("Processed Data")->asMap().size(), processed.get("Processed Data")->asMap().size() - 1);
    EXPECT_TRUE(w->isModified());
    w->undoStack()->undo();
    EXPECT_EQ(w->fanData.get("Input Data")->get("AX-24 Series"), nullptr);
    w->undoStack()->redo();
    EXPECT_EQ(w->fanData, imported);
    w->undoStack()->redo();
    EXPECT_FALSE(w->isModified());
    EXPECT_EQ(*w->fanData.get("Processed Data"), *processed.get("Processed Data"));
}

// Line settings (add, edit, remove, apply to all) and plot settings, each a
// named step that gives back the entries as they were.
TEST_F(Undo, UndoLineAndPlotSettings) {
    load();
    ASSERT_TRUE(w->treeFrame->select(kFan));
    const Value start = entries();

    lineTable().rangeField->set("(20,25,5)");
    lineTable().addRemoveButton();
    EXPECT_EQ(shown(undoAction()), "Undo Add Line");
    const Value added = entries();
    lineTable().widthField->step(2);
    EXPECT_EQ(shown(undoAction()), "Undo Edit Line");
    lineTable().removeLine();
    EXPECT_EQ(shown(undoAction()), "Undo Remove Line");
    EXPECT_TRUE(entries().asList()[0].get("properties")->asMap().empty());
    auto* map = dynamic_cast<interpolationPlot*>(w->optionFrame->frame());
    map->title->set("Fan One");
    map->changeData("Title");
    EXPECT_EQ(shown(undoAction()), "Undo Edit Plot Settings");

    w->undoStack()->undo();  // title
    w->undoStack()->undo();  // removal
    EXPECT_EQ(lineTable().lines().size(), 1u);  // the screen shows the restored line
    w->undoStack()->undo();  // width
    EXPECT_EQ(entries(), added);
    w->undoStack()->undo();  // the added line
    EXPECT_EQ(entries(), start);
    EXPECT_FALSE(w->isModified());

    // Apply to all on the family: one step for the family and its fans.
    w->undoStack()->redo();
    const Value familyBefore = *findNode(w->fanData, parentPath(kFan));
    w->applyEntryToFanFamily();
    EXPECT_EQ(shown(undoAction()), "Undo Apply to All");
    EXPECT_EQ(*pageEntry(w->fanData, parentPath(kFan), 1), added.asList()[0]);
    w->undoStack()->undo();
    EXPECT_EQ(*findNode(w->fanData, parentPath(kFan)), familyBefore);
}

// The keys: Ctrl+Z undoes, Ctrl+Shift+Z and Ctrl+Y redo; the Edit menu
// carries both entries.
TEST_F(Undo, UndoAndRedoKeys) {
    load();
    const Value before = w->fanData;
    w->treeFrame->remove(pathOf({"Input Data", "F", "Fan2"}));
    const Value after = w->fanData;
    w->show();
    QApplication::setActiveWindow(w.window.get());
    const auto press = [&](const char* keys) {
        const QKeySequence sequence(QString::fromLatin1(keys));
        QTest::keyClick(w.window.get(), static_cast<Qt::Key>(sequence[0].key()), sequence[0].keyboardModifiers());
    };
    press("Ctrl+Z");
    EXPECT_EQ(w->fanData, before);
    press("Ctrl+Shift+Z");
    EXPECT_EQ(w->fanData, after);
    press("Ctrl+Z");
    press("Ctrl+Y");
    EXPECT_EQ(w->fanData, after);
    ASSERT_NE(w->editMenu(), nullptr);
    EXPECT_TRUE(w->editMenu()->actions().contains(undoAction()));
    EXPECT_TRUE(w->editMenu()->actions().contains(redoAction()));
    // Open and New start a fresh history.
    w.dialogs->answers.push_back(Answer::No);
    w->newFile();
    EXPECT_FALSE(w->undoStack()->canUndo());
    w->hide();
}
