// SPDX-License-Identifier: GPL-3.0-or-later
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <thread>

#include "project/ProjectFile.h"
#include "files/ProjectLock.h"
#include "frame/tree/InterpolationTree.h"
#include "frame/tree/ProjectTreeModel.h"
#include "model/Records.h"
#include "support/CountingScreen.h"
#include "support/TestWindow.h"

using namespace brovik;
using namespace brovik::test;

namespace {

// Every test starts with its own temporary folder, window and project value, so files written by
// one test never reach another. dir is declared before w, so the window is destroyed first and the
// folder is removed after it. File dialogs and questions are answered from lists in w.dialogs,
// which a test fills before the call that asks.
struct ProjectMenu : ::testing::Test {
    QTemporaryDir dir;
    TestWindow w{countingScreens};
    Value project = makeProject({20.0}, 2);

    QString file(const QString& name) const { return dir.filePath(name); }
    // The project as an edit of the user's: unsaved changes.
    void loadProjectIntoWindow() {
        // The data goes in directly rather than through openFile, so fileName stays empty and the
        // first save has to ask for a name.
        w->fanData = project;
        w->treeFrame->fillTree();
        w->markModified();
    }
    static QString titled(const QString& path) { return QStringLiteral("Brovik      ") + path; }
    // Writes to disk behind the window's back: the window neither adopts the path nor learns of
    // the change. Tests use it to prepare files and also to play another program that saves the
    // same file. The returned path can go straight into openFile.
    QString writeFile(const QString& name, const Value& tree) {
        saveProject(tree, file(name).toStdString());
        return file(name);
    }
};

}  // namespace

TEST_F(ProjectMenu, SaveAsNamesGetTheExtensionOnlyWhenItIsMissing) {
    loadProjectIntoWindow();
    struct Case {
        const char* typed;
        const char* written;
    };
    // The check for the extension respects case and is also satisfied in the middle of a name.
    // "pump" lacks it and gets it, "pump.Brovik.old" already contains it and stays as typed, and
    // "pump.brovik" in lower case does not count and gets a second one.
    for (const Case& c : {Case{"pump", "pump.Brovik"}, Case{"pump.Brovik.old", "pump.Brovik.old"},
                          Case{"pump.brovik", "pump.brovik.Brovik"}}) {
        w.dialogs->fileNames.push_back(file(c.typed));
        ASSERT_TRUE(w->saveFileAs()) << c.typed;
        const QString written = file(c.written);
        EXPECT_TRUE(QFileInfo::exists(written)) << c.written;
        EXPECT_EQ(loadProject(written.toStdString()), project);
        EXPECT_EQ(w->fileName, written);
        // saveFolder holds the full path of the saved file, not just its folder, and the next
        // dialog starts from it.
        EXPECT_EQ(w->saveFolder, written);
        EXPECT_EQ(w->windowTitle(), titled(written));
    }
    // The first dialog starts in the home folder because nothing was saved before it.
    EXPECT_EQ(w.dialogs->fileDialogs.front(), "Select file|" + QDir::homePath() + "|Brovik file (*.Brovik)");
    // The third dialog starts at the file the second pass wrote, so each successful save moves the
    // starting point.
    EXPECT_EQ(w.dialogs->fileDialogs.back(), "Select file|" + file("pump.Brovik.old") + "|Brovik file (*.Brovik)");
}

TEST_F(ProjectMenu, StateTable) {
    // No file: Save acts as Save As; a cancelled Save As writes nothing.
    EXPECT_FALSE(w->saveFile());
    // One dialog was shown, which proves that Save went on to Save As. No name was queued for it,
    // and the scripted dialog treats that as a cancel.
    EXPECT_EQ(w.dialogs->fileDialogs.size(), 1u);
    EXPECT_TRUE(w->fileName.isEmpty());
    EXPECT_EQ(w->windowTitle(), "Brovik");

    // Open F: the file, its tree and the title.
    const QString f = writeFile("f.Brovik", project);
    ASSERT_TRUE(w->openFile(f));
    EXPECT_EQ(w->fanData, project);
    EXPECT_EQ(w->fileName, f);
    EXPECT_EQ(w->windowTitle(), titled(f));
    EXPECT_EQ(w->treeFrame->model()->rowCount(), 2);
    EXPECT_TRUE(w->getConfig().empty());

    // Save writes F without a dialog and keeps the title.
    w->fanData.asMap().at("Input Data").asMap().erase("F");
    // The list already holds the cancelled Save As from above, so the check compares against this
    // count instead of zero.
    const std::size_t dialogsBefore = w.dialogs->fileDialogs.size();
    ASSERT_TRUE(w->saveFile());
    EXPECT_EQ(w.dialogs->fileDialogs.size(), dialogsBefore);
    // Reads the file afresh, so the match shows that the erased family "F" is gone on disk too and
    // not only in the window.
    EXPECT_EQ(loadProject(f.toStdString()), w->fanData);
    EXPECT_EQ(w->windowTitle(), titled(f));

    // Open G from the dialog.
    const QString g = writeFile("g.Brovik", project);
    // openFile without a path asks through the dialog, which takes this queued name; with a path,
    // as for F above, it needs no dialog.
    w.dialogs->fileNames.push_back(g);
    ASSERT_TRUE(w->openFile());
    EXPECT_EQ(w->fileName, g);
    // The family erased before is back, so opening replaces the whole tree and merges nothing from
    // the earlier project.
    EXPECT_EQ(w->fanData, project);
    EXPECT_TRUE(w.dialogs->questions.empty());  // Open does not ask about saving
}

