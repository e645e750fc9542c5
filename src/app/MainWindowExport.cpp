// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's side of the exports: the input-data workbook of an
// imported family or fan ("Export Data" in the tree), and the rating
// catalogs of the processed fans under a node ("Save" on the export screen).

#include "MainWindow.h"
#include "model/TreeKeys.h"

#include <QDir>
#include <QFileInfo>

#include "catalog/CatalogExport.h"
#include "catalog/FileNames.h"
#include "catalog/InputExport.h"
#include "frame/screenhost/SettingFrame.h"
#include "widgets/WorkProgress.h"

namespace brovik {

namespace {

// The name the export dialog proposes: the family's ("AX-24 Series"), and
// for one fan the family's followed by the fan's.
std::string exportBaseName(const TagPath& selected) {
    if (selected.size() == 3) return pathKeyText(selected[1]) + " " + pathKeyText(selected[0]);
    return selected.empty() ? std::string(kInputData) : pathKeyText(selected.front());
}

}  // namespace

void MainWindow::exportInput() {
    const TagPath selected = getConfig();
    // The dialog starts in the last folder with a name of its own, never on
    // the project file.
    const QString proposed = QDir(lastFolder()).filePath(
        QString::fromStdString(safeFileName(exportBaseName(selected))) + QStringLiteral(".xls"));
    const QString chosen =
        dialogs().saveFileName(QStringLiteral("Select file"), proposed,
                               QStringLiteral("Excel Spreadsheet (*.xls);;Excel Workbook (*.xlsx)"));
    if (chosen.isEmpty()) return;
    try {
        brovik::exportInput(fanData, selected, chosen.toStdString(), fileName.toStdString());
    } catch (const Error& e) {
        dialogs().showError(QStringLiteral("Error"), QString::fromStdString(e.what()));
        return;
    }
    const QString written = QString::fromStdString(inputExportPath(chosen.toStdString()));
    rememberFolder(written);
    showStatus(QStringLiteral("Exported %1 to %2").arg(QString::fromStdString(pathKeyText(selected.front())), written));
}

void MainWindow::exportCatalog(const TagPath& config) {
    const TagPath path = config.empty() ? getConfig() : config;
    const bool processed = path.size() >= 2 && pathKeyText(path.back()) == kProcessedData;
    if (!processed) {
        dialogs().showError(QStringLiteral("Error"),
                            QStringLiteral("Please select an interpolation, a fan family or a fan under "
                                           "\"Processed Data\"."));
        return;
    }
    const Value settings = optionFrame->get();

    CatalogRunReport report;
    {
        WorkProgress progress(this, QStringLiteral("Writing rating catalogs ..."));
        try {
            report = brovik::exportCatalog(fanData, path, settings, progress.callback(), 0, fileName.toStdString());
        } catch (const Error& e) {
            progress.finish();
            dialogs().showError(QStringLiteral("Error"), QString::fromStdString(e.what()));
            return;
        } catch (const WorkCancelled&) {
            showStatus(QStringLiteral("Export cancelled"));
            return;  // the catalogs written so far stay; the project is untouched
        }
    }
    showStatus(QStringLiteral("Export Data: %1").arg(QString::fromStdString(report.summary()).section(QLatin1Char('\n'), 0, 0)));
    if (report.writeError) {
        dialogs().showError(QStringLiteral("Error"), QString::fromStdString(*report.writeError));
    } else if (!report.refused.empty()) {
        dialogs().showError(QStringLiteral("Error"), QString::fromStdString(report.summary()));
    } else {
        dialogs().showInfo(QStringLiteral("Export Data"), QString::fromStdString(report.summary()));
    }
}

}  // namespace brovik
