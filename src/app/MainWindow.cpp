// SPDX-License-Identifier: GPL-3.0-or-later
#include "MainWindow.h"

#include <QCloseEvent>
#include <QDir>
#include <numeric>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QResizeEvent>
#include <QScrollArea>
#include <QSettings>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QUndoStack>
#include <QUrl>

#include "ProjectHistory.h"

#include "project/ProjectFile.h"
#include "files/ProjectLock.h"
#include "frame/PlotPane.h"
#include "frame/screenhost/SettingFrame.h"
#include "frame/tree/InterpolationTree.h"
#include "screens/ScreenTable.h"
#include "model/Properties.h"
#include "model/Records.h"
#include "model/TreeEdits.h"
#include "model/TreeKeys.h"
#include "plotting/Canvas.h"
#include "plotting/PerformanceMap.h"

namespace brovik {

namespace {

const QString kProjectFilter = QStringLiteral("Brovik file (*.Brovik)");
const QString kTitle = QStringLiteral("Brovik");
const QString kTitleGap = QStringLiteral("      ");  // six blanks before the file's path
// The pane widths in the user's settings.
const QString kSplitterKey = QStringLiteral("Window/PaneWidths");
// Steps the undo history keeps; the oldest go first.
constexpr int kUndoLimit = 100;

std::vector<std::string> labelsOf(std::string_view unitSystem) {
    const auto& labels = unitLabels(unitSystem);
    return {labels.begin(), labels.end()};
}

QPixmap scaledPixmap(const QString& name, int width, int height) {
    QPixmap pixmap(resourcePath(name));
    if (pixmap.isNull() || width <= 0 || height <= 0) return pixmap;
    return pixmap.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QString css(const QColor& c) { return c.name(QColor::HexRgb); }

}  // namespace

// ---------------------------------------------------------------- PageButton

PageButton::PageButton(const QString& text, const Look& look, QWidget* parent)
    : QPushButton(text, parent), look_(look) {
    setFlat(true);
    setFont(look.font);
    setCursor(Qt::PointingHandCursor);
    // Reachable with Tab; Space presses the focused page.
    setFocusPolicy(Qt::StrongFocus);
    paintText(look.color("bglight"));
}

void PageButton::paintText(const QColor& color) {
    current_ = color;
    const int pad = static_cast<int>(10 * look_.screenScale);
    // The focused page gets a frame in the text colour; otherwise the frame
    // melts into the bar.
    setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %2; padding: %3px; }"
                                 "QPushButton:pressed { color: %4; }"
                                 "QPushButton:focus { border: 1px dotted %1; }")
                      .arg(css(color), css(look_.color("bgMenue")))
                      .arg(pad)
                      .arg(css(look_.color("orange"))));
}

void PageButton::setActive(bool active) {
    active_ = active;
    paintText(look_.color(active ? "orange" : "bglight"));
}

void PageButton::enterEvent(QEnterEvent* event) {
    if (!active_) paintText(look_.color("orange"));
    QPushButton::enterEvent(event);
}

void PageButton::leaveEvent(QEvent* event) {
    if (!active_) paintText(look_.color("bglight"));
    QPushButton::leaveEvent(event);
}

// ---------------------------------------------------------------- MainWindow