TEST_F(ProjectMenu, NewAnsweredNoLeavesAProjectWithoutFile) {
    const QString f = writeFile("f.Brovik", project);
    ASSERT_TRUE(w->openFile(f));
    // Puts the opened project in the state with unsaved changes, so that New has a reason to ask.
    w->markModified();
    w.dialogs->answers = {Answer::No};
    w->newFile();
    EXPECT_EQ(w.dialogs->questions.back(), "New|Do you want to save your data?");
    EXPECT_EQ(w->fanData, newProjectRoot());
    EXPECT_TRUE(w->fileName.isEmpty());
    EXPECT_EQ(w->windowTitle(), "Brovik");
    // Ctrl+S now asks for a name instead of overwriting F with the empty project.
    w.dialogs->fileNames.push_back({});
    EXPECT_FALSE(w->saveFile());
    EXPECT_EQ(loadProject(f.toStdString()), project);
}

TEST_F(ProjectMenu, NewAnsweredYesSavesFirst) {
    // F starts out holding an empty project. The file can therefore equal project afterwards only
    // if New saved the window's data before clearing it.
    const QString f = writeFile("f.Brovik", newProjectRoot());
    ASSERT_TRUE(w->openFile(f));
    w->fanData = project;
    w->markModified();
    w.dialogs->answers = {Answer::Yes};
    w->newFile();
    EXPECT_EQ(loadProject(f.toStdString()), project);
    EXPECT_EQ(w->fanData, newProjectRoot());
    // The name is dropped together with the data; otherwise the next save would write the empty
    // project over F.
    EXPECT_TRUE(w->fileName.isEmpty());
}

TEST_F(ProjectMenu, NewCancelledOrSaveCancelledChangesNothing) {
    loadProjectIntoWindow();
    w.dialogs->answers = {Answer::Cancel};
    w->newFile();
    EXPECT_EQ(w->fanData, project);
    // Yes, then the Save As dialog is cancelled.
    w.dialogs->answers = {Answer::Yes};
    w.dialogs->fileNames.push_back({});
    w->newFile();
    EXPECT_EQ(w->fanData, project);
}

