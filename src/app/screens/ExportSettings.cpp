// SPDX-License-Identifier: GPL-3.0-or-later
#include "screens/ExportSettings.h"

#include <QGridLayout>

#include "Commander.h"
#include "Dialogs.h"
#include "model/Properties.h"
#include "model/RunRecords.h"
#include "model/TagPath.h"
#include "widgets/Kit.h"

namespace brovik {

// Builds the form for exporting rating catalogs and turns its fields into one settings record. The
// constructor lays out the fields, updateFrame fits the column range and the unit captions to the
// selected fan's units, and get reads the widgets back. The folder is kept in filename, which
// holds "/" at first, then a path, or an empty text after a cancelled dialog; saveCatalog tests
// these states before it hands over to the main window.
const QString exportSettings::kXlsChoice = QStringLiteral(".xls (Excel 97\u20132003)");
const QString exportSettings::kXlsxChoice = QStringLiteral(".xlsx");
const QString exportSettings::kImperialColumns = QStringLiteral("(min,max,0.125)");
const QString exportSettings::kMetricColumns = QStringLiteral("(min,max,25)");

// The numbers are property indices, not list positions: position 2 is "Total Pressure" with index
// 5. The constructor fills the list box in this order and get looks the selected positions up
// here, so both must keep using the same list. It is built once, on the first call, and the
// returned reference stays valid.
const std::vector<std::pair<std::string, int>>& exportSettings::exportableProperties() {
    static const std::vector<std::pair<std::string, int>> list{
        {"Volume Flow", 0}, {"Static Pressure", 1},   {"Total Pressure", 5},   {"Power", 2},
        {"Static Efficiency", 6}, {"Total Efficiency", 3}, {"Noise", 4}, {"FEI", 8}};
    return list;
}

exportSettings::exportSettings(Commander& commander, QWidget* parent) : SettingScreen(commander, parent) {
    const Look& look = commander;
    paintBackground(this, look);

    auto* scrolled = new ScrolledWindow(this, look.color("bglight"));
    QWidget* inner = scrolled->scrollwindow;
    auto* grid = new QGridLayout(inner);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(static_cast<int>(look.objectDistance));
    const int gap = static_cast<int>(look.frameDistance);
    int row = 0;
    // Both helpers take the next grid row from the shared counter, so the order of the calls is
    // the order on the screen; space uses up an empty row of its own.
    auto add = [&](QWidget* w, Qt::Alignment align = {}) { grid->addWidget(w, row++, 0, align); };
    auto space = [&](int height) { grid->setRowMinimumHeight(row++, height); };

    space(gap);
    add(new kit::heading(inner, look, QStringLiteral("Export Data")));
    space(gap / 2);
    folder_ = new kit::button(inner, look, QStringLiteral("Export Filename"), [this] { saveToPath(); });
    add(folder_);
    folderShown_ = new kit::label(inner, look, QStringLiteral("No folder chosen"));
    folderShown_->setObjectName(QStringLiteral("exportFolder"));
    folderShown_->setWordWrap(true);
    add(folderShown_);
    format_ = new kit::menu(inner, look, QStringLiteral("Format"), {kXlsChoice, kXlsxChoice});
    add(format_);
    cells_ = new kit::menu(inner, look, QStringLiteral("Cells"),
                           {QStringLiteral("Operating Point"), QStringLiteral("Nearest Point")});
    add(cells_);
    density_ = new kit::entry(inner, look, QStringLiteral("Site Air Density"));
    density_->control()->setPlaceholderText(QStringLiteral("standard air"));
    add(density_);
    space(gap / 2);
    columns_ = new kit::menu(inner, look, QStringLiteral("Columns"),
                        {QStringLiteral("Static Pressure"), QStringLiteral("Total Pressure")});
    add(columns_);
    columnValues_ = new kit::entry(inner, look, QStringLiteral("Column Values"));
    // Must be the constant itself: updateFrame knows an untouched field by comparing its text.
    columnValues_->set(kImperialColumns);
    add(columnValues_);
    space(gap / 2);
    rows_ = new kit::menu(inner, look, QStringLiteral("Rows"),
                     {QStringLiteral("RPM / Blade Pitch"), QStringLiteral("Volume Flow")});
    add(rows_);
    rowValues_ = new kit::entry(inner, look, QStringLiteral("Row Values"));
    rowValues_->set(QStringLiteral("(min,max,25)"));
    add(rowValues_);
    space(gap / 2);
    props_ = new kit::listbox(inner, look, QStringLiteral("Choose Data to Export"));
    for (const auto& [name, index] : exportableProperties()) props_->insert(-1, QString::fromStdString(name));
    props_->selection_set();
    add(props_, Qt::AlignHCenter);
    space(gap / 2);
    save_ = new kit::button(inner, look, QStringLiteral("Save"), [this] { saveCatalog(); });
    add(save_, Qt::AlignHCenter);
    // row is now one past the last row used; giving it the stretch keeps the fields together at
    // the top.
    grid->setRowStretch(row, 1);
}

// The range texts and the density go into the record as text, with no check of their syntax here.
// The path is passed on as it stands, so it may still be "/" or empty.
Value exportSettings::get() const {
    ExportSettingsRecord record;
    record.x = columns_->get().toStdString();
    record.xValue = columnValues_->get().toStdString();
    record.y = rows_->get().toStdString();
    record.yValue = rowValues_->get().toStdString();
    for (int position : props_->curselection())
        record.props.push_back(exportableProperties().at(static_cast<std::size_t>(position)).second);
    record.path = filename.toStdString();
    // The .xls choice does not begin with ".xlsx", so it falls to "xls", as does every other text.
    record.format = format_->get().startsWith(kXlsxChoice) ? "xlsx" : "xls";
    record.cells = cells_->get() == QStringLiteral("Nearest Point") ? "Nearest Point" : "Operating Point";
    record.density = density_->get().trimmed().toStdString();
    return Value(record.toRecord());
}

// Cancelling empties filename but keeps lastFolder_, so the next dialog still opens at the folder
// chosen before. Until this screen has one, the main window's last folder is used.
void exportSettings::saveToPath() {
    filename = commander.dialogs().folderName(QStringLiteral("Select Folder"),
                                              lastFolder_.isEmpty() ? commander.lastFolder() : lastFolder_);
    if (!filename.isEmpty()) {
        lastFolder_ = filename;
        commander.rememberFolder(filename);
    }
    setCheck(folder_->indexCheck, !filename.isEmpty(), commander);
    // The folder itself, not only its mark.
    folderShown_->setText(filename.isEmpty() ? QStringLiteral("No folder chosen") : filename);
    folderShown_->setToolTip(filename);
}

void exportSettings::updateFrame() {
    // Range defaults in the selected fans' own units: a Metric fan's
    // pressures are in Pa, where the Imperial step of 0.125 would ask for
    // tens of thousands of columns. A text the user changed stays.
    const std::string units = selectedUnits();
    const bool metric = units == "Metric";
    const QString ours = metric ? kMetricColumns : kImperialColumns;
    const QString theirs = metric ? kImperialColumns : kMetricColumns;
    // Only the exact default of the other unit system is swapped. For a Metric fan
    // "(min,max,0.125)" becomes "(min,max,25)", while "(min,max,0.25)" is kept.
    if (columnValues_->get() == theirs) columnValues_->set(ours);
    const auto& labels = unitLabels(units);
    const std::string_view pressure = labels[StaticPressure];
    columnValues_->captionLabel()->setText(QStringLiteral("Column Values ") +
                                           QString::fromUtf8(pressure.data(), static_cast<qsizetype>(pressure.size())));
    density_->captionLabel()->setText(metric ? QStringLiteral("Site Air Density [kg/m3]")
                                             : QStringLiteral("Site Air Density [lb/ft3]"));
}

// Looks at the selected node and at most two levels below it, following the first child each time,
// until a node has a "data" array. From a run this goes run, family, fan. With no such node on
// that way the answer is "Imperial".
std::string exportSettings::selectedUnits() const {
    // The unit system of the selected node's first processed fan.
    const Value* node = findNode(commander.fanData, commander.getConfig());
    for (int depth = 0; node && depth < 3; ++depth) {
        if (const Value* data = node->get("data"); data && data->isArray()) return node->textOr("Units", "Imperial");
        const auto children = childEntries(*node);
        // The pointer leads into the project tree, not into the local list of children, so it
        // outlives this turn of the loop.
        node = children.empty() ? nullptr : &children.front()->value;
    }
    return "Imperial";
}

// Asks for a folder only while filename is still "/". If that dialog is cancelled, or an earlier
// one left the name empty, the error is shown and nothing is exported.
void exportSettings::saveCatalog() {
    if (filename == QStringLiteral("/")) saveToPath();
    if (filename.isEmpty()) {
        commander.dialogs().showError(QStringLiteral("Error"), QStringLiteral("Please choose a folder."));
        return;
    }
    commander.exportCatalog();
}

}  // namespace brovik