MainWindow::MainWindow(std::unique_ptr<Dialogs> dialogs, double screenScale, QWidget* parent, ScreenMaker makeScreen)
    : QWidget(parent), Commander(Look::forScale(screenScale > 0 ? screenScale : Look::screenScaleOf(nullptr))) {
    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(kTitle);
    dialogs_ = dialogs ? std::move(dialogs) : std::make_unique<QtDialogs>(this);

    // An empty project in Imperial units, and the window's own colours.
    fanData = newProjectRoot();
    units = labelsOf("Imperial");
    interpolationPlotChoices = {"Static Pressure", "Total Pressure", "Volume Flow"};
    colorMaps = {{"Brovik", "plasma"}, {"Cool", "cool"}, {"Hot", "hot"},  {"Jet", "jet"},
                 {"Ocean", "ocean"},   {"Grey", "grey"}, {"Vintage", "tab20"}};
    // The window sets every colour of its palette, which all its widgets
    // take: it reads the same under light and dark desktop themes, with no
    // dark field or table on the light panes and every line swatch (black
    // ones too) on a light ground.
    setAutoFillBackground(true);
    setPalette(windowPalette());

    // The undo history: bounded, each step holding only the part of the
    // tree it changed.
    undoStack_ = new QUndoStack(this);
    undoStack_->setUndoLimit(kUndoLimit);
    connect(undoStack_, &QUndoStack::cleanChanged, this, [this] { updateTitle(); });

    // Menu bar over the main pane (tree, screens, plot); the main pane takes
    // the extra space, the status bar sits at the bottom.
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    grid->addWidget(buildMenuBar(), 0, 0);
    grid->addWidget(buildMainPane(makeScreen ? std::move(makeScreen) : ScreenMaker(makeSettingScreen)), 1, 0);
    statusBar_ = new QStatusBar(this);
    statusBar_->setObjectName(QStringLiteral("statusBar"));
    statusBar_->setSizeGripEnabled(false);
    statusBar_->setFont(font);
    statusBar_->setAutoFillBackground(true);
    QPalette statusPal = statusBar_->palette();
    statusPal.setColor(QPalette::Window, color("bglight"));
    statusPal.setColor(QPalette::WindowText, color("bgMenue"));
    statusBar_->setPalette(statusPal);
    grid->addWidget(statusBar_, 2, 0);
    grid->setRowStretch(1, 1);
    grid->setColumnStretch(0, 1);

    // F1 shows the "About" entries, F10 the "Settings" menu, at the menu button.
    auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(help, &QShortcut::activated, this,
            [this] { aboutMenu_->popup(settingsButton_->mapToGlobal(QPoint(0, settingsButton_->height()))); });
    auto* menuKey = new QShortcut(QKeySequence(Qt::Key_F10), this);
    connect(menuKey, &QShortcut::activated, this,
            [this] { settingsMenu_->popup(settingsButton_->mapToGlobal(QPoint(0, settingsButton_->height()))); });

    // Fill the tree and show page 1 with the (empty) selection.
    treeFrame->fillTree();
    updatePlotValue(1);
    // The keyboard starts in the tree; Tab leads on to the screens and back
    // to the page buttons.
    treeFrame->view()->setFocus();
}

MainWindow::~MainWindow() = default;

QPalette MainWindow::windowPalette() const {
    QPalette pal;
    const QColor light = color("bglight"), text = color("text");
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool disabled = group == QPalette::Disabled;
        const QColor ink = disabled ? QColor(0x80, 0x80, 0x80) : text;
        pal.setColor(group, QPalette::Window, light);
        pal.setColor(group, QPalette::WindowText, ink);
        pal.setColor(group, QPalette::Base, disabled ? light : QColor(Qt::white));
        pal.setColor(group, QPalette::AlternateBase, light);
        pal.setColor(group, QPalette::Text, ink);
        pal.setColor(group, QPalette::PlaceholderText, QColor(0x80, 0x80, 0x80));
        pal.setColor(group, QPalette::Button, light);
        pal.setColor(group, QPalette::ButtonText, ink);
        pal.setColor(group, QPalette::BrightText, QColor(Qt::white));
        pal.setColor(group, QPalette::ToolTipBase, QColor(0xff, 0xff, 0xdc));
        pal.setColor(group, QPalette::ToolTipText, text);
        // A light highlight with dark text: a selected row's swatch (blue,
        // black or any line colour) stays visible on it.
        pal.setColor(group, QPalette::Highlight, QColor(0xcd, 0xe3, 0xef));
        pal.setColor(group, QPalette::HighlightedText, text);
        pal.setColor(group, QPalette::Link, color("blue"));
        pal.setColor(group, QPalette::Light, QColor(Qt::white));
        pal.setColor(group, QPalette::Midlight, light.darker(105));
        pal.setColor(group, QPalette::Mid, light.darker(130));
        pal.setColor(group, QPalette::Dark, light.darker(160));
        pal.setColor(group, QPalette::Shadow, QColor(0x40, 0x40, 0x40));
    }
    return pal;
}

