// SPDX-License-Identifier: GPL-3.0-or-later
#include <QEvent>
#include <QGridLayout>
#include <QScrollArea>

#include "widgets/Kit.h"

namespace brovik {

// Gives a parent widget a scrollable area with a separate vertical bar in the grid column next to
// it. AutoScrollbar mirrors another bar and hides while everything fits; ScrolledWindow uses it or
// a plain bar, tied in both directions to the area's hidden one. Content belongs in scrollwindow,
// whose events are watched so that the area stays at least as wide as the content asks for.
AutoScrollbar::AutoScrollbar(QWidget* parent, Qt::Orientation orientation) : QScrollBar(orientation, parent) {}

void AutoScrollbar::set(double first, double last) {
    // A hidden widget gives up its place in the layout.
    setVisible(!(first <= 0.0 && last >= 1.0));
}

void AutoScrollbar::follow(QScrollBar* source) {
    auto sync = [this, source] {
        // The range goes first because setValue() clamps to the range in force.
        setRange(source->minimum(), source->maximum());
        setPageStep(source->pageStep());
        setSingleStep(source->singleStep());
        setValue(source->value());
        // The whole is the range plus one page. With a range of 0 to 300 and a page of 100 it is
        // 400, so value 100 gives 0.25 to 0.5 and the bar shows; a range of 0 to 0 gives 0 to 1
        // and hides it.
        const double whole = source->maximum() - source->minimum() + source->pageStep();
        // Keeps the divisions below from dividing by zero.
        if (whole <= 0) {
            set(0.0, 1.0);
            return;
        }
        const double first = (source->value() - source->minimum()) / whole;
        set(first, first + source->pageStep() / whole);
    };
    connect(source, &QScrollBar::rangeChanged, this, sync);
    connect(source, &QScrollBar::valueChanged, this, sync);
    connect(this, &QScrollBar::valueChanged, source, &QScrollBar::setValue);
    // The signals tell of later changes only, so the present state is taken over here.
    sync();
}

ScrolledWindow::ScrolledWindow(QWidget* parent, const QColor& background, bool autoHide) : QObject(parent) {
    // A grid the parent already has is reused with its margins and spacing; cells (0, 0) and (0,
    // 1) are filled in either case.
    auto* grid = qobject_cast<QGridLayout*>(parent->layout());
    if (!grid) {
        grid = new QGridLayout(parent);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setSpacing(0);
    }
    area_ = new QScrollArea(parent);
    area_->setFrameShape(QFrame::NoFrame);
    area_->setFocusPolicy(Qt::NoFocus);
    // Lets scrollwindow grow with the viewport when its content is smaller.
    area_->setWidgetResizable(true);
    area_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette pal = area_->palette();
    pal.setColor(QPalette::Window, background);
    // Dark text on a light area, whatever the desktop theme's text colour.
    pal.setColor(QPalette::WindowText, background.lightness() > 127 ? QColor(Qt::black) : QColor(Qt::white));
    area_->setPalette(pal);
    area_->viewport()->setAutoFillBackground(true);
    area_->viewport()->setPalette(pal);

    scrollwindow = new QWidget;
    scrollwindow->setObjectName(QStringLiteral("scrollwindow"));
    scrollwindow->setAutoFillBackground(true);
    scrollwindow->setPalette(pal);
    area_->setWidget(scrollwindow);
    area_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    scrollwindow->installEventFilter(this);

    if (autoHide) {
        auto* bar = new AutoScrollbar(parent);
        bar->follow(area_->verticalScrollBar());
        bar_ = bar;
    } else {
        bar_ = new QScrollBar(Qt::Vertical, parent);
        QScrollBar* inner = area_->verticalScrollBar();
        connect(inner, &QScrollBar::rangeChanged, bar_, [this, inner](int lo, int hi) {
            bar_->setRange(lo, hi);
            bar_->setPageStep(inner->pageStep());
        });
        connect(inner, &QScrollBar::valueChanged, bar_, &QScrollBar::setValue);
        connect(bar_, &QScrollBar::valueChanged, inner, &QScrollBar::setValue);
    }
    grid->addWidget(bar_, 0, 1);
    grid->addWidget(area_, 0, 0);
    grid->setRowStretch(0, 1);
    grid->setColumnStretch(0, 1);
}

// Only observes: the base class returns false, so the event still reaches scrollwindow.
bool ScrolledWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == scrollwindow && (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize))
        fitToContent();
    return QObject::eventFilter(watched, event);
}

void ScrolledWindow::fitToContent() {
    // The drawing area asks for the inner frame's requested width.
    const QSize wanted = scrollwindow->sizeHint().expandedTo(scrollwindow->minimumSizeHint());
    // Setting the width only when it differs avoids needless layout passes, whose resize events
    // would lead back here.
    if (area_->minimumWidth() != wanted.width()) area_->setMinimumWidth(wanted.width());
}

}  // namespace brovik
