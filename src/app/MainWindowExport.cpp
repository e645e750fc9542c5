#include "MainWindow.h"

namespace brovik {

// The input-data workbook export is not part of this build yet.
void MainWindow::exportInput() {
    dialogs().showInfo(QStringLiteral("Export Data"),
                       QStringLiteral("Exporting input data is not available in this version."));
}

}  // namespace brovik