QWidget* MainWindow::buildMenuBar() {
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("menuBar"));
    bar->setAutoFillBackground(true);
    QPalette pal = bar->palette();
    pal.setColor(QPalette::Window, color("bgMenue"));
    pal.setColor(QPalette::WindowText, color("bglight"));
    bar->setPalette(pal);

    auto* grid = new QGridLayout(bar);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(0);
    grid->setRowMinimumHeight(0, static_cast<int>(menueSize));
    grid->setRowMinimumHeight(1, static_cast<int>(menueSize / 2));

    auto* logo = new QLabel(bar);
    logo->setObjectName(QStringLiteral("logo"));
    const QPixmap logoImage = scaledPixmap(QStringLiteral("logo.png"), static_cast<int>(350 * screenScale),
                                           static_cast<int>(70 * screenScale));
    if (logoImage.isNull()) {
        // Without the picture the name stands in its place.
        logo->setText(QStringLiteral("Brovik"));
        logo->setFont(logoFont);
    } else {
        logo->setPixmap(logoImage);
    }
    logo->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(logo, 0, 0, 2, 1, Qt::AlignRight | Qt::AlignVCenter);
    grid->setColumnMinimumWidth(0, static_cast<int>(310 * screenScale));
    grid->setColumnStretch(2, 1);

    const int iconSize = static_cast<int>(30 * screenScale);
    auto makeIcon = [&](const QString& file) {
        auto* icon = new QToolButton(bar);
        icon->setAutoRaise(true);
        icon->setFocusPolicy(Qt::NoFocus);
        icon->setCursor(Qt::PointingHandCursor);
        icon->setIcon(QIcon(scaledPixmap(file, iconSize, iconSize)));
        icon->setIconSize(QSize(iconSize, iconSize));
        icon->setStyleSheet(QStringLiteral("QToolButton { border: none; background: %1; }").arg(css(color("bgMenue"))));
        return icon;
    };

    for (int page = 1; page <= 4; ++page) {
        const QString name = QString::fromStdString(menuePoints[static_cast<std::size_t>(page - 1)]);
        auto* icon = makeIcon(name + QStringLiteral(".png"));
        icon->setObjectName(name + QStringLiteral("Icon"));
        auto* button = new PageButton(name, *this, bar);
        button->setObjectName(name + QStringLiteral("Button"));
        pageButtons_[static_cast<std::size_t>(page - 1)] = button;
        connect(icon, &QToolButton::clicked, this, [this, page] { updatePlotValue(page); });
        connect(button, &QPushButton::clicked, this, [this, page] { updatePlotValue(page); });
        grid->addWidget(icon, 0, 2 + page, Qt::AlignHCenter | Qt::AlignBottom);
        grid->addWidget(button, 1, 2 + page, Qt::AlignHCenter);
    }

    // The "Settings" menu. Its entries carry the standard shortcuts; they are
    // also the window's, so the keys work while the menu is closed.
    settingsMenu_ = new QMenu(bar);
    settingsMenu_->setObjectName(QStringLiteral("settingsMenu"));
    styleMenu(settingsMenu_);
    auto addEntry = [this](QMenu* menu, const QString& text, const QKeySequence& keys, auto handler) {
        QAction* action = menu->addAction(text);
        if (!keys.isEmpty()) {
            action->setShortcut(keys);
            action->setShortcutContext(Qt::WindowShortcut);
            addAction(action);
        }
        connect(action, &QAction::triggered, this, handler);
        return action;
    };
    addEntry(settingsMenu_, QStringLiteral("&New"), QKeySequence(QStringLiteral("Ctrl+N")), [this] { newFile(); });
    addEntry(settingsMenu_, QStringLiteral("&Open"), QKeySequence(QStringLiteral("Ctrl+O")), [this] { openFile(); });
    addEntry(settingsMenu_, QStringLiteral("&Save"), QKeySequence(QStringLiteral("Ctrl+S")), [this] { saveFile(); });
    addEntry(settingsMenu_, QStringLiteral("Save &As"), QKeySequence(QStringLiteral("Ctrl+Shift+S")),
             [this] { saveFileAs(); });
    aboutMenu_ = settingsMenu_->addMenu(QStringLiteral("A&bout"));
    aboutMenu_->setObjectName(QStringLiteral("aboutMenu"));
    styleMenu(aboutMenu_);
    // "&&" shows the ampersand itself.
    addEntry(aboutMenu_, QStringLiteral("&Terms && Conditions"), QKeySequence(),
             [this] { webCallback(QStringLiteral("termsconditions.html")); });
    addEntry(aboutMenu_, QStringLiteral("&Privacy Policy"), QKeySequence(),
             [this] { webCallback(QStringLiteral("privacyPolicy.html")); });
    addEntry(settingsMenu_, QStringLiteral("&Quit"), QKeySequence(QStringLiteral("Ctrl+Q")), [this] { onClosing(); });

    // The "Edit" menu: Undo and Redo, named after the step they take back
    // or make again ("Undo Remove Line").
    editMenu_ = new QMenu(bar);
    editMenu_->setObjectName(QStringLiteral("editMenu"));
    styleMenu(editMenu_);
    QAction* undo = undoStack_->createUndoAction(editMenu_, QStringLiteral("&Undo"));
    undo->setObjectName(QStringLiteral("undoAction"));
    undo->setShortcut(QKeySequence::Undo);
    QAction* redo = undoStack_->createRedoAction(editMenu_, QStringLiteral("&Redo"));
    redo->setObjectName(QStringLiteral("redoAction"));
    redo->setShortcuts({QKeySequence(QStringLiteral("Ctrl+Shift+Z")), QKeySequence(QStringLiteral("Ctrl+Y"))});
    for (QAction* action : {undo, redo}) {
        action->setShortcutContext(Qt::WindowShortcut);
        editMenu_->addAction(action);
        addAction(action);
    }
    auto* editButton = new QToolButton(bar);
    editButton->setObjectName(QStringLiteral("EditButton"));
    editButton->setText(QStringLiteral("&Edit"));
    editButton->setFont(font);
    editButton->setFocusPolicy(Qt::StrongFocus);
    editButton->setCursor(Qt::PointingHandCursor);
    editButton->setPopupMode(QToolButton::InstantPopup);
    editButton->setMenu(editMenu_);

    auto* settingsIcon = makeIcon(QStringLiteral("Settings.png"));
    settingsIcon->setObjectName(QStringLiteral("SettingsIcon"));
    auto* settingsButton = settingsButton_ = new QToolButton(bar);
    settingsButton->setObjectName(QStringLiteral("SettingsButton"));
    settingsButton->setText(QStringLiteral("&Settings"));
    settingsButton->setFont(font);
    settingsButton->setFocusPolicy(Qt::StrongFocus);
    settingsButton->setCursor(Qt::PointingHandCursor);
    settingsButton->setPopupMode(QToolButton::InstantPopup);
    settingsButton->setMenu(settingsMenu_);
    const int pad = static_cast<int>(10 * screenScale);
    settingsButton->setStyleSheet(
        QStringLiteral("QToolButton { color: %1; background: %2; border: none; padding: %3px; }"
                       "QToolButton:hover, QToolButton:pressed, QToolButton:focus { color: %4; }"
                       "QToolButton::menu-indicator { image: none; width: 0px; }")
            .arg(css(color("bglight")), css(color("bgMenue")))
            .arg(pad)
            .arg(css(color("orange"))));
    editButton->setStyleSheet(settingsButton->styleSheet());
    connect(settingsIcon, &QToolButton::clicked, settingsButton, &QToolButton::showMenu);
    grid->addWidget(editButton, 1, 7, Qt::AlignHCenter);
    grid->addWidget(settingsIcon, 0, 8, Qt::AlignHCenter | Qt::AlignBottom);
    grid->addWidget(settingsButton, 1, 8, Qt::AlignHCenter);
    grid->setColumnMinimumWidth(9, static_cast<int>(3 * frameDistance));
    return bar;
}

