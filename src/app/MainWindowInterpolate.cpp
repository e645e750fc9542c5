// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's side of an interpolation run: "Interpolate" on the
// "new interpolation" screen checks the fields, runs every chosen family and
// stores the run under "Processed Data".

#include "MainWindow.h"
#include "model/TreeKeys.h"

#include "frame/screenhost/SettingFrame.h"
#include "screens/NewInterpolationSettings.h"
#include "frame/tree/InterpolationTree.h"
#include "interpolation/InterpolationRun.h"
#include "widgets/WorkProgress.h"

namespace brovik {

// Validates, snapshots, runs and only then records: the engine writes straight into fanData, so
// every return before commitChange leaves the undo history without a step.
void MainWindow::interpolateFan() {
    const auto& stack = optionFrame->frameStack();
    // A missing "new interpolation" entry and an entry of another class both end as a null screen,
    // and the call then does nothing.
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

    // A run of the same name is replaced: the history keeps it.
    const std::string name = options.textOr("Interpolation Name");
    const TagPath run = tagPathFromRootKeys({kProcessedData, name});
    // A copy, not the pointer, because the run changes fanData in place. It stays empty when no
    // run has this name, which tells the history that the slot was vacant before.
    std::optional<Value> before;
    if (const Value* old = findNode(fanData, run)) before = *old;
    {
        // The block limits the life of the progress display, so it is gone before the tree is
        // refilled. The error branch finishes it by hand, since its message box opens while the
        // object still exists.
        WorkProgress progress(this, QStringLiteral("Interpolating fan data ..."));
        try {
            brovik::interpolateFan(fanData, options.asMap(), progress.callback());
        } catch (const Error& e) {
            progress.finish();
            dialogs().showError(QStringLiteral("Error"), QString::fromStdString(e.what()));
            return;
        } catch (const WorkCancelled&) {
            showStatus(QStringLiteral("Interpolation cancelled"));
            return;  // nothing was stored
        }
    }
    std::vector<SubtreeSwap> swaps;
    // The new run is in the tree by now, so the swap gets the earlier side, as commitChange
    // expects of a change already made. The move uses up before.
    swaps.emplace_back(slotOfNode(run), std::move(before));
    commitChange(QStringLiteral("Run %1").arg(QString::fromStdString(name)), std::move(swaps), run);
    // Refill first: the view has to contain the new run before it can be revealed.
    treeFrame->refillKeepingOpen();
    treeFrame->reveal(run);

    // Counted from the stored result, not from the options. Two families with 3 and 1 fans give "2
    // families, 4 fans"; a count of exactly 1 takes the singular, 0 the plural.
    std::size_t families = 0, fans = 0;
    if (const Value* node = findNode(fanData, run)) {
        for (const MapEntry* family : childEntries(*node)) {
            ++families;
            fans += childEntries(family->value).size();
        }
    }
    showStatus(QStringLiteral("Interpolated %1: %2 %3, %4 %5")
                   .arg(QString::fromStdString(name))
                   .arg(families)
                   .arg(families == 1 ? QStringLiteral("family") : QStringLiteral("families"))
                   .arg(fans)
                   .arg(fans == 1 ? QStringLiteral("fan") : QStringLiteral("fans")));
}

}  // namespace brovik
