// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The import screen ("new fan"): the user opens a workbook, names the new fan
// family, chooses the worksheets, tells which spreadsheet column holds which
// property and gives the fan and motor data; "Import Data" hands the import
// arguments record to the main window. A workbook with a keyword sheet fills
// the fields from there.

#include <QString>
#include <map>
#include <string>
#include <vector>

#include "frame/screenhost/SettingScreen.h"

class QLabel;
class QTabWidget;

namespace brovik {

namespace kit {
class button;
class entry;
class field;
class listbox;
class menu;
class spinbox;
}  // namespace kit

class newFanSettings : public SettingScreen {
    Q_OBJECT
public:
    newFanSettings(Commander& commander, QWidget* parent);

    // The import arguments record of the fields. Throws ImportArgumentsError
    // (with the message for the user) when a field holds no usable value: a
    // diameter that does not read, a column that is no letter, an
    // installation that is not one of the chosen "Fan Specification"'s.
    Value get() const override;
    // The screen keeps its fields when it is shown again.
    void updateFrame() override {}

    QString getName() const;
    QString getFileName() const { return filename; }
    std::vector<long long> getSpreadsheet() const;
    // The nine column fields' numbers in field order ("A" = 0, "none" = -1),
    // then -1.
    std::vector<long long> getColumns() const;

    // "Open File": asks for a workbook and fills the screen from it.
    void openFile();
    // Fills the screen from a workbook path (steps after the file dialog).
    void openWorkbook(const QString& path);

    // Field key -> widget, in field order; field key -> mark (also "Open").
    std::vector<std::pair<std::string, kit::field*>> widgets;
    std::map<std::string, QLabel*> indexCheck;

    // Typed access to the fields, for the main window and tests.
    kit::entry* entryField(const std::string& key) const;
    kit::menu* menuField(const std::string& key) const;
    kit::spinbox* columnField(const std::string& key) const;
    kit::listbox* fanList() const { return fanBox_; }
    kit::button* openButton() const { return openButton_; }
    kit::button* importButton() const { return importButton_; }
    QTabWidget* notebook() const { return notebook_; }

    // The change actions (also run by the widgets themselves).
    void interpolationPropertyChanged();
    void unitsChanged();
    void fanTypeChanged();
    void specificationChanged();
    void checkName();
    void checkDiameter();
    void checkMeasuredRpm();
    void checkColumns();

private:
    kit::field* widget(const std::string& key) const;
    void mark(const std::string& key, bool ok);
    // The fields from the workbook's keyword sheet, every other field at its
    // start value.
    void fillFromKeywords();
    void settleDependentFields();
    // The fields' texts by key, the worksheet list left out.
    Map fieldTexts() const;

    QString filename;
    QTabWidget* notebook_ = nullptr;
    kit::listbox* fanBox_ = nullptr;
    kit::button* openButton_ = nullptr;
    kit::button* importButton_ = nullptr;
};

}  // namespace brovik