QWidget* MainWindow::buildMainPane(ScreenMaker makeScreen) {
    // Tree, settings and plot side by side in a splitter: the user sets the
    // widths, and they are kept in the user's settings for the next start.
    // The settings pane scrolls when it is narrower than its screen, so the
    // plot keeps its room on a small screen.
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName(QStringLiteral("mainPane"));
    splitter->setChildrenCollapsible(false);

    treeFrame = new InterpolationTree(*this, splitter);
    treeFrame->setMinimumWidth(treewidth / 2);
    optionFrame = new settingFrame(*this, nullptr, std::move(makeScreen));
    auto* settingsScroll = new QScrollArea(splitter);
    settingsScroll->setObjectName(QStringLiteral("settingsScroll"));
    settingsScroll->setWidget(optionFrame);
    settingsScroll->setWidgetResizable(true);
    settingsScroll->setFrameShape(QFrame::NoFrame);
    settingsScroll->setMinimumWidth(treewidth);
    settingsScroll->setBackgroundRole(QPalette::Window);
    PlotPaneParts parts = createPlotPane(*this, splitter);
    plotFrame = parts.widget;
    plotCanvas = parts.canvas;
    plotFrame->setObjectName(QStringLiteral("plotFrame"));
    plotFrame->setMinimumWidth(treewidth);

    splitter->addWidget(treeFrame);
    splitter->addWidget(settingsScroll);
    splitter->addWidget(plotFrame);
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 0);
    splitter->setStretchFactor(2, 1);
    splitter_ = splitter;

    QSettings store(QSettings::UserScope, QStringLiteral("Brovik"), QStringLiteral("Brovik"));
    // Without remembered widths the first real size gets the standard split.
    splitRemembered_ = splitter->restoreState(store.value(kSplitterKey).toByteArray());
    connect(splitter, &QSplitter::splitterMoved, this, [this] {
        QSettings(QSettings::UserScope, QStringLiteral("Brovik"), QStringLiteral("Brovik"))
            .setValue(kSplitterKey, splitter_->saveState());
    });
    return splitter;
}

