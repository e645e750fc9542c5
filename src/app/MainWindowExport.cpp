// The main window's side of the exports: the input-data workbook of an
// imported family or fan ("Export Data" in the tree), and the rating
// catalogs of the processed fans under a node ("Save" on the export screen).

#include "MainWindow.h"

#include "catalog/CatalogExport.h"
#include "catalog/InputExport.h"
#include "frame/setting/settingFrame.h"
#include "widgets/WorkProgress.h"

namespace brovik {

void MainWindow::exportInput() {
    const TagPath selected = getConfig();
    const QString chosen =
        dialogs().saveFileName(QStringLiteral("Select file"), saveFolder,
                               QStringLiteral("Excel Spreadsheet (*.xls);;Excel Workbook (*.xlsx)"));
    if (chosen.isEmpty()) return;
    try {
        brovik::exportInput(fanData, selected, chosen.toStdString());
    } catch (const ExportError& e) {
        dialogs().showError(QStringLiteral("Error"), QString::fromStdString(e.what()));
    }
}

void MainWindow::exportCatalog(const TagPath& config) {
    const TagPath path = config.empty() ? getConfig() : config;
    const bool processed = path.size() >= 2 && pathKeyText(path.back()) == "Processed Data";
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
            report = brovik::exportCatalog(fanData, path, settings, progress.callback());
        } catch (const CatalogError& e) {
            progress.finish();
            dialogs().showError(QStringLiteral("Error"), QString::fromStdString(e.what()));
            return;
        } catch (const WorkCancelled&) {
            return;  // the catalogs written so far stay; the project is untouched
        }
    }
    if (report.writeError) {
        dialogs().showError(QStringLiteral("Error"), QString::fromStdString(*report.writeError));
    } else if (!report.refused.empty()) {
        dialogs().showError(QStringLiteral("Error"), QString::fromStdString(report.summary()));
    } else {
        dialogs().showInfo(QStringLiteral("Export Data"), QString::fromStdString(report.summary()));
    }
}

}  // namespace brovik
