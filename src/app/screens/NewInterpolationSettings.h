// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The interpolation screen ("new interpolation"): proposes a run name, offers
// the interpolation choices, lists the imported fan families measured at
// several blade angles and at several speeds, and hands the run to the main
// window's interpolateFan with "Interpolate".

#include <QString>
#include <map>
#include <optional>
#include <string>

#include "frame/screenhost/SettingScreen.h"

class QLabel;
class QTabWidget;

namespace brovik {

namespace kit {
class button;
class entry;
class listbox;
class menu;
}  // namespace kit

class newInterpolationSettings : public SettingScreen {
    Q_OBJECT
public:
    newInterpolationSettings(Commander& commander, QWidget* parent);

    // The interpolation options record.
    Value get() const override;
    // Proposes the next free run name, fills empty defaults and lists the
    // families anew, all selected.
    void updateFrame() override;

    // Runs every check, updating the marks, and gives the first reason the
    // fields cannot start a run (naming the field), or nullopt. A run name
    // that exists already is not a reason: see nameExists().
    std::optional<QString> refusal();
    bool nameExists() const;

    // The checks behind the marks; each sets its mark and tells whether it is "✓".
    bool checkName();
    bool checkFlowSteps();
    bool checkAngleSteps();
    bool checkRpmField(kit::entry* field);

    // Check name -> mark ("checkName", "checkFlowSteps", "checkAngleSteps",
    // "checkRpmSteps", "checkMinRpm", "checkMaxRpm").
    std::map<std::string, QLabel*> indexCheck;

    kit::entry* nameField() const { return name_; }
    kit::menu* performanceMethod() const { return performanceMethod_; }
    kit::menu* extrapolation() const { return extrapolate_; }
    kit::entry* pointsField() const { return points_; }
    QTabWidget* notebook() const { return notebook_; }
    kit::listbox* angleList() const { return angleList_; }
    kit::menu* angleMethod() const { return angleMethod_; }
    kit::entry* angleSteps() const { return angleSteps_; }
    kit::listbox* rpmList() const { return rpmList_; }
    kit::menu* rpmMethod() const { return rpmMethod_; }
    kit::entry* rpmSteps() const { return rpmSteps_; }
    kit::entry* minRpm() const { return minRpm_; }
    kit::entry* maxRpm() const { return maxRpm_; }
    kit::button* interpolateButton() const { return interpolate_; }

private:
    void mark(const std::string& check, bool ok);

    kit::entry* name_ = nullptr;
    kit::menu* performanceMethod_ = nullptr;
    kit::menu* extrapolate_ = nullptr;
    kit::entry* points_ = nullptr;
    QTabWidget* notebook_ = nullptr;
    kit::listbox* angleList_ = nullptr;
    kit::menu* angleMethod_ = nullptr;
    kit::entry* angleSteps_ = nullptr;
    kit::listbox* rpmList_ = nullptr;
    kit::menu* rpmMethod_ = nullptr;
    kit::entry* rpmSteps_ = nullptr;
    kit::entry* minRpm_ = nullptr;
    kit::entry* maxRpm_ = nullptr;
    kit::button* interpolate_ = nullptr;
};

}  // namespace brovik
