// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The export screen ("export data"): the folder for the rating catalogs, the
// workbook format, the column and row choices with their range texts and the properties to
// export; "Save" writes one catalog per processed fan under the selected node
// through the main window's exportCatalog.

#include <QString>
#include <string>
#include <vector>

#include "frame/screenhost/SettingScreen.h"

namespace brovik {

namespace kit {
class button;
class entry;
class label;
class listbox;
class menu;
}  // namespace kit

class exportSettings : public SettingScreen {
    Q_OBJECT
public:
    exportSettings(Commander& commander, QWidget* parent);

    // The export settings record: "x", "xValue", "y", "yValue", "props",
    // "path" and "format" ("xls" or "xlsx").
    Value get() const override;
    // Keeps every value when shown again, but for the column values: their
    // default follows the selected fans' unit system, and their caption
    // names the unit.
    void updateFrame() override;

    // "Export Filename": asks for the folder.
    void saveToPath();
    // "Save": the folder first if none was ever chosen, then the export.
    void saveCatalog();

    // The exportable properties in list order and their property indices.
    static const std::vector<std::pair<std::string, int>>& exportableProperties();

    // The choices of the "Format" field; .xls is shown first.
    static const QString kXlsChoice;
    static const QString kXlsxChoice;
    // The column values' defaults: steps of 0.125 in.w.g. and of 25 Pa.
    static const QString kImperialColumns;
    static const QString kMetricColumns;

    // "/" until a folder is chosen; empty after a cancelled choice.
    QString filename = QStringLiteral("/");

    kit::button* folderButton() const { return folder_; }
    kit::menu* format() const { return format_; }
    kit::menu* cells() const { return cells_; }
    kit::menu* columns() const { return columns_; }
    kit::entry* columnValues() const { return columnValues_; }
    kit::menu* rows() const { return rows_; }
    kit::entry* rowValues() const { return rowValues_; }
    kit::listbox* propertyList() const { return props_; }
    kit::button* saveButton() const { return save_; }
    kit::label* folderShown() const { return folderShown_; }

private:
    std::string selectedUnits() const;
    QString lastFolder_;  // the folder chosen last on this screen, empty until one
    kit::button* folder_ = nullptr;
    kit::label* folderShown_ = nullptr;
    kit::menu* format_ = nullptr;
    kit::menu* cells_ = nullptr;
    kit::entry* density_ = nullptr;
    kit::menu* columns_ = nullptr;
    kit::entry* columnValues_ = nullptr;
    kit::menu* rows_ = nullptr;
    kit::entry* rowValues_ = nullptr;
    kit::listbox* props_ = nullptr;
    kit::button* save_ = nullptr;
};

}  // namespace brovik
