#include "frame/screenhost/SettingScreen.h"

#include <map>

namespace brovik {

namespace {
std::map<std::string, SettingScreenFactory>& screenRegistry() {
    static std::map<std::string, SettingScreenFactory> registry;
    return registry;
}
}  // namespace

SettingScreen::SettingScreen(MainWindow& commander, QWidget* parent) : QWidget(parent), commander(commander) {}

void registerSettingScreen(const std::string& name, SettingScreenFactory factory) {
    screenRegistry()[name] = std::move(factory);
}

SettingScreenFactory settingScreenFactory(const std::string& name) {
    auto it = screenRegistry().find(name);
    return it == screenRegistry().end() ? SettingScreenFactory{} : it->second;
}

}  // namespace brovik
