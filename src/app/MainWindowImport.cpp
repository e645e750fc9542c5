// The main window's side of an import: the "new fan" screen asks for a
// workbook's fan worksheets and keyword values, and "Import Data" reads the
// family and stores it under "Input Data".

#include "MainWindow.h"

#include "fan/ImportArguments.h"
#include "fan/ImportFan.h"
#include "frame/setting/settingFrame.h"
#include "frame/settings/newFanSettings.h"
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

    Map arguments;
    try {
        arguments = screen->get().asMap();
    } catch (const ImportArgumentsError& e) {
        dialogs().showError(QStringLiteral("Error"), QString::fromStdString(e.what()));
        return;
    }

    WorkProgress progress(this, QStringLiteral("Importing fan data ..."));
    try {
        brovik::importNewFan(fanData, arguments, screen->getName().toStdString(), progress.callback());
    } catch (const ImportError& e) {
        progress.finish();
        QString message = QString::fromStdString(e.what());
        if (!e.detail.empty()) message += QStringLiteral("\n\n") + QString::fromStdString(e.detail);
        dialogs().showError(QStringLiteral("Error"), message);
        return;
    } catch (const WorkCancelled&) {
        return;  // nothing was stored
    }
    progress.finish();
    treeFrame->fillTree();
}

}  // namespace brovik
