// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A setting screen that counts its refreshes and records its axis choices,
// for tests that watch the screen host rather than the screens.

#include <string>
#include <vector>

#include "frame/screenhost/SettingScreen.h"

namespace brovik::test {

class CountingScreen : public SettingScreen {
public:
    using SettingScreen::SettingScreen;
    Value get() const override { return settings; }
    void updateFrame() override { ++refreshes; }
    void changePlotChoices(const std::vector<std::string>& c, const std::vector<std::string>& u) override {
        choices = c;
        unitTexts = u;
    }
    int refreshes = 0;
    Value settings = Value(Map{});
    std::vector<std::string> choices;
    std::vector<std::string> unitTexts;
};

// A screen maker for a test window: a CountingScreen for every screen but
// "empty" and "fan selection", which are the window's own.
SettingScreen* countingScreens(const std::string& name, Commander& commander, QWidget* parent);

}  // namespace brovik::test
