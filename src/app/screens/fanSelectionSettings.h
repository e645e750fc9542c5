#pragma once
// The selection screen ("fan selection"), opened by "Select Fan" on a run:
// the duty point (flow, pressure and its kind) and the limits; "Select" lists
// the run's fans that meet it, least power first. Choosing a row draws that
// fan's performance map with the duty point; "Copy Table" puts the table on
// the clipboard as tab-separated text.

#include <QString>
#include <optional>
#include <string>
#include <vector>

#include "frame/screenhost/SettingScreen.h"
#include "selection/FanSelection.h"

class QTreeWidget;

namespace brovik {

class button;
class checkbutton;
class entry;
class heading;
class label;
class menu;

class fanSelectionSettings : public SettingScreen {
    Q_OBJECT
public:
    fanSelectionSettings(MainWindow& commander, QWidget* parent);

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

    const std::string& run() const { return run_; }
    // The candidates in table order: the kept ones, then with "Show All Fans"
    // the fans out of range or beyond a limit.
    const std::vector<Candidate>& shownCandidates() const { return shown_; }

    entry* flowField() const { return flow_; }
    entry* pressureField() const { return pressure_; }
    menu* pressureKind() const { return kind_; }
    entry* leastFei() const { return minFei_; }
    entry* greatestNoise() const { return maxNoise_; }
    entry* greatestPower() const { return maxPower_; }
    checkbutton* showAll() const { return all_; }
    button* selectButton() const { return select_; }
    button* copyButton() const { return copy_; }
    QTreeWidget* table() const { return table_; }

private:
    void fillTable();

    std::string run_;
    DutyPoint duty_;
    std::vector<Candidate> listed_;
    std::vector<Candidate> rejected_;
    std::vector<Candidate> shown_;
    heading* title_ = nullptr;
    entry* flow_ = nullptr;
    entry* pressure_ = nullptr;
    menu* kind_ = nullptr;
    entry* minFei_ = nullptr;
    entry* maxNoise_ = nullptr;
    entry* maxPower_ = nullptr;
    checkbutton* all_ = nullptr;
    button* select_ = nullptr;
    button* copy_ = nullptr;
    QTreeWidget* table_ = nullptr;
};

}  // namespace brovik
