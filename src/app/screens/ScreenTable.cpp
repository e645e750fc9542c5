#include "screens/ScreenTable.h"

#include "screens/exportSettings.h"
#include "screens/fanSelectionSettings.h"
#include "screens/inputData.h"
#include "screens/interpolationPlot.h"
#include "screens/newEmptyFrame.h"
#include "screens/newFanSettings.h"
#include "screens/newInterpolationSettings.h"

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
