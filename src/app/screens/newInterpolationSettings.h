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

class button;
class entry;
class listbox;
class menu;

class newInterpolationSettings : public SettingScreen {
    Q_OBJECT
public:
    newInterpolationSettings(MainWindow& commander, QWidget* parent);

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
    bool checkRpmField(entry* field);

    // Check name -> mark ("checkName", "checkFlowSteps", "checkAngleSteps",
    // "checkRpmSteps", "checkMinRpm", "checkMaxRpm").
    std::map<std::string, QLabel*> indexCheck;

    entry* nameField() const { return name_; }
    menu* performanceMethod() const { return performanceMethod_; }
    menu* extrapolation() const { return extrapolate_; }
    entry* pointsField() const { return points_; }
    QTabWidget* notebook() const { return notebook_; }
    listbox* angleList() const { return angleList_; }
    menu* angleMethod() const { return angleMethod_; }
    entry* angleSteps() const { return angleSteps_; }
    listbox* rpmList() const { return rpmList_; }
    menu* rpmMethod() const { return rpmMethod_; }
    entry* rpmSteps() const { return rpmSteps_; }
    entry* minRpm() const { return minRpm_; }
    entry* maxRpm() const { return maxRpm_; }
    button* interpolateButton() const { return interpolate_; }

private:
    void mark(const std::string& check, bool ok);

    entry* name_ = nullptr;
    menu* performanceMethod_ = nullptr;
    menu* extrapolate_ = nullptr;
    entry* points_ = nullptr;
    QTabWidget* notebook_ = nullptr;
    listbox* angleList_ = nullptr;
    menu* angleMethod_ = nullptr;
    entry* angleSteps_ = nullptr;
    listbox* rpmList_ = nullptr;
    menu* rpmMethod_ = nullptr;
    entry* rpmSteps_ = nullptr;
    entry* minRpm_ = nullptr;
    entry* maxRpm_ = nullptr;
    button* interpolate_ = nullptr;
};

}  // namespace brovik
