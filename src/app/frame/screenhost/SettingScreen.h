#pragma once
// A setting screen of the middle pane, and the registry through which the
// host builds screens by name. A screen registers itself in its own .cpp:
//
//   BROVIK_SETTING_SCREEN(newFan, "new fan", newFanSettings);
//
// where newFanSettings derives from SettingScreen and has the constructor
// newFanSettings(MainWindow& commander, QWidget* parent).

#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "model/Value.h"

namespace brovik {

class MainWindow;

class SettingScreen : public QWidget {
    Q_OBJECT
public:
    SettingScreen(MainWindow& commander, QWidget* parent);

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
    MainWindow& commander;
};

using SettingScreenFactory = std::function<SettingScreen*(MainWindow& commander, QWidget* parent)>;

// Adds a screen under a name; a later registration of the same name wins.
void registerSettingScreen(const std::string& name, SettingScreenFactory factory);
// The factory of a name, or an empty function when none is registered.
SettingScreenFactory settingScreenFactory(const std::string& name);

struct SettingScreenRegistrar {
    SettingScreenRegistrar(const char* name, SettingScreenFactory factory) {
        registerSettingScreen(name, std::move(factory));
    }
};

#define BROVIK_SETTING_SCREEN(ident, name, Type)                                            \
    static ::brovik::SettingScreenRegistrar brovikSettingScreen_##ident(                    \
        name, [](::brovik::MainWindow& commander, QWidget* parent) -> ::brovik::SettingScreen* { \
            return new Type(commander, parent);                                             \
        })

}  // namespace brovik
