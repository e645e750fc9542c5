// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The application's one window and the commander of every screen and engine
// (Commander.h): it owns the project tree, builds the three panes (data tree
// view, setting screen host, plot canvas), carries the menu bar with the
// plot-page buttons and the "Settings" menu, and decides which screen and plot
// follow from the selected node.

#include <QPushButton>
#include <QString>
#include <QWidget>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Commander.h"
#include "Dialogs.h"
#include "files/FileAccess.h"
#include "SelectionMemory.h"
#include "frame/screenhost/SettingScreen.h"
#include "model/TagPath.h"
#include "model/Value.h"
#include "model/TreeSwap.h"

class QLabel;
class QMenu;
class QStatusBar;
class QToolButton;
class QSplitter;
class QUndoStack;

namespace brovik {

// The text button of a plot page: "bglight" text that turns "orange" under the
// pointer; the active page's button stays "orange".
class PageButton;

class MainWindow : public QWidget, public Commander {
    Q_OBJECT
public:
    // screenScale <= 0 takes the primary screen's width / 1920. Without
    // dialogs the system's boxes and file dialogs are used. The setting
    // screens come from makeScreen (without one, the window's own screen
    // table, screens/ScreenTable.h; a test may hand in another).
    explicit MainWindow(std::unique_ptr<Dialogs> dialogs = nullptr, double screenScale = 0.0,
                        QWidget* parent = nullptr, ScreenMaker makeScreen = {});
    ~MainWindow() override;

    // The look's font, not QWidget::font().
    using Look::font;

    // The project tree, the units, choices, page, file name and panes are the
    // commander's (Commander.h).
    std::array<std::string, 4> menuePoints{"Pressure", "Power", "Efficiency", "Noise"};
    QString saveFolder;         // the file last chosen in Save As, empty until one
    QString lastUsedFolder;     // folder of the file last chosen in any dialog, empty until one
    // The node selected last in each project file; an opened project shows
    // it again, or else its first processed fan.
    SelectionMemory selectionMemory;

    // Plot pages and selection.
    void updatePlotValue(int page);
    void updateWindow() override;
    Value getData() const;
    Value getParentData() const;
    TagPath getConfig() const override;
    Value getEntryData() const override;
    // Stores the shown screen's settings as the selected node's entry of the
    // page (one step of the history named action), then redraws as much as
    // what says ("Title", "Label", "all").
    void updateEntry(const std::string& what = "all",
                     const QString& action = QStringLiteral("Edit Plot Settings")) override;
    void applyEntryToFanFamily() override;
    void replaceSettingScreen(const std::string& name) override;
    void webCallback(const QString& page);
    // Redraws the plot for a node path and kind (empty path: clears it).
    void updatePlot(const TagPath& config, const std::optional<std::string>& type) override;
    // Writes the selected input family or fan as a workbook.
    void exportInput() override;

    // The road of a fan family (MainWindowImport.cpp, MainWindowInterpolate.cpp,
    // MainWindowExport.cpp): the fan worksheet names and keyword values of a
    // workbook (both throw WorkbookOpenError), the import from the "new fan"
    // screen, the run from the "new interpolation" screen, and the catalogs of
    // the processed fans under a node (empty path: the selected node) with the
    // shown screen's export settings. A failure shows a message and leaves the
    // project as it was.
    std::vector<std::string> readFanNames(const QString& workbook) override;
    Map readFanSettings(const QString& workbook, const std::vector<std::string>& keys) override;
    void importNewFan() override;
    void interpolateFan() override;
    void exportCatalog(const TagPath& config = {}) override;

    // The project file.
    void newFile();
    bool openFile(const QString& name = {});
    bool saveFile();
    bool saveFileAs();
    // Quit: closes the window after asking about saving.
    void onClosing();

    // Unsaved changes: the undo history away from the state last saved (or
    // opened, or new), or a change made outside the history. The title ends
    // in "*" while set; setModified(false) takes the present state as saved.
    bool isModified() const;
    void setModified(bool modified);
    void markModified() { setModified(true); }

