// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Helpers of the screen tests: the example workbook, pressing "Cancel" on the
// next progress dialog, and running the Debian python3 for xlrd checks.

#include <QApplication>
#include <QProcess>
#include <QProgressDialog>
#include <QStringList>
#include <QListWidget>
#include <QTimer>
#include <ostream>
#include <string>
#include <vector>

#include "screens/NewFanSettings.h"
#include "frame/tree/InterpolationTree.h"
#include "model/TagPath.h"
#include "support/TestWindow.h"
#include "widgets/Kit.h"

// Readable failures for texts.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace brovik::test {

inline QString exampleWorkbook() { return QStringLiteral(BROVIK_SOURCE_DIR "/examples/example.xlsx"); }

// Opens the example workbook through the "Open File" button.
inline void openExample(TestWindow& w, newFanSettings& screen) {
    w.dialogs->fileNames.push_back(exampleWorkbook());
    screen.openButton()->control()->click();
}

// Presses "Cancel" on the progress dialog of the work started next, at its
// first step.
inline void cancelProgressSoon() {
    QTimer::singleShot(0, [] {
        for (QWidget* widget : QApplication::allWidgets())
            if (auto* dialog = qobject_cast<QProgressDialog*>(widget)) dialog->cancel();
    });
}

inline std::vector<std::string> childKeys(const Value& node) {
    std::vector<std::string> out;
    for (const MapEntry* e : childEntries(node)) out.push_back(e->key);
    return out;
}

// Runs a python script with arguments; returns its standard output, or
// "exit N: stderr" when it failed.
inline std::string runPython(const QString& script, const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), script} + args);
    if (!p.waitForFinished(60000)) return "timeout";
    if (p.exitCode() != 0)
        return "exit " + std::to_string(p.exitCode()) + ": " + p.readAllStandardError().toStdString();
    return p.readAllStandardOutput().trimmed().toStdString();
}

}  // namespace brovik::test
