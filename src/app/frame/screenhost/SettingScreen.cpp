#include "frame/screenhost/SettingScreen.h"

namespace brovik {

SettingScreen::SettingScreen(MainWindow& commander, QWidget* parent) : QWidget(parent), commander(commander) {}

}  // namespace brovik
