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

class button;
class entry;
class listbox;
class menu;

class exportSettings : public SettingScreen {
    Q_OBJECT
public:
    exportSettings(MainWindow& commander, QWidget* parent);

    // The export settings record: "x", "xValue", "y", "yValue", "props",
    // "path" and "format" ("xls" or "xlsx").
    Value get() const override;
    // Keeps every value when shown again.
    void updateFrame() override {}

    // "Export Filename": asks for the folder.
    void saveToPath();
    // "Save": the folder first if none was ever chosen, then the export.
    void saveCatalog();

    // The exportable properties in list order and their property indices.
    static const std::vector<std::pair<std::string, int>>& exportableProperties();

    // The choices of the "Format" field; .xls is shown first.
    static const QString kXlsChoice;
    static const QString kXlsxChoice;

    // "/" until a folder is chosen; empty after a cancelled choice.
    QString filename = QStringLiteral("/");

    button* folderButton() const { return folder_; }
    menu* format() const { return format_; }
    menu* columns() const { return columns_; }
    entry* columnValues() const { return columnValues_; }
    menu* rows() const { return rows_; }
    entry* rowValues() const { return rowValues_; }
    listbox* propertyList() const { return props_; }
    button* saveButton() const { return save_; }

private:
    QString lastFolder_ = QStringLiteral("/");
    button* folder_ = nullptr;
    menu* format_ = nullptr;
    menu* columns_ = nullptr;
    entry* columnValues_ = nullptr;
    menu* rows_ = nullptr;
    entry* rowValues_ = nullptr;
    listbox* props_ = nullptr;
    button* save_ = nullptr;
};

}  // namespace brovik
