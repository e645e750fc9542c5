// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What brovik-plot's commands share before they draw: the offscreen Qt
// application and the rule that a drawing ends with the process that asked
// for it.

#include <QApplication>

namespace brovik::cli {

// The one QApplication of the process, on the offscreen platform unless
// QT_QPA_PLATFORM says otherwise, with numbers read and written with a
// decimal point whatever the user's locale.
QApplication& offscreenApplication();

// A picture nobody waits for is not worth drawing: the drawing ends with the
// process that started it (a killed script, a closed terminal), unless it was
// started to outlive it (nohup: hang-ups ignored).
void endWithParent();

}  // namespace brovik::cli
