// SPDX-License-Identifier: GPL-3.0-or-later
#include "frame/screenhost/SettingScreen.h"

namespace brovik {

// Keeps the commander by reference, so it must outlive the screen.
SettingScreen::SettingScreen(Commander& commander, QWidget* parent) : QWidget(parent), commander(commander) {}

}  // namespace brovik
