// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The selection screen ("fan selection"), opened by "Select Fan" on a run:
// the duty point (flow, pressure and its kind) and the limits; "Select" lists
// the run's fans that meet it, least power first. Choosing a row draws that
// fan's performance map with the duty point; "Copy Table" puts the table on
// the clipboard as tab-separated text. The duty point may be given at the
// site's air density and in the customer's units; "Data Sheet..." writes the
// chosen fan's one-page data sheet.

#include <QString>
#include <optional>
#include <string>
#include <vector>

#include "frame/screenhost/SettingScreen.h"
#include "selection/FanSelection.h"

class QLabel;
class QTreeWidget;

namespace brovik {

namespace kit {
class button;
class checkbutton;
class entry;
class heading;
class label;
class menu;
}  // namespace kit

class fanSelectionSettings : public SettingScreen {
    Q_OBJECT
public:
    fanSelectionSettings(Commander& commander, QWidget* parent);

    // Takes the selected run (when a run is selected) and keeps the fields.
    void updateFrame() override;
    // The duty point and limits as the fields hold them.
    Value get() const override;

    // "Select": checks the fields, selects and fills the table. False (after
    // an error box) when a field does not read or the run cannot be selected.
    bool selectFans();
    // Draws the fan of a table row on the plot canvas.
    void showCandidate(int row);
    // The table as tab-separated text: the headings, then one line per row.
    QString tableText() const;
    void copyTable() const;
    // Writes the data sheet of the chosen row to a file (.pdf, .png or .svg);
    // false (after an error box) when there is no chosen row or it cannot be written.
    bool writeDataSheetTo(const QString& path);
    // Writes the table's candidates as a workbook (.xlsx); false after an
    // error box when it cannot be written.
    bool writeTableTo(const QString& path);
    void saveTable();
    void saveDataSheet();
    // Draws the curves of the chosen rows (up to six; the first six rows when
    // fewer than two are chosen) through the duty point on the plot canvas.
    // Returns the candidates drawn.
    std::vector<Candidate> compareCandidates();

    const std::string& run() const { return run_; }
    // The candidates in table order: the kept ones, then with "Show All Fans"
    // the fans out of range or beyond a limit.
    const std::vector<Candidate>& shownCandidates() const { return shown_; }

    kit::entry* flowField() const { return flow_; }
    kit::entry* pressureField() const { return pressure_; }
    kit::menu* pressureKind() const { return kind_; }
    kit::entry* densityField() const { return density_; }
    kit::menu* flowUnit() const { return flowUnit_; }
    kit::menu* pressureUnit() const { return pressureUnit_; }
    kit::menu* powerUnit() const { return powerUnit_; }
    kit::button* sheetButton() const { return sheet_; }
    kit::button* workbookButton() const { return workbook_; }
    kit::button* compareButton() const { return compare_; }
    kit::entry* leastFei() const { return minFei_; }
    kit::entry* greatestNoise() const { return maxNoise_; }
    kit::entry* greatestPower() const { return maxPower_; }
    kit::checkbutton* showAll() const { return all_; }
    kit::button* selectButton() const { return select_; }
    kit::button* copyButton() const { return copy_; }
    QTreeWidget* table() const { return table_; }

    // The line below the table that says why it is empty.
    QLabel* note() const { return note_; }

private:
    void fillTable();
    // The unit system of the run's fans ("Imperial" without any).
    std::string runUnits() const;

    std::string run_;
    DutyPoint duty_;
    std::vector<Candidate> listed_;
    std::vector<Candidate> rejected_;
    std::vector<Candidate> shown_;
    kit::heading* title_ = nullptr;
    kit::entry* flow_ = nullptr;
    kit::entry* pressure_ = nullptr;
    kit::menu* kind_ = nullptr;
    kit::entry* density_ = nullptr;
    kit::menu* flowUnit_ = nullptr;
    kit::menu* pressureUnit_ = nullptr;
    kit::menu* powerUnit_ = nullptr;
    kit::button* sheet_ = nullptr;
    kit::button* workbook_ = nullptr;
    kit::button* compare_ = nullptr;
    kit::entry* minFei_ = nullptr;
    kit::entry* maxNoise_ = nullptr;
    kit::entry* maxPower_ = nullptr;
    kit::checkbutton* all_ = nullptr;
    kit::button* select_ = nullptr;
    kit::button* copy_ = nullptr;
    QTreeWidget* table_ = nullptr;
    QLabel* note_ = nullptr;
    bool selected_ = false;  // a selection was made for the run
};

}  // namespace brovik