QList<int> MainWindow::standardPaneWidths(int width) const {
    // The settings pane as wide as its screens want, the tree its own width,
    // but the plot never less than a third of the window.
    const int tree = treewidth + 50;
    const int settings =
        optionFrame ? std::max(optionFrame->minimumWidth(), optionFrame->minimumSizeHint().width()) : settingwidth;
    const int room = std::max(0, width - width / 3);
    const double shrink = tree + settings > room ? static_cast<double>(room) / (tree + settings) : 1.0;
    const int treeWidth = static_cast<int>(tree * shrink), settingsWidth = static_cast<int>(settings * shrink);
    return {treeWidth, settingsWidth, std::max(width - treeWidth - settingsWidth, width / 3)};
}

void MainWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Without remembered widths: the standard split once the window and its
    // screens have their sizes.
    if (splitRemembered_) return;
    QTimer::singleShot(0, this, [this] {
        if (splitRemembered_ || !splitter_) return;
        const QList<int> sizes = splitter_->sizes();
        splitter_->setSizes(standardPaneWidths(std::accumulate(sizes.begin(), sizes.end(), 0)));
        splitRemembered_ = true;
    });
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A window narrower than the remembered widths (a small screen) gets the
    // standard split of its own width, so the plot keeps its third.
    if (!splitter_) return;
    const QList<int> sizes = splitter_->sizes();
    const int total = std::accumulate(sizes.begin(), sizes.end(), 0);
    if (total <= 0 || sizes.size() != 3) return;
    if (!splitRemembered_ || sizes[2] < total / 3) {
        splitter_->setSizes(standardPaneWidths(total));
        splitRemembered_ = splitRemembered_ || isVisible();
    }
}

void MainWindow::styleMenu(QMenu* menu) const {
    menu->setTearOffEnabled(false);
    menu->setFont(font);
    menu->setStyleSheet(QStringLiteral("QMenu { background: %1; color: %2; border: 1px solid %1; }"
                                       "QMenu::item { padding: 4px 24px 4px 12px; background: transparent; }"
                                       "QMenu::item:selected { color: %3; background: %1; }")
                            .arg(css(color("bgMenue")), css(color("bglight")), css(color("orange"))));
}

void MainWindow::setDialogs(std::unique_ptr<Dialogs> dialogs) {
    dialogs_ = dialogs ? std::move(dialogs) : std::make_unique<QtDialogs>(this);
}

// ---------------------------------------------------------------- pages and selection

void MainWindow::updatePlotValue(int page) {
    if (page < 1 || page > 4) return;
    pageButton(plotIndex)->setActive(false);
    plotIndex = page;
    pageButton(plotIndex)->setActive(true);
    // The selection screen stays with its table, and draws its fan's map
    // for the new page.
    if (optionFrame->activeFrame() == "fan selection") {
        optionFrame->updateFrame();
        return;
    }
    updateWindow();
}

void MainWindow::updateWindow() {
    const TagPath path = getConfig();
    selectionMemory.remember(fileName, path);
    const std::optional<std::string> kind = brovik::getSelectedType(path);
    const bool input = !path.empty() && std::get_if<std::string>(&path.back()) &&
                       std::get<std::string>(path.back()) == kInputData;

    if (kind && (*kind == "Fan" || *kind == "Line")) {
        if (const Value* node = findNode(fanData, path)) units = labelsOf(node->textOr("Units"));
    }

    if (input && kind && (*kind == "Fan" || *kind == "Line" || *kind == "Point")) {
        optionFrame->buildFrame("input plot");
        optionFrame->updateFrame();
    } else if (!input && kind && *kind == "Fan") {
        optionFrame->buildFrame("interpolation plot");
        optionFrame->changePlotChoices();
    } else {
        optionFrame->buildFrame("empty");
    }
    updatePlot(path, kind);
}

