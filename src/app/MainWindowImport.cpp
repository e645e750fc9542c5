// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's side of an import: the "new fan" screen asks for a
// workbook's fan worksheets and keyword values, and "Import Data" reads the
// family and stores it under "Input Data".

#include "MainWindow.h"
#include "model/TreeKeys.h"

#include "fan/ImportArguments.h"
#include "fan/ImportFan.h"
#include "frame/screenhost/SettingFrame.h"
#include "screens/NewFanSettings.h"
#include "frame/tree/InterpolationTree.h"
#include "widgets/WorkProgress.h"

namespace brovik {

std::vector<std::string> MainWindow::readFanNames(const QString& workbook) {
    return brovik::readFanNames(workbook.toStdString());
}

Map MainWindow::readFanSettings(const QString& workbook, const std::vector<std::string>& keys) {
    return brovik::readFanSettings(workbook.toStdString(), keys);
}

void MainWindow::importNewFan() {
    const auto& stack = optionFrame->frameStack();
    const auto it = stack.find("new fan");
    auto* screen = it == stack.end() ? nullptr : dynamic_cast<newFanSettings*>(it->second);
    if (!screen) return;

    // The numeric fields show their marks before anything is read.
    screen->checkDiameter();
    screen->checkMeasuredRpm();
    Map arguments;
    try {
        arguments = screen->get().asMap();
    } catch (const Error& e) {
        dialogs().showError(QStringLiteral("Error"), QString::fromStdString(e.what()));
        return;
    }

    const std::string name = screen->getName().toStdString();
    WorkProgress progress(this, QStringLiteral("Importing fan data ..."));
    // A family of the same name is replaced: the history keeps it.
    const TagPath family = tagPathFromRootKeys({kInputData, name});
    std::optional<Value> before;
    if (const Value* old = findNode(fanData, family)) before = *old;
    try {
        brovik::importNewFan(fanData, arguments, name, progress.callback());
    } catch (const ImportError& e) {
        progress.finish();
        QString message = QString::fromStdString(e.what());
        if (!e.detail.empty()) message += QStringLiteral("\n\n") + QString::fromStdString(e.detail);
        dialogs().showError(QStringLiteral("Error"), message);
        return;
    } catch (const WorkCancelled&) {
        showStatus(QStringLiteral("Import cancelled"));
        return;  // nothing was stored
    }
    progress.finish();
    std::vector<SubtreeSwap> swaps;
    swaps.emplace_back(slotOfNode(family), std::move(before));
    commitChange(QStringLiteral("Import %1").arg(QString::fromStdString(name)), std::move(swaps), family);
    treeFrame->refillKeepingOpen();
    treeFrame->reveal(family);

    std::size_t fans = 0, lines = 0;
    if (const Value* node = findNode(fanData, family)) {
        for (const MapEntry* fan : childEntries(*node)) {
            ++fans;
            lines += childEntries(fan->value).size();
        }
    }
    showStatus(QStringLiteral("Imported %1: %2 %3, %4 %5")
                   .arg(QString::fromStdString(name))
                   .arg(fans)
                   .arg(fans == 1 ? QStringLiteral("fan") : QStringLiteral("fans"))
                   .arg(lines)
                   .arg(lines == 1 ? QStringLiteral("line") : QStringLiteral("lines")));
}

}  // namespace brovik
