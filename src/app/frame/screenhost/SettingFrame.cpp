// SPDX-License-Identifier: GPL-3.0-or-later
#include "frame/screenhost/SettingFrame.h"

#include <QEvent>
#include <QTimer>
#include <algorithm>

#include <QGridLayout>
#include <QStackedWidget>

#include "Commander.h"
#include "widgets/Kit.h"

namespace brovik {

settingFrame::settingFrame(Commander& commander, QWidget* parent, ScreenMaker makeScreen)
    : QWidget(parent), commander(commander), makeScreen_(std::move(makeScreen)) {
    setObjectName(QStringLiteral("settingFrame"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, commander.color("bglight"));
    pal.setColor(QPalette::WindowText, commander.color("text"));
    setPalette(pal);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    const int margin = static_cast<int>(commander.frameDistance);
    grid->setColumnMinimumWidth(0, margin);
    grid->setColumnMinimumWidth(2, margin);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(0, 1);
    inner_ = new QStackedWidget(this);
    grid->addWidget(inner_, 0, 1);
    inner_->installEventFilter(this);
    setMinimumWidth(commander.settingwidth + static_cast<int>(150 * commander.screenScale));

    for (const char* name : {"new fan", "export data", "empty", "input plot"}) buildFrame(name);
}

void settingFrame::buildFrame(const std::string& name) {
    if (name == activeFrame_ && name != "interpolation plot") return;

    SettingScreen* screen = nullptr;
    auto it = frameStack_.find(name);
    if (it == frameStack_.end()) {
        screen = makeScreen_ ? makeScreen_(name, commander, inner_) : nullptr;
        if (!screen) screen = new SettingScreen(commander, inner_);
        screen->setObjectName(QString::fromStdString(name));
        if (name == "new interpolation" || name == "interpolation plot" || name == "input plot") screen->updateFrame();
        inner_->addWidget(screen);
        frameStack_[name] = screen;
        screen->installEventFilter(this);
        // Keep the screen's direct children out of the Tab order; a click
        // still gives focus where it did.
        for (QObject* child : screen->children())
            if (auto* w = qobject_cast<QWidget*>(child))
                w->setFocusPolicy((w->focusPolicy() & Qt::ClickFocus) ? Qt::ClickFocus : Qt::NoFocus);
    } else {
        screen = it->second;
        screen->updateFrame();
    }
    inner_->setCurrentWidget(screen);
    activeFrame_ = name;
    frame_ = screen;
    fitWidth();
    // The screen's rows settle their widths once its layout has run.
    QTimer::singleShot(0, this, [this] { fitWidth(); });
}

void settingFrame::fitWidth() {
    // One width for every screen, the widest one's, so the plot beside the
    // pane does not move when another screen shows.
    const int standard = commander.settingwidth + static_cast<int>(150 * commander.screenScale);
    const int margins = 2 * static_cast<int>(commander.frameDistance);
    int width = std::max(standard, this->minimumWidth());
    for (const auto& [name, screen] : frameStack_) {
        // Room for the screen's scroll bar also while it hides itself, so a
        // lower window does not widen the pane.
        int need = screen->minimumSizeHint().width() + margins;
        for (const AutoScrollbar* bar : screen->findChildren<AutoScrollbar*>())
            if (bar->isHidden()) need += bar->sizeHint().width();
        width = std::max(width, need);
    }
    // The least width: the pane (in its scroll area) may be wider, and
    // scrolls when the splitter makes it narrower.
    if (minimumWidth() != width) setMinimumWidth(width);
}

bool settingFrame::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::LayoutRequest) fitWidth();
    return QWidget::eventFilter(watched, event);
}

void settingFrame::changePlotChoices() {
    if (activeFrame_ != "interpolation plot" || !frame_) return;
    if (commander.plotIndex == 2)
        frame_->changePlotChoices({"Power", "Static Pressure", "Total Pressure", "Volume Flow"}, {" ", " ", " ", " "});
    else
        frame_->changePlotChoices({"Static Pressure", "Total Pressure", "Volume Flow"}, {" ", " ", " "});
}

Value settingFrame::get() const {
    return frame_ ? frame_->get() : Value(Map{});
}

void settingFrame::updateFrame() {
    if (frame_) frame_->updateFrame();
}

}  // namespace brovik
