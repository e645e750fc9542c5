// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Progress of long work on the user-interface thread (an import of many
// worksheets, an interpolation run over many fans, a catalog export): a modal
// progress dialog that appears when the work takes longer than a moment,
// keeps the window painted between steps and offers "Cancel".
//
// Hand the object to an engine as its progress callback. When the user has
// pressed "Cancel", the next call throws WorkCancelled, which the engines let
// through; since they store their result only at the end, the project stays
// as it was.

#include <QString>
#include <cstddef>
#include <memory>

class QProgressDialog;
class QWidget;

namespace brovik {

// Thrown from a progress callback when the user cancelled. Deliberately not a
// std::exception, so that no engine's error handling mistakes it for a failure.
struct WorkCancelled {};

class WorkProgress {
public:
    // text: what is being done ("Importing fan data ..."); window: the dialog's parent.
    WorkProgress(QWidget* window, const QString& text);
    ~WorkProgress();
    WorkProgress(const WorkProgress&) = delete;
    WorkProgress& operator=(const WorkProgress&) = delete;

    // done of total steps finished. Throws WorkCancelled after "Cancel".
    void step(std::size_t done, std::size_t total);
    // A callback for the engines that forwards to step().
    auto callback() {
        return [this](std::size_t done, std::size_t total) { step(done, total); };
    }
    bool wasCancelled() const;
    // Closes the dialog (also done by the destructor).
    void finish();

    // Presses "Cancel" (for tests and for a parent that closes).
    void cancel();
    QProgressDialog* dialog() const { return dialog_.get(); }

private:
    std::unique_ptr<QProgressDialog> dialog_;
};

}  // namespace brovik
