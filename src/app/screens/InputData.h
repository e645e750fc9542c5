// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The "input plot" screen: shown for an imported fan, line or point. It
// offers the property to plot on the current page ("Plot Data", remembered
// per page while the program runs) and lists the measured points in the
// "Imported Lab Data" table, the selected point highlighted.

#include <map>
#include <string>

#include "frame/screenhost/SettingScreen.h"

namespace brovik {

namespace kit {
class heading;
class importValues;
class menu;
}  // namespace kit

class inputData : public SettingScreen {
    Q_OBJECT
public:
    inputData(Commander& commander, QWidget* parent);

    // {"plot data": the chosen "Plot Data" text}.
    Value get() const override;
    // Sets the page's choices with the remembered one and refills the table.
    void updateFrame() override;
    // A "Plot Data" choice: remembered for the page, then the plot is redrawn.
    void changePlot();

    // The remembered choice per page name (position in the page's list).
    const std::map<std::string, int>& plotChoices() const { return plotChoices_; }
    kit::menu* plotDataField() const { return plotData_; }
    kit::importValues* table() const { return table_; }

private:
    std::map<std::string, int> plotChoices_;
    kit::menu* plotData_ = nullptr;
    kit::importValues* table_ = nullptr;
};

}  // namespace brovik
