// SPDX-License-Identifier: GPL-3.0-or-later
#include "ProjectHistory.h"

#include "Commander.h"

namespace brovik {

TreeChangeCommand::TreeChangeCommand(Commander& window, const QString& text, std::vector<SubtreeSwap> swaps,
                                     TagPath focus, int page)
    : QUndoCommand(text), window_(window), swaps_(std::move(swaps)), focus_(std::move(focus)), page_(page) {}

void TreeChangeCommand::undo() {
    // Last swap first, because a later swap may rest on the tree an earlier one left.
    for (auto it = swaps_.rbegin(); it != swaps_.rend(); ++it) it->exchange(window_.fanData);
    window_.showHistoryStep(focus_, page_);
}

void TreeChangeCommand::redo() {
    if (!pushed_) {
        pushed_ = true;  // made by the caller before the push
        return;
    }
    // The same exchange serves both directions: each call trades the held side for the one in the
    // tree, so undo and redo must alternate.
    for (SubtreeSwap& swap : swaps_) swap.exchange(window_.fanData);
    window_.showHistoryStep(focus_, page_);
}

}  // namespace brovik
