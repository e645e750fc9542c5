// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window's undo history. Every change to the project is one command on
// the window's QUndoStack, named after the action ("Remove Line"); a command
// holds only the parts of the tree it changed (model/TreeSwap.h), the side
// that is not in the tree at the time, so the history never copies the
// project.

#include <QString>
#include <QUndoCommand>
#include <vector>

#include "model/TagPath.h"
#include "model/TreeSwap.h"

namespace brovik {

class Commander;

class TreeChangeCommand : public QUndoCommand {
public:
    // The swaps have been exchanged once already (the change is made): the
    // stack's first redo, at push, does nothing. focus is the node to show
    // after an undo or redo; page the plot page the change was on (0: any).
    TreeChangeCommand(Commander& window, const QString& text, std::vector<SubtreeSwap> swaps, TagPath focus,
                      int page);

    void undo() override;
    void redo() override;

    const std::vector<SubtreeSwap>& swaps() const { return swaps_; }

private:
    Commander& window_;
    std::vector<SubtreeSwap> swaps_;
    TagPath focus_;
    int page_;
    bool pushed_ = false;
};

}  // namespace brovik
