// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Helpers of the app tests: a main window whose dialogs are answered from a
// script, and small project trees.

#include <QColor>
#include <QString>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "Dialogs.h"
#include "MainWindow.h"
#include "model/Value.h"
#include "screens/ScreenTable.h"

namespace brovik::test {

// Answers the window's dialogs from queues and records what was shown.
class ScriptedDialogs : public Dialogs {
public:
    std::deque<Answer> answers;          // for askYesNoCancel
    std::deque<bool> yesNo;              // for askYesNo
    std::deque<QString> fileNames;       // for the file and folder dialogs
    std::deque<QColor> colors;           // for chooseColor; none left (or invalid) cancels
    std::vector<QString> questions;      // "title|text" of every question asked
    std::vector<QString> errors;         // "title|text" of every error shown
    std::vector<QString> infos;
    std::vector<QUrl> opened;
    bool browserWorks = true;

    Answer askYesNoCancel(const QString& title, const QString& text) override;
    bool askYesNo(const QString& title, const QString& text) override;
    void showError(const QString& title, const QString& text) override;
    void showInfo(const QString& title, const QString& text) override;
    QString openFileName(const QString& title, const QString& startDir, const QString& filter) override;
    QString saveFileName(const QString& title, const QString& startDir, const QString& filter) override;
    QString folderName(const QString& title, const QString& startDir) override;
    QColor chooseColor(const QColor& initial, const QString& title) override;
    bool openInBrowser(const QUrl& url) override;

    std::vector<QString> fileDialogs;  // "title|startDir|filter" of every file dialog
};

// A window at scale 1 with scripted dialogs and the given setting screens.
struct TestWindow {
    explicit TestWindow(ScreenMaker makeScreen = makeSettingScreen);
    ~TestWindow();
    std::unique_ptr<MainWindow> window;
    ScriptedDialogs* dialogs;  // owned by the window
    MainWindow* operator->() { return window.get(); }
    MainWindow& operator*() { return *window; }
};

// A line record: "data" (points x 9, column 0 = 100*row + line value) then the fields.
Value makeLine(int points, double lineValue, const std::string& units = "Imperial");
// A fan with the given line values (each with `points` points).
Value makeFan(const std::vector<double>& lines, int points, const std::string& units = "Imperial");
// A project with family "F" holding "Fan1" (and more fans when named).
Value makeProject(const std::vector<double>& lines, int points, const std::vector<std::string>& fans = {"Fan1"},
                  const std::string& units = "Imperial");
// Adds a processed run "Run" / family "F" / fan "Fan1" with a 3-D array.
void addProcessedRun(Value& root);

// Tag path from root-first keys.
TagPath pathOf(std::initializer_list<std::string> rootFirst);

}  // namespace brovik::test
