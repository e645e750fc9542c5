// SPDX-License-Identifier: GPL-3.0-or-later
// The window on a small screen and under a dark desktop palette: the panes in
// a splitter with the plot at least a third of the width, the settings pane
// scrolling instead of pushing the plot away, text never below the system's
// size, and the fields, the line table and its swatches on light ground.

#include <QApplication>
#include <QFontDatabase>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTreeWidget>
#include <cmath>
#include <gtest/gtest.h>

#include "Look.h"
#include "frame/plots/PlotCanvas.h"
#include "frame/screenhost/SettingFrame.h"
#include "frame/tree/InterpolationTree.h"
#include "screens/InterpolationPlot.h"
#include "support/TestWindow.h"
#include "widgets/Kit.h"

using namespace brovik;
using namespace brovik::test;

namespace {

const TagPath kFan = pathOf({"Processed Data", "Run", "F", "Fan1"});

double luminance(const QColor& c) {
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The window with a processed fan selected, shown at a size.
void showFan(TestWindow& w, int width, int height) {
    w->fanData = makeProject({20.0, 25.0}, 3);
    addProcessedRun(w->fanData);
    w->treeFrame->fillTree();
    w->resize(width, height);
    w->show();
    ASSERT_TRUE(w->treeFrame->select(kFan));
    QCoreApplication::processEvents();
}

}  // namespace

TEST(WindowLayout, SmallScreenKeepsAThirdForThePlot) {
    for (const QSize size : {QSize(1024, 600), QSize(1920, 1080)}) {
        SCOPED_TRACE(size.width());
        TestWindow w;
        showFan(w, size.width(), size.height());
        QSplitter* panes = w->paneSplitter();
        ASSERT_NE(panes, nullptr);
        ASSERT_EQ(panes->count(), 3);
        EXPECT_GE(w->plotFrame->width() * 3, w->width() - 3 * panes->handleWidth());
        // The settings pane scrolls when its screen is wider than its room.
        auto* scroll = qobject_cast<QScrollArea*>(panes->widget(1));
        ASSERT_NE(scroll, nullptr);
        EXPECT_EQ(scroll->widget(), w->optionFrame);
        if (w->optionFrame->minimumWidth() > scroll->viewport()->width())
            EXPECT_TRUE(scroll->horizontalScrollBar()->isVisible());
        w->hide();
    }
    // Text never shrinks below the system's size, whatever the screen.
    const int system = QFontDatabase::systemFont(QFontDatabase::GeneralFont).pointSize();
    EXPECT_DOUBLE_EQ(Look::screenScaleOf(), 1.0);
    EXPECT_GE(Look::forScale(0.53).font.pointSize(), std::min(system, 11));
}

// The plot's tick labels at a narrow plot never overlap.
TEST(WindowLayout, TickLabelsDoNotOverprintOnANarrowPlot) {
    TestWindow w;
    showFan(w, 1024, 600);
    QSplitter* panes = w->paneSplitter();
    const int total = panes->width();
    panes->setSizes({total / 2, total / 2 - 120, 120});  // the user drags the plot narrow
    QCoreApplication::processEvents();
    auto* canvas = w->plotFrame->findChild<QCustomPlot*>();
    ASSERT_NE(canvas, nullptr);
    canvas->replot();
    for (QCPAxis* axis : {canvas->xAxis, canvas->yAxis}) {
        QVector<double> ticks;
        QVector<QString> labels;
        axis->ticker()->generate(axis->range(), QLocale::c(), 'g', 6, ticks, nullptr, &labels);
        const QFontMetrics metrics(axis->tickLabelFont());
        for (int i = 1; i < ticks.size(); ++i) {
            const double gap = std::abs(axis->coordToPixel(ticks[i]) - axis->coordToPixel(ticks[i - 1]));
            const double need = axis == canvas->xAxis
                                    ? (metrics.horizontalAdvance(labels[i]) + metrics.horizontalAdvance(labels[i - 1])) / 2.0
                                    : metrics.height();
            EXPECT_GE(gap, need) << labels[i - 1].toStdString() << " / " << labels[i].toStdString();
        }
    }
}

// Under a dark desktop palette the fields and the line table stay light, the
// text on them dark, and a black line's swatch stands out from the table.
TEST(WindowPalette, DarkDesktopPaletteKeepsFieldsTablesAndSwatchesReadable) {
    const QPalette before = QApplication::palette();
    QPalette dark = before;
    for (auto role : {QPalette::Window, QPalette::Base, QPalette::Button, QPalette::AlternateBase})
        dark.setColor(role, QColor(0x30, 0x30, 0x30));
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        dark.setColor(role, QColor(0xd8, 0xd8, 0xd8));
    QApplication::setPalette(dark);
    {
        TestWindow w;
        showFan(w, 1600, 900);
        auto* map = dynamic_cast<interpolationPlot*>(w->optionFrame->frame());
        ASSERT_NE(map, nullptr);
        map->lineTable->rangeField->set("(20,25,5)");
        map->lineTable->addRemoveButton();  // the first line: black
        QTreeWidget* table = map->lineTable->tree();
        const QColor pane = w->optionFrame->palette().color(QPalette::Window);
        for (QWidget* widget : {static_cast<QWidget*>(table), static_cast<QWidget*>(map->title->control())}) {
            const QPalette p = widget->palette();
            EXPECT_GE(contrast(p.color(QPalette::Base), p.color(QPalette::Text)), 7.0);
            EXPECT_GT(luminance(p.color(QPalette::Base)), 0.5);  // light like the pane
            EXPECT_GT(luminance(pane), 0.5);
        }
        ASSERT_GE(table->topLevelItemCount(), 1);
        EXPECT_EQ(map->lineTable->lines().entry(0).value.textOr("Color"), "#000000");
        const QImage swatch = table->topLevelItem(0)->icon(0).pixmap(40, 16).toImage();
        QColor darkest(Qt::white);
        for (int y = 0; y < swatch.height(); ++y)
            for (int x = 0; x < swatch.width(); ++x) {
                const QColor c = swatch.pixelColor(x, y);
                if (c.alpha() > 200 && luminance(c) < luminance(darkest)) darkest = c;
            }
        EXPECT_GE(contrast(darkest, table->palette().color(QPalette::Base)), 7.0);
        w->hide();
    }
    QApplication::setPalette(before);
}