TagPath MainWindow::getConfig() const { return treeFrame->getSelected().path; }

Value MainWindow::getData() const {
    const TagPath path = getConfig();
    if (path.empty()) return defaultDataRecord();
    Lookup found = searchNestedDict(fanData, path);
    if (found.isRow) return Value(NumArray::vector(std::move(found.row)));
    return found.node ? *found.node : defaultDataRecord();
}

Value MainWindow::getParentData() const {
    const TagPath path = parentPath(getConfig());
    if (path.empty()) return defaultDataRecord();
    Lookup found = searchNestedDict(fanData, path);
    return found.node ? *found.node : defaultDataRecord();
}

namespace {

Value defaultEntry() {
    Map entry;
    entry.set("axis", Map{});
    entry.set("properties", Map{});
    entry.set("Interpolation Property", "Blade Angle");
    return entry;
}

}  // namespace

Value MainWindow::getEntryData() const {
    const TagPath path = getConfig();
    if (carriesEntries(path)) {
        if (const Value* slot = pageEntry(fanData, path, plotIndex)) return *slot;
    }
    return defaultEntry();
}

void MainWindow::updateEntry(const std::string& what, const QString& action) {
    const TagPath path = getConfig();
    if (!carriesEntries(path)) return;
    Value* slot = pageEntry(fanData, path, plotIndex);
    if (!slot) return;
    Value settings = optionFrame->get();
    if (settings != *slot) {
        Value before = std::exchange(*slot, std::move(settings));
        std::vector<SubtreeSwap> swaps;
        swaps.emplace_back(slotOfPageEntry(path, plotIndex), std::move(before));
        commitChange(action, std::move(swaps), path, plotIndex);
        slot = pageEntry(fanData, path, plotIndex);
    }
    const Value* axis = slot->get("axis");
    if (what == "Title") {
        if (plotCanvas && axis && axis->isMap()) {
            // At site air the title names the air, as the drawn map's does.
            const AxisSettings settings = AxisSettings::fromRecord(axis->asMap());
            const Value* fan = findNode(fanData, path);
            plotCanvas->title(mapTitle(settings.titleOr(), mapDensity(settings),
                                       fan ? fan->textOr("Units", "Imperial") : std::string("Imperial")));
            plotCanvas->showPlot();
        }
    } else if (what == "Label") {
        if (plotCanvas && axis) {
            plotCanvas->label(axis->textOr("Xlab"), axis->textOr("Ylab"));
            plotCanvas->showPlot();
        }
    } else if (what == "all") {
        updatePlot(path, brovik::getSelectedType(path));
    }
}

void MainWindow::applyEntryToFanFamily() {
    const TagPath path = getConfig();
    if (!carriesEntries(path)) return;
    // The family's entry and each of its fans', as they were.
    const TagPath family = *brovik::getSelectedType(path) == "Fan" ? parentPath(path) : path;
    std::vector<TagPath> targets{family};
    if (const Value* node = findNode(fanData, family))
        for (const MapEntry* fan : childEntries(*node)) {
            TagPath fanPath = family;
            fanPath.insert(fanPath.begin(), fan->key);
            targets.push_back(std::move(fanPath));
        }
    std::vector<SubtreeSwap> swaps;
    for (const TagPath& target : targets)
        if (const Value* slot = pageEntry(fanData, target, plotIndex))
            swaps.emplace_back(slotOfPageEntry(target, plotIndex), *slot);
    if (!applyEntryToFamily(fanData, path, plotIndex, optionFrame->get())) return;
    commitChange(QStringLiteral("Apply to All"), std::move(swaps), path, plotIndex);
}

void MainWindow::commitChange(const QString& text, std::vector<SubtreeSwap> swaps, const TagPath& focus, int page) {
    if (swaps.empty()) return;
    undoStack_->push(new TreeChangeCommand(*this, text, std::move(swaps), focus, page));
    updateTitle();
}