TEST_F(ProjectMenu, OpenFailuresShowTheErrorAndChangeNothing) {
    // A good project is opened first, so that every failure below has data, a file name and a
    // title it could wrongly change.
    const QString f = writeFile("f.Brovik", project);
    ASSERT_TRUE(w->openFile(f));
    QFile junk(file("junk.Brovik"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a project");
    junk.close();
    // A folder carrying the project extension: the path exists, yet it cannot be read as a
    // project.
    QDir().mkpath(file("folder.Brovik"));

    // Under the fixed message, the file and the cause.
    const std::pair<QString, QString> cases[] = {
        {file("missing.Brovik"), file("missing.Brovik") + ": no such file"},
        {file("junk.Brovik"), file("junk.Brovik") + ": not a Brovik project (not CBOR)"},
        {file("folder.Brovik"), file("folder.Brovik") + ": a folder, not a file"},
        {QString(), "no file chosen"},
    };
    for (const auto& [name, line] : cases) {
        // Cleared on each pass so that the count of one below belongs to this case alone.
        w.dialogs->errors.clear();
        // An empty path makes openFile show its dialog, and the empty answer queued here cancels
        // it. That is still reported as an error, with the cause "no file chosen".
        if (name.isEmpty()) w.dialogs->fileNames.push_back({});  // cancelled dialog
        EXPECT_FALSE(w->openFile(name));
        ASSERT_EQ(w.dialogs->errors.size(), 1u) << name.toStdString();
        EXPECT_EQ(w.dialogs->errors[0], "Cannot open file|Cannot open the specified file.\n\n" + line);
        EXPECT_EQ(w->fanData, project);
        EXPECT_EQ(w->fileName, f);
        EXPECT_EQ(w->windowTitle(), titled(f));
    }
}

TEST_F(ProjectMenu, ZeroRowLinesAndOpenFlagsComeBackEqual) {
    loadProjectIntoWindow();
    const TagPath line = pathOf({"Input Data", "F", "Fan1", "20.0"});
    // The line has two rows, and the higher one goes first. Removing row 0 first would move the
    // other row to index 0, and the path with row 1 would no longer point at anything.
    for (std::int64_t row : {1, 0}) {
        // A TagPath runs from the leaf up to the root, so the row and "data" come first and the
        // tags of the line are appended after them.
        TagPath point{row, std::string("data")};
        point.insert(point.end(), line.begin(), line.end());
        w->treeFrame->setOpen(pathOf({"Input Data"}), true);
        w->treeFrame->remove(point);
    }
    w.dialogs->fileNames.push_back(file("zero"));
    ASSERT_TRUE(w->saveFileAs());
    // Taken before the file is opened again, because opening replaces fanData.
    const Value saved = w->fanData;
    ASSERT_TRUE(w->openFile(file("zero.Brovik")));
    EXPECT_EQ(w->fanData, saved);
    // Both rows are gone but the nine columns remain, so an emptied line keeps its shape through
    // the file.
    EXPECT_EQ(findNode(w->fanData, line)->get("data")->asArray().shape(), (std::vector<std::size_t>{0, 9}));
    // The open state of a branch is stored in its node under "e", so it travels with the project
    // file.
    EXPECT_EQ(findNode(w->fanData, pathOf({"Input Data"}))->get("e")->asInt(), 1);
    EXPECT_TRUE(w->treeFrame->isOpen(pathOf({"Input Data"})));
}

TEST_F(ProjectMenu, FailedSaveNamesTheFileKeepsTheOldOneAndReturnsFalse) {
    const QString f = writeFile("f.Brovik", project);
    ASSERT_TRUE(w->openFile(f));
    // A save into a folder that does not exist fails like one without write permission.
    w.dialogs->fileNames.push_back(file("no/such/folder/p.Brovik"));
    EXPECT_FALSE(w->saveFileAs());
    ASSERT_EQ(w.dialogs->errors.size(), 1u);
    EXPECT_TRUE(w.dialogs->errors[0].startsWith("Error|"));
    EXPECT_TRUE(w.dialogs->errors[0].contains(file("no/such/folder/p.Brovik")));
    // The window must not take over the path of a failed Save As; a later Save still goes to F.
    EXPECT_EQ(w->fileName, f);
    EXPECT_EQ(w->windowTitle(), titled(f));

    // The current file cannot be replaced (a folder took its place): Save fails.
    QFile::remove(f);
    QDir().mkpath(f);
    w.dialogs->errors.clear();
    w.dialogs->yesNo.push_back(true);  // replace what changed on disk
    EXPECT_FALSE(w->saveFile());
    ASSERT_EQ(w.dialogs->errors.size(), 1u);
    EXPECT_TRUE(w.dialogs->errors[0].contains(f));
}

TEST_F(ProjectMenu, SaveAsksBeforeReplacingAFileChangedOnDisk) {
    const QString f = writeFile("f.Brovik", project);
    ASSERT_TRUE(w->openFile(f));
    const Value other = makeProject({30.0}, 1);
    // Unchanged since it was opened: saved without a question.
    EXPECT_TRUE(w->saveFile());
    EXPECT_TRUE(w.dialogs->questions.empty());

    // The new content differs from what the window opened, so the next Save has to notice it.
    writeFile("f.Brovik", other);  // another program saves meanwhile
    w.dialogs->yesNo.push_back(false);
    EXPECT_FALSE(w->saveFile());
    ASSERT_EQ(w.dialogs->questions.size(), 1u);
    EXPECT_TRUE(w.dialogs->questions[0].startsWith("File changed|The file\n" + f + "\nwas changed on disk"));
    EXPECT_EQ(loadProject(f.toStdString()), other);

    w.dialogs->yesNo.push_back(true);
    EXPECT_TRUE(w->saveFile());
    // Answering yes writes the window's own data, which the refused save left untouched.
    EXPECT_EQ(loadProject(f.toStdString()), project);
    // Saved here: the next save asks nothing.
    w.dialogs->questions.clear();
    EXPECT_TRUE(w->saveFile());
    EXPECT_TRUE(w.dialogs->questions.empty());
}

TEST_F(ProjectMenu, SaveWaitingForTheLockSeesACommandsSaveAndAsks) {
    const QString f = writeFile("f.Brovik", project);
    ASSERT_TRUE(w->openFile(f));
    const Value imported = makeProject({30.0}, 1);
    // A command holds the project's lock and saves while the window's Save
    // waits for it: the comparison made under the lock sees the new file.
    std::promise<void> locked;
    std::atomic<bool> saveStarted{false};
    std::thread command([&] {
        // The lock is held until this thread's function returns, so the save below happens under
        // it.
        ProjectLock lock(f.toStdString());
        locked.set_value();
        while (!saveStarted) std::this_thread::yield();
        ::usleep(200'000);  // the window is now waiting for the lock
        saveProject(imported, f.toStdString());
    });
    // Without this wait the window could take the lock first, save without a conflict and never
    // ask.
    locked.get_future().wait();
    // Releases the command just before Save is called on this thread. The command's pause of 0.2 s
    // then gives Save time to reach the lock before the file changes.
    saveStarted = true;
    w.dialogs->yesNo.push_back(false);
    EXPECT_FALSE(w->saveFile());
    // The file and the recorded questions are checked only after the thread has ended, and a
    // joinable std::thread must be joined before it is destroyed.
    command.join();
    ASSERT_EQ(w.dialogs->questions.size(), 1u);
    EXPECT_TRUE(w.dialogs->questions[0].startsWith("File changed|"));
    EXPECT_EQ(loadProject(f.toStdString()), imported);
    // A refused save must not leave the message of a successful one in the status text.
    EXPECT_NE(w->statusText(), "Saved " + f);
}

TEST_F(ProjectMenu, QuitClosesOnlyWhenTheAnswerAllowsIt) {
    // The window has to be shown first, since the checks below read from its visibility whether it
    // closed.
    w->show();
    loadProjectIntoWindow();
    // Yes, then cancelling the Save As dialog keeps the program running.
    w.dialogs->answers = {Answer::Yes};
    w.dialogs->fileNames.push_back({});
    w->onClosing();
    EXPECT_EQ(w.dialogs->questions.back(), "Quit|Do you want to save your data?");
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->fanData, project);
    // Cancel stays.
    w.dialogs->answers = {Answer::Cancel};
    w->onClosing();
    EXPECT_TRUE(w->isVisible());
    // A failed save stays too.
    w->fileName = file("no/such/folder/p.Brovik");
    w.dialogs->answers = {Answer::Yes};
    w->onClosing();
    EXPECT_TRUE(w->isVisible());
    // Yes with a working save closes.
    w->fileName = file("quit.Brovik");
    w.dialogs->answers = {Answer::Yes};
    w->onClosing();
    EXPECT_FALSE(w->isVisible());
    // The data reached the file as well, so closing did not skip the save that was asked for.
    EXPECT_EQ(loadProject(file("quit.Brovik").toStdString()), project);
}

TEST_F(ProjectMenu, QuitAnsweredNoClosesWithoutSaving) {
    w->show();
    w.dialogs->answers = {Answer::No};
    w->close();  // the window's close button
    EXPECT_FALSE(w->isVisible());
    // Answering No must not lead to Save As, even though this project has no file name.
    EXPECT_TRUE(w.dialogs->fileDialogs.empty());
}

#include "Startup.h"

TEST(StartupProject, ResolvedAgainstTheStartFolder) {
    // The ".." is resolved as well: "/home/eng/work" with "../projects/a.Brovik" becomes
    // "/home/eng/projects/a.Brovik". An absolute path ignores the start folder, and a missing or
    // empty argument gives an empty result.
    EXPECT_EQ(startupProject({"brovik", "../projects/a.Brovik"}, "/home/eng/work"), "/home/eng/projects/a.Brovik");
    EXPECT_EQ(startupProject({"brovik", "/data/b.Brovik"}, "/home/eng"), "/data/b.Brovik");
    EXPECT_EQ(startupProject({"brovik"}, "/home/eng"), "");
    EXPECT_EQ(startupProject({"brovik", ""}, "/home/eng"), "");
}

TEST(StartupProject, AMissingFileShowsTheOpenErrorOverTheEmptyProject) {
    TestWindow w{countingScreens};
    // The relative name becomes a full path in the temporary folder, and the error message below
    // has to show that full path.
    const QString missing = startupProject({"brovik", "missing.Brovik"}, QDir::tempPath());
    EXPECT_FALSE(w->openFile(missing));
    ASSERT_EQ(w.dialogs->errors.size(), 1u);
    EXPECT_EQ(w.dialogs->errors[0], "Cannot open file|Cannot open the specified file.\n\n" + missing + ": no such file");
    EXPECT_EQ(w->fanData, newProjectRoot());
    EXPECT_EQ(w->windowTitle(), "Brovik");
}
