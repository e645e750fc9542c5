// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The "interpolation plot" screen: the performance-map settings of the
// selected processed fan on the current plot page. Three notebook pages
// ("Axis", "Label", "Scaling") hold the axis settings; the line table below
// lists the page's line settings (blade-angle or speed curves, iso-lines,
// constant-value lines) and edits them. Every change is stored at once as
// the fan's entry of the page, one step of the undo history, and the map is
// redrawn.

#include <QColor>
#include <QImage>
#include <QString>
#include <string>
#include <vector>

#include "frame/screenhost/SettingScreen.h"

class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;
class QMenu;

namespace brovik {

namespace kit {
class checkbutton;
class entry;
class menu;
class spinbox;
}  // namespace kit
class SharedFlag;
class interpolationPlot;

// The line table of the performance-map settings: the list of line settings
// (most recent on top) and the option pages "Data", "Smoothing", "Plot".
class interpolationPlotSettingsNotebook : public QWidget {
    Q_OBJECT
public:
    interpolationPlotSettingsNotebook(Commander& commander, interpolationPlot& screen, QWidget* parent);

    // Takes a copy of the record's line settings, then redraws the list.
    void updateData(const Value& record);
    // Refills the list from the line map and selects the top row.
    void redraw();
    // Loads the selected row's line setting into the option fields.
    void clickTree();
    // Loads one line setting into the option fields.
    void updateEntry(const std::string& lineId);
    // Selects the row under pos (list coordinates) and offers "Remove Line".
    void rightclickTree(const QPoint& pos);
    // The line setting the option fields show.
    Map getLine() const;
    // A field changed: the selected line takes the fields, then the entry is stored.
    void changeData();
    // "Values to Plot" with the unit of the chosen property in the fan's system.
    void showRangeUnit();
    // "Add Line": the fields become a new line setting in a fresh colour.
    void addRemoveButton();
    // A colour no line of the page has yet.
    QString freshColor() const;
    // Checks the range text where it is typed: "✘" and the message when it
    // cannot be read (the stored line then keeps its last readable range).
    bool checkRange();
    // "Remove Line": deletes the selected line setting.
    void removeLine();
    // "Line Color": the colour chooser; cancelling changes nothing.
    void pickColor();
    // The property choices of the current page and fan.
    void refreshPropertyChoices();

    // The image in RGBA with every pure black pixel painted in the colour;
    // other pixels and all alpha values stay.
    static QImage recolorImage(const QImage& image, const QString& color);

    const Map& lines() const { return lines_; }
    QTreeWidget* tree() const { return tree_; }
    // The line id of the selected row, empty without selection.
    std::string selectedLine() const;
    // The right-click menu (built on demand, owned by the table).
    QMenu* lineMenu();
    QString currentColor() const { return color_; }

    kit::checkbutton* showPlot[3] = {};
    kit::menu* propField = nullptr;
    kit::entry* rangeField = nullptr;
    kit::entry* precisionField = nullptr;
    kit::menu* methodField = nullptr;
    kit::menu* interpolField = nullptr;
    kit::spinbox* toleranceField = nullptr;
    kit::menu* closeField = nullptr;
    kit::menu* labelField = nullptr;
    kit::menu* styleField = nullptr;
    kit::spinbox* widthField = nullptr;
    QTabWidget* notebook = nullptr;

private:
    QString refusedRange_;  // the unreadable range text last reported
    void selectRow(int row);
    Commander& commander_;
    interpolationPlot& screen_;
    Map lines_;
    QString color_ = QStringLiteral("#000000");
    QImage swatch_;
    QTreeWidget* tree_ = nullptr;
    SharedFlag* active_ = nullptr;
    QMenu* menu_ = nullptr;
};

class interpolationPlot : public SettingScreen {
    Q_OBJECT
public:
    interpolationPlot(Commander& commander, QWidget* parent);

    // The record: "properties", "axis" and the "Interpolation Property" of
    // the record last fetched.
    Value get() const override;
    // Reloads the fields and the line table from the selected fan's entry.
    void updateFrame() override;
    void changePlotChoices(const std::vector<std::string>& choices, const std::vector<std::string>& units) override;

    // Sets the axis fields from the fetched record; "RPM Values" is off for speed fans.
    void redraw();
    // "Title", "Label", "Prop" or "all": stores the entry and redraws as much.
    void changeData(const std::string& plot = "all");
    // The record from the fields and the line table.
    Value updateData() const;

    // The fan's interpolation property as last fetched ("Blade Angle" when the entry has none).
    std::string interpolationProperty() const;
    // "Site Air Density" entered: empty (standard air) or a number greater
    // than 0 is stored as the page's "Density" and the map redrawn; any other
    // text gets "✘" and one error box, and the page keeps its last density.
    void changeDensity();

    kit::menu* yChoice = nullptr;
    kit::menu* xChoice = nullptr;
    kit::menu* rawData = nullptr;
    kit::entry* title = nullptr;
    kit::entry* yLabel = nullptr;
    kit::entry* xLabel = nullptr;
    kit::menu* scaleOption = nullptr;
    kit::menu* colormap = nullptr;
    kit::entry* rpmScale = nullptr;
    kit::entry* diameterScale = nullptr;
    kit::entry* density = nullptr;
    QTabWidget* notebook = nullptr;
    interpolationPlotSettingsNotebook* lineTable = nullptr;

private:
    QString unitOf(const QString& choice) const;
    Value record_;
    // The page's "Density" as last stored or entered readable; nullopt: none.
    std::optional<std::string> density_;
    QString refusedDensity_;  // the unreadable density text last reported
    std::vector<std::string> choices_;
    std::vector<std::string> units_;
};

}  // namespace brovik
