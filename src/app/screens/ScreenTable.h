// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The setting screens of the middle pane by the names the window asks for.

#include <QWidget>
#include <string>

namespace brovik {

class Commander;
class SettingScreen;

// Builds the screen of a name ("new fan", "export data", "empty",
// "input plot", "new interpolation", "interpolation plot", "fan selection"),
// or returns nullptr for any other name.
SettingScreen* makeSettingScreen(const std::string& name, Commander& commander, QWidget* parent);

}  // namespace brovik
