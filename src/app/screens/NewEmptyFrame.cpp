// SPDX-License-Identifier: GPL-3.0-or-later
#include "screens/NewEmptyFrame.h"

#include <QGridLayout>

#include "Commander.h"
#include "widgets/Kit.h"

namespace brovik {

// Paints an otherwise bare pane: one 50-pixel row above a second row that takes all remaining
// height, while its record carries just the -1 marker.
newEmptyFrame::newEmptyFrame(Commander& commander, QWidget* parent) : SettingScreen(commander, parent) {
    paintBackground(this, commander);
    auto* grid = new QGridLayout(this);
    grid->setRowMinimumHeight(0, 50);
    grid->setRowStretch(1, 1);
}

Value newEmptyFrame::get() const {
    Map settings;
    settings.set("plot data", Value(-1));
    return Value(std::move(settings));
}

}  // namespace brovik
