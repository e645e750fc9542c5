// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A setting screen of the middle pane, and how the host builds screens by
// name (screens/ScreenTable.h lists the window's own).

#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "model/Value.h"

namespace brovik {

class Commander;

class SettingScreen : public QWidget {
    Q_OBJECT
public:
    SettingScreen(Commander& commander, QWidget* parent);

    // The screen's settings as a key/value map.
    virtual Value get() const { return Value(Map{}); }
    // Refresh from the selection and the project tree.
    virtual void updateFrame() {}
    // The axis choices and their unit texts (performance-map settings only).
    virtual void changePlotChoices(const std::vector<std::string>& choices, const std::vector<std::string>& units) {
        (void)choices;
        (void)units;
    }

protected:
    Commander& commander;
};

// Builds the screen of a name, or returns nullptr for a name it does not know.
using ScreenMaker = std::function<SettingScreen*(const std::string& name, Commander& commander, QWidget* parent)>;

}  // namespace brovik
