// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/WorkProgress.h"

#include <QCoreApplication>
#include <QProgressDialog>

namespace brovik {

// Shows a window-modal progress dialog and turns its "Cancel" into a WorkCancelled exception. The
// running work calls step(), which moves the bar and handles pending events, so that the button
// can react at all. The destructor closes the dialog, also when the exception unwinds the work.
WorkProgress::WorkProgress(QWidget* window, const QString& text)
    : dialog_(std::make_unique<QProgressDialog>(text, QStringLiteral("Cancel"), 0, 1, window)) {
    dialog_->setWindowTitle(QStringLiteral("Brovik"));
    dialog_->setWindowModality(Qt::WindowModal);
    // Quick work finishes without a flash of a dialog.
    dialog_->setMinimumDuration(400);
    dialog_->setAutoClose(false);
    dialog_->setAutoReset(false);
    dialog_->setValue(0);
}

WorkProgress::~WorkProgress() { finish(); }

void WorkProgress::step(std::size_t done, std::size_t total) {
    if (dialog_->wasCanceled()) throw WorkCancelled{};
    // A total of 0 becomes a maximum of 1, since Qt shows a range of 0 to 0 as a busy indicator.
    const int max = static_cast<int>(total > 0 ? total : 1);
    if (dialog_->maximum() != max) dialog_->setMaximum(max);
    dialog_->setValue(static_cast<int>(done < total ? done : total));
    // Repaint the window and take the user's "Cancel".
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // Catches a press handled by processEvents() just now, before more work is done.
    if (dialog_->wasCanceled()) throw WorkCancelled{};
}

bool WorkProgress::wasCancelled() const { return dialog_->wasCanceled(); }

void WorkProgress::cancel() { dialog_->cancel(); }

void WorkProgress::finish() {
    if (dialog_) dialog_->close();
}

}  // namespace brovik
