#pragma once
// The application's one window and the commander of every screen and engine:
// it owns the project tree, builds the three panes (data tree view, setting
// screen host, plot canvas), carries the menu bar with the plot-page buttons
// and the "Settings" menu, and decides which screen and plot follow from the
// selected node.

#include <QPushButton>
#include <QString>
#include <QWidget>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Dialogs.h"
#include "Look.h"
#include "formats/FileAccess.h"
#include "SelectionMemory.h"
#include "frame/screenhost/SettingScreen.h"
#include "model/TagPath.h"
#include "model/Value.h"
#include "screens/ScreenTable.h"

class QLabel;
class QMenu;
class QStatusBar;
class QToolButton;

namespace brovik {

class Canvas;
class InterpolationTree;
class settingFrame;

// The text button of a plot page: "bglight" text that turns "orange" under the
// pointer; the active page's button stays "orange".
class PageButton;

class MainWindow : public QWidget, public Look {
    Q_OBJECT
public:
    // screenScale <= 0 takes the primary screen's width / 1920. Without
    // dialogs the system's boxes and file dialogs are used. The setting
    // screens come from makeScreen (the window's own screen table unless a
    // caller, such as a test, hands in another).
    explicit MainWindow(std::unique_ptr<Dialogs> dialogs = nullptr, double screenScale = 0.0,
                        QWidget* parent = nullptr, ScreenMaker makeScreen = makeSettingScreen);
    ~MainWindow() override;

    // The look's font, not QWidget::font().
    using Look::font;

    // The project tree. After any change to it, refill the tree view
    // (treeFrame->fillTree()): the view reads the tree in place.
    Value fanData;

    std::vector<std::string> units;                    // unit labels of the current unit system
    std::vector<std::string> interpolationPlotChoices;  // "Static Pressure", "Total Pressure", "Volume Flow"
    std::vector<std::pair<std::string, std::string>> colorMaps;  // choice -> standard colour map
    std::array<std::string, 4> menuePoints{"Pressure", "Power", "Efficiency", "Noise"};
    int plotIndex = 1;          // the current plot page, 1 to 4
    QString fileName;           // the project file, empty until opened or saved
    QString saveFolder = "/";   // start location of the project dialogs
    QString exportFolder;       // folder of the last input-data export, empty until one
    // The node selected last in each project file; an opened project shows
    // it again, or else its first processed fan.
    SelectionMemory selectionMemory;

    InterpolationTree* treeFrame = nullptr;
    settingFrame* optionFrame = nullptr;
    QWidget* plotFrame = nullptr;
    Canvas* plotCanvas = nullptr;  // the canvas of plotFrame, when the plot side provides one

    // Plot pages and selection.
    void updatePlotValue(int page);
    void updateWindow();
    Value getData() const;
    Value getParentData() const;
    TagPath getConfig() const;
    Value getEntryData() const;
    void updateEntry(const std::string& what = "all");
    void applyEntryToFanFamily();
    void replaceSettingScreen(const std::string& name);
    void webCallback(const QString& page);
    // Redraws the plot for a node path and kind (empty path: clears it).
    void updatePlot(const TagPath& config, const std::optional<std::string>& type);
    // Writes the selected input family or fan as a workbook.
    void exportInput();

    // The road of a fan family (MainWindowImport.cpp, MainWindowInterpolate.cpp,
    // MainWindowExport.cpp): the fan worksheet names and keyword values of a
    // workbook (both throw WorkbookOpenError), the import from the "new fan"
    // screen, the run from the "new interpolation" screen, and the catalogs of
    // the processed fans under a node (empty path: the selected node) with the
    // shown screen's export settings. A failure shows a message and leaves the
    // project as it was.
    std::vector<std::string> readFanNames(const QString& workbook);
    Map readFanSettings(const QString& workbook, const std::vector<std::string>& keys);
    void importNewFan();
    void interpolateFan();
    void exportCatalog(const TagPath& config = {});

    // The project file.
    void newFile();
    bool openFile(const QString& name = {});
    bool saveFile();
    bool saveFileAs();
    // Quit: closes the window after asking about saving.
    void onClosing();

    // Unsaved changes: set by every change to the project tree, cleared by
    // Save, Open and New. The title ends in "*" while set.
    bool isModified() const { return modified_; }
    void setModified(bool modified);
    void markModified() { setModified(true); }

    // The status line at the window's foot: the result of the last import,
    // run, save or export.
    void showStatus(const QString& text);
    QString statusText() const;
    QStatusBar* statusBar() const { return statusBar_; }

    // The folder the input-data export dialog starts in: that of the last
    // export, else that of the project file.
    QString lastFolder() const;

    Dialogs& dialogs() { return *dialogs_; }
    void setDialogs(std::unique_ptr<Dialogs> dialogs);

    // Gives a menu the look of the "Settings" menu.
    void styleMenu(QMenu* menu) const;

    // For tests and start-up: the text button of a page (1 to 4), the menu.
    PageButton* pageButton(int page) const { return pageButtons_[static_cast<std::size_t>(page - 1)]; }
    QMenu* settingsMenu() const { return settingsMenu_; }
    QToolButton* settingsButton() const { return settingsButton_; }
    QMenu* aboutMenu() const { return aboutMenu_; }

signals:
    // After every redraw request (updatePlot).
    void plotUpdated(const brovik::TagPath& config, const std::optional<std::string>& type);

protected:
    void closeEvent(QCloseEvent* event) override;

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
    QMenu* aboutMenu_ = nullptr;
    QToolButton* settingsButton_ = nullptr;
    QStatusBar* statusBar_ = nullptr;
    bool modified_ = false;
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
