// SPDX-License-Identifier: GPL-3.0-or-later
#include "screens/ScreenTable.h"

#include "screens/ExportSettings.h"
#include "screens/FanSelectionSettings.h"
#include "screens/InputData.h"
#include "screens/InterpolationPlot.h"
#include "screens/NewEmptyFrame.h"
#include "screens/NewFanSettings.h"
#include "screens/NewInterpolationSettings.h"

namespace brovik {

namespace {

template <class Screen>
SettingScreen* build(Commander& commander, QWidget* parent) {
    return new Screen(commander, parent);
}

struct ScreenEntry {
    const char* name;
    SettingScreen* (*make)(Commander& commander, QWidget* parent);
};

constexpr ScreenEntry kScreens[] = {
    {"new fan", build<newFanSettings>},
    {"export data", build<exportSettings>},
    {"empty", build<newEmptyFrame>},
    {"input plot", build<inputData>},
    {"new interpolation", build<newInterpolationSettings>},
    {"interpolation plot", build<interpolationPlot>},
    {"fan selection", build<fanSelectionSettings>},
};

}  // namespace

SettingScreen* makeSettingScreen(const std::string& name, Commander& commander, QWidget* parent) {
    for (const ScreenEntry& screen : kScreens)
        if (name == screen.name) return screen.make(commander, parent);
    return nullptr;
}

}  // namespace brovik