void MainWindow::showHistoryStep(const TagPath& focus, int page) {
    treeFrame->refillKeepingOpen();
    if (page >= 1 && page <= 4 && page != plotIndex) {
        pageButton(plotIndex)->setActive(false);
        plotIndex = page;
        pageButton(plotIndex)->setActive(true);
    }
    // The node the step is about, or the nearest one above it still there.
    for (TagPath path = focus; !path.empty(); path = parentPath(path)) {
        if (!searchNestedDict(fanData, path).found()) continue;
        treeFrame->reveal(path);
        if (treeFrame->select(path)) return;  // the selection shows it
        break;
    }
    updateWindow();
}

void MainWindow::removeFromProject(const TagPath& path) {
    const std::optional<std::string> kind = brovik::getSelectedType(path);
    if (!kind || path.size() < 2) return;
    const bool point = *kind == "Point";
    QString text;
    if (point) text = QStringLiteral("Remove Point");
    else if (*kind == "Fan Family") text = QStringLiteral("Remove Family");
    else if (*kind == "Interpolation Name") text = QStringLiteral("Remove Run");
    else text = QStringLiteral("Remove ") + QString::fromStdString(*kind);  // Fan, Line
    treeFrame->updateTreeStatus();
    std::vector<SubtreeSwap> swaps;
    if (point) {
        std::optional<Value> line = lineWithoutPoint(fanData, path);
        if (!line) return;
        swaps.emplace_back(slotOfNode(TagPath(path.begin() + 2, path.end())), std::move(line));
    } else {
        swaps.emplace_back(slotOfNode(path), std::nullopt);
    }
    // The removed part moves into the history, no copy of it is made.
    if (!swaps.front().exchange(fanData)) return;
    commitChange(text, std::move(swaps), point ? TagPath(path.begin() + 2, path.end()) : path);
    treeFrame->fillTree();
    updatePlot({}, std::nullopt);
}

void MainWindow::replaceSettingScreen(const std::string& name) { optionFrame->buildFrame(name); }

void MainWindow::webCallback(const QString& page) {
    const QString path = resourcePath(page);
    if (!QFileInfo::exists(path) || !dialogs().openInBrowser(QUrl::fromLocalFile(path)))
        dialogs().showError(QStringLiteral("Error"), QStringLiteral("Cannot show the page %1.").arg(page));
}

void MainWindow::updatePlot(const TagPath& config, const std::optional<std::string>& type) {
    drawPlot(*this, config, type);
    emit plotUpdated(config, type);
}

// ---------------------------------------------------------------- project file

void MainWindow::resetProject() {
    undoStack_->clear();
    fanData = newProjectRoot();
    treeFrame->fillTree();
    updateWindow();
}

void MainWindow::newFile() {
    if (!askToSave(QStringLiteral("New"))) return;
    resetProject();
    // The new project has no file yet: the next Save asks for a name.
    fileName.clear();
    setModified(false);
    showStatus(QStringLiteral("New project"));
}

bool MainWindow::openFile(const QString& name) {
    if (!askToSave(QStringLiteral("Open"))) return false;
    QString path = name;
    if (path.isEmpty())
        path = dialogs().openFileName(QStringLiteral("Select file"), lastFolder(), kProjectFilter);
    Value tree;
    QString why;  // the "FILE: cause" line under the fixed message
    if (path.isEmpty()) {
        why = QStringLiteral("no file chosen");
    } else {
        try {
            tree = loadProject(path.toStdString());
        } catch (const Error& e) {
            why = QString::fromStdString(openErrorLine(path.toStdString(), e.what()));
        }
    }
    if (!why.isEmpty()) {
        dialogs().showError(QString::fromUtf8(kOpenErrorTitle),
                            QString::fromUtf8(kOpenErrorMessage) + QStringLiteral("\n\n") + why);
        return false;
    }
    diskStateOf_ = path;
    diskState_ = fingerprintOf(path.toStdString());
    fileName = path;
    rememberFolder(path);
    undoStack_->clear();
    fanData = std::move(tree);
    treeFrame->fillTree();
    restoreSelection();
    updateWindow();
    setModified(false);
    showStatus(QStringLiteral("Opened %1").arg(path));
    return true;
}

// Asks before replacing a file that changed on disk since this window last
// opened or saved it; true when the save may go on.
bool MainWindow::overwriteChangedFile(const QString& path) {
    return dialogs().askYesNo(QStringLiteral("File changed"),
                              QStringLiteral("The file\n%1\nwas changed on disk since it was opened or saved here, "
                                             "perhaps by another program.\n\nReplace it with this project?")
                                  .arg(path));
}

