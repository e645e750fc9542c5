// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the screens, the panes and the undo history know of the window: the
// project tree and the state shown with it, the look, and the operations they
// ask for. The main window is the one commander; nothing it commands includes
// MainWindow.h.

#include <QString>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Look.h"
#include "model/TagPath.h"
#include "model/Value.h"

class QMenu;
class QWidget;

namespace brovik {

class Canvas;
class Dialogs;
class InterpolationTree;
class settingFrame;

class Commander : public Look {
public:
    explicit Commander(Look look) : Look(std::move(look)) {}
    virtual ~Commander() = default;
    Commander(const Commander&) = delete;
    Commander& operator=(const Commander&) = delete;

    // The project tree. After any change to it, refill the tree view
    // (treeFrame->fillTree()): the view reads the tree in place.
    Value fanData;

    std::vector<std::string> units;                    // unit labels of the current unit system
    std::vector<std::string> interpolationPlotChoices;  // "Static Pressure", "Total Pressure", "Volume Flow"
    std::vector<std::pair<std::string, std::string>> colorMaps;  // choice -> standard colour map
    int plotIndex = 1;  // the current plot page, 1 to 4
    QString fileName;   // the project file, empty until opened or saved

    InterpolationTree* treeFrame = nullptr;
    settingFrame* optionFrame = nullptr;
    QWidget* plotFrame = nullptr;
    Canvas* plotCanvas = nullptr;  // the canvas of plotFrame, when the plot side provides one

    virtual Dialogs& dialogs() = 0;
    // Gives a menu the look of the "Settings" menu.
    virtual void styleMenu(QMenu* menu) const = 0;
    // The folder every file dialog starts in, and the note of a chosen file
    // or folder (MainWindow.h).
    virtual QString lastFolder() const = 0;
    virtual void rememberFolder(const QString& fileOrFolder) = 0;

    // The selected node's path and its entry of the current page.
    virtual TagPath getConfig() const = 0;
    virtual Value getEntryData() const = 0;
    // Shows the screen and plot that follow from the selection.
    virtual void updateWindow() = 0;
    // Redraws the plot for a node path and kind (empty path: clears it).
    virtual void updatePlot(const TagPath& config, const std::optional<std::string>& type) = 0;
    // Stores the shown screen's settings as the selected node's entry of the
    // page (one step of the history named action), then redraws as much as
    // what says ("Title", "Label", "all").
    virtual void updateEntry(const std::string& what = "all",
                             const QString& action = QStringLiteral("Edit Plot Settings")) = 0;
    virtual void applyEntryToFanFamily() = 0;
    virtual void replaceSettingScreen(const std::string& name) = 0;
    // After an undo or redo: refill the tree, show the focus node (or the
    // nearest one above it that is left) on the page.
    virtual void showHistoryStep(const TagPath& focus, int page) = 0;
    // Removes a node or point of the tree as one step of the history.
    virtual void removeFromProject(const TagPath& path) = 0;

    // The road of a fan family: the fan worksheet names and keyword values of
    // a workbook (both throw WorkbookOpenError), the import, the run, the
    // input workbook and the catalogs (MainWindow.h).
    virtual std::vector<std::string> readFanNames(const QString& workbook) = 0;
    virtual Map readFanSettings(const QString& workbook, const std::vector<std::string>& keys) = 0;
    virtual void importNewFan() = 0;
    virtual void interpolateFan() = 0;
    virtual void exportInput() = 0;
    virtual void exportCatalog(const TagPath& config = {}) = 0;
};

}  // namespace brovik
