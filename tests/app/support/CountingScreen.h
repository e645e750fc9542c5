#pragma once
// A setting screen that counts its refreshes and records its axis choices,
// registered by tests in place of the real screens.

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

// Registers CountingScreen under every screen name but "empty".
void useCountingScreens();

}  // namespace brovik::test