    // The undo history (ProjectHistory.h). commitChange records a change that
    // is made already: each swap holds the part of the tree as it was before
    // (exchanged once, or built from a copy of the old part). text names the
    // action ("Remove Line"), focus the node to show on undo and redo, page
    // the plot page the change belongs to (0: none). Marks the project changed.
    void commitChange(const QString& text, std::vector<SubtreeSwap> swaps, const TagPath& focus, int page = 0);
    // After an undo or redo: refill the tree, show the focus node (or the
    // nearest one above it that is left) on the page.
    void showHistoryStep(const TagPath& focus, int page) override;
    QUndoStack* undoStack() const { return undoStack_; }
    QMenu* editMenu() const { return editMenu_; }
    // Removes a node or point of the tree as one step of the history
    // ("Remove Family", "Remove Fan", "Remove Run", "Remove Line", "Remove Point").
    void removeFromProject(const TagPath& path) override;

    // The status line at the window's foot: the result of the last import,
    // run, save or export.
    void showStatus(const QString& text);
    QString statusText() const;
    QStatusBar* statusBar() const { return statusBar_; }

    // The folder every file dialog starts in: that of the file or folder
    // last chosen in one, else that of the project file, else the home folder.
    QString lastFolder() const override;
    // Notes the folder of a chosen file (or a chosen folder itself).
    void rememberFolder(const QString& fileOrFolder) override;

    Dialogs& dialogs() override { return *dialogs_; }
    void setDialogs(std::unique_ptr<Dialogs> dialogs);

    // The window's own colours for every role of the palette (light panes,
    // white fields), whatever the desktop's palette.
    QPalette windowPalette() const;

    // Gives a menu the look of the "Settings" menu.
    void styleMenu(QMenu* menu) const override;

    // For tests and start-up: the text button of a page (1 to 4), the menu.
    PageButton* pageButton(int page) const { return pageButtons_[static_cast<std::size_t>(page - 1)]; }
    QMenu* settingsMenu() const { return settingsMenu_; }
    QToolButton* settingsButton() const { return settingsButton_; }
    QMenu* aboutMenu() const { return aboutMenu_; }

    // The three panes (tree, settings, plot) and their standard widths for
    // a window width: the plot at least a third.
    QSplitter* paneSplitter() const { return splitter_; }
    QList<int> standardPaneWidths(int width) const;

signals:
    // After every redraw request (updatePlot).
    void plotUpdated(const brovik::TagPath& config, const std::optional<std::string>& type);

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildMenuBar();
    QWidget* buildMainPane(ScreenMaker makeScreen);
    bool writeProject(const QString& path);
    bool overwriteChangedFile(const QString& path);
    void resetProject();
    bool confirmClose();
    // Asks whether to save when there are unsaved changes; false when the
    // user cancelled (or a save failed), true when the caller may go on.
    bool askToSave(const QString& title);
    void updateTitle();

    // The project file as it was on disk after the last open or save, to
    // notice another program (or another Brovik) changing it meanwhile.
    QString diskStateOf_;
    std::optional<FileFingerprint> diskState_;
    void restoreSelection();

    std::unique_ptr<Dialogs> dialogs_;
    std::array<PageButton*, 4> pageButtons_{};
    QMenu* settingsMenu_ = nullptr;
    QMenu* editMenu_ = nullptr;
    QUndoStack* undoStack_ = nullptr;
    QSplitter* splitter_ = nullptr;
    bool splitRemembered_ = false;  // the pane widths are set (remembered or standard)
    bool changedOutsideHistory_ = false;
    QMenu* aboutMenu_ = nullptr;
    QToolButton* settingsButton_ = nullptr;
    QStatusBar* statusBar_ = nullptr;
};

class PageButton : public QPushButton {
    Q_OBJECT
public:
    PageButton(const QString& text, const Look& look, QWidget* parent);
    void setActive(bool active);
    bool isActive() const { return active_; }
    // The colour the text shows now.
    QColor textColor() const { return current_; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void paintText(const QColor& color);
    const Look& look_;
    bool active_ = false;
    QColor current_;
};

}  // namespace brovik
