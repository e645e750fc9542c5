// The main window's side of an interpolation run: "Interpolate" on the
// "new interpolation" screen checks the fields, runs every chosen family and
// stores the run under "Processed Data".

#include "MainWindow.h"

#include "frame/setting/settingFrame.h"
#include "frame/settings/newInterpolationSettings.h"
#include "frame/tree/InterpolationTree.h"
#include "interpolation/InterpolationRun.h"
#include "widgets/WorkProgress.h"

namespace brovik {

void MainWindow::interpolateFan() {
    const auto& stack = optionFrame->frameStack();
    const auto it = stack.find("new interpolation");
    auto* screen = it == stack.end() ? nullptr : dynamic_cast<newInterpolationSettings*>(it->second);
    if (!screen) return;

    if (const auto reason = screen->refusal()) {
        dialogs().showError(QStringLiteral("Error"), *reason);
        return;
    }
    const Value options = screen->get();
    if (screen->nameExists()) {
        const QString name = QString::fromStdString(options.textOr("Interpolation Name"));
        if (!dialogs().askYesNo(QStringLiteral("Interpolate"),
                                QStringLiteral("An interpolation named \"%1\" exists already.\n"
                                               "Do you want to replace it?")
                                    .arg(name)))
            return;
    }

    {
        WorkProgress progress(this, QStringLiteral("Interpolating fan data ..."));
        try {
            brovik::interpolateFan(fanData, options.asMap(), progress.callback());
        } catch (const InterpolationRunError& e) {
            progress.finish();
            dialogs().showError(QStringLiteral("Error"), QString::fromStdString(e.what()));
            return;
        } catch (const WorkCancelled&) {
            return;  // nothing was stored
        }
    }
    treeFrame->fillTree();
}

}  // namespace brovik
