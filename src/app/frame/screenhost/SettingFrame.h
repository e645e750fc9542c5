// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The setting-screen host: the middle pane shows one screen at a time by
// name; screens are built on first use by the host's screen maker and kept
// for the whole run.

#include <QWidget>
#include <map>
#include <string>

#include "frame/screenhost/SettingScreen.h"
#include "model/Value.h"

class QGridLayout;
class QStackedWidget;

namespace brovik {

class Commander;

class settingFrame : public QWidget {
    Q_OBJECT
public:
    // makeScreen builds the screens; a name it does not know shows a blank pane.
    settingFrame(Commander& commander, QWidget* parent, ScreenMaker makeScreen);

    // Shows the named screen, building it on first use. Asking for the shown
    // screen again does nothing, except for "interpolation plot", which is
    // refreshed.
    void buildFrame(const std::string& name);
    // Hands the performance-map settings their axis choices for the current page.
    void changePlotChoices();
    // The shown screen's settings and refresh.
    Value get() const;
    void updateFrame();

    const std::string& activeFrame() const { return activeFrame_; }
    SettingScreen* frame() const { return frame_; }
    // The built screens by name.
    const std::map<std::string, SettingScreen*>& frameStack() const { return frameStack_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The pane keeps its standard width and widens to the widest built
    // screen's rows, so no field or mark is cut off; it never narrows.
    void fitWidth();

    Commander& commander;
    ScreenMaker makeScreen_;
    QStackedWidget* inner_ = nullptr;
    std::map<std::string, SettingScreen*> frameStack_;
    std::string activeFrame_ = "none";
    SettingScreen* frame_ = nullptr;
};

}  // namespace brovik