void MainWindow::restoreSelection() {
    const std::optional<TagPath> remembered = selectionMemory.recall(fileName);
    for (const TagPath& path : {remembered.value_or(TagPath{}), firstProcessedFan(fanData)}) {
        if (path.empty() || !searchNestedDict(fanData, path).found()) continue;
        // Open the branches above it, so that the selected item is in sight.
        for (TagPath up = parentPath(path); !up.empty(); up = parentPath(up)) treeFrame->setOpen(up, true);
        if (treeFrame->select(path)) return;
    }
}

bool MainWindow::writeProject(const QString& path) {
    const auto refuseSave = [this](const QString& target, const char* why) {
        dialogs().showError(QStringLiteral("Error"),
                            QStringLiteral("Cannot save the project to the file\n%1\n\n%2\n\nThe file was not changed.")
                                .arg(target, QString::fromStdString(why)));
    };
    // The version of the file the user agreed to replace, if asked.
    std::optional<FileFingerprint> accepted = path == diskStateOf_ ? diskState_ : fingerprintOf(path.toStdString());
    try {
        for (;;) {
            // The lock keeps a command-line import into the same file from
            // interleaving with this save; the file is compared under it, so
            // an import that finished while we waited is seen, not overwritten.
            ProjectLock lock(path.toStdString());
            const std::optional<FileFingerprint> now = fingerprintOf(path.toStdString());
            if (now == accepted) {
                saveProject(fanData, path.toStdString());
                break;
            }
            // Not asked while locked: a command waiting for the file goes on
            // meanwhile, and the file is compared again after the answer.
            lock.release();
            if (!overwriteChangedFile(path)) return false;
            accepted = now;
        }
        diskStateOf_ = path;
        diskState_ = fingerprintOf(path.toStdString());
    } catch (const Error& e) {
        refuseSave(path, e.what());
        return false;
    } catch (const std::exception& e) {
        refuseSave(path, e.what());  // out of memory and the like: the same box
        return false;
    }
    showStatus(QStringLiteral("Saved %1").arg(path));
    return true;
}

bool MainWindow::saveFile() {
    if (fileName.isEmpty()) return saveFileAs();
    if (!writeProject(fileName)) return false;
    setModified(false);
    return true;
}

bool MainWindow::saveFileAs() {
    QString path = dialogs().saveFileName(QStringLiteral("Select file"),
                                          fileName.isEmpty() ? lastFolder() : fileName, kProjectFilter);
    if (path.isEmpty()) return false;
    if (!path.contains(QStringLiteral(".Brovik"))) path += QStringLiteral(".Brovik");
    if (!writeProject(path)) return false;
    fileName = path;
    saveFolder = path;
    rememberFolder(path);
    setModified(false);
    selectionMemory.remember(fileName, getConfig());
    return true;
}

bool MainWindow::askToSave(const QString& title) {
    if (!isModified()) return true;
    const Answer answer = dialogs().askYesNoCancel(title, QStringLiteral("Do you want to save your data?"));
    if (answer == Answer::Cancel) return false;
    if (answer == Answer::Yes) return saveFile();
    return true;
}

bool MainWindow::confirmClose() { return askToSave(QStringLiteral("Quit")); }

bool MainWindow::isModified() const { return changedOutsideHistory_ || !undoStack_->isClean(); }

void MainWindow::setModified(bool modified) {
    changedOutsideHistory_ = modified;
    if (!modified) undoStack_->setClean();
    updateTitle();
}

void MainWindow::updateTitle() {
    QString title = fileName.isEmpty() ? kTitle : kTitle + kTitleGap + fileName;
    if (isModified()) title += QLatin1Char('*');
    setWindowTitle(title);
}

void MainWindow::showStatus(const QString& text) { statusBar_->showMessage(text); }

QString MainWindow::statusText() const { return statusBar_->currentMessage(); }

QString MainWindow::lastFolder() const {
    if (!lastUsedFolder.isEmpty()) return lastUsedFolder;
    if (!fileName.isEmpty()) return QFileInfo(fileName).absolutePath();
    return QDir::homePath();
}

void MainWindow::rememberFolder(const QString& fileOrFolder) {
    if (fileOrFolder.isEmpty()) return;
    const QFileInfo info(fileOrFolder);
    lastUsedFolder = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
}

void MainWindow::onClosing() { close(); }

void MainWindow::closeEvent(QCloseEvent* event) {
    if (confirmClose())
        event->accept();
    else
        event->ignore();
}

}  // namespace brovik
