// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QMenu>
#include <QPainter>
#include <QSignalSpy>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <cmath>

#include "frame/plots/PlotItems.h"
#include "frame/plots/PlotCanvas.h"

using namespace brovik;

namespace {

template <typename T>
std::vector<T*> itemsOf(plotCanvas& c) {
    std::vector<T*> out;
    for (int i = 0; i < c.itemCount(); ++i)
        if (auto* it = dynamic_cast<T*>(c.item(i))) out.push_back(it);
    return out;
}

// Drawn lines on the main layer (curves, hline, vline).
int curveCount(plotCanvas& c) {
    int n = 0;
    for (auto* line : itemsOf<PolylineItem>(c)) n += line->layer()->name() == "main";
    return n;
}

QAction* findAction(QMenu* menu, const QString& text) {
    for (QAction* a : menu->actions()) {
        if (a->text() == text) return a;
        if (a->menu())
            if (QAction* inner = findAction(a->menu(), text)) return inner;
    }
    return nullptr;
}

// Every drawing operation once, some of it reaching far beyond fixed limits.
void drawShowcase(plotCanvas& c) {
    c.clearPlot();
    c.plot({0, 2, 5, 8, 6}, {1, 3, 4, 2, 1}, std::string("25.0end"), PlotStyle().withColor(colors::black));
    c.plot({-50, 0, 5, 10, 60}, {-20, 2, 6, 8, 40}, std::string("70 %"),
           PlotStyle().withColor(Rgba{0x24, 0x7b, 0xa0, 255}).withLineStyle(LineStyle::Dashed).withLineWidth(2));
    c.plot({1, 3, 5}, {8, 7, 9}, std::nullopt,
           PlotStyle().withColor(colors::orange).withLineWidth(0).withMarker(Marker::Cross).withMarkerSize(8));
    c.textPoints({1, 2, 3, 4}, {5, 6, 7, 8}, {12.6, 2.5, 3.14159, 100}, true, 0, PlotStyle());
    c.textPoints({6, 7, 8}, {5, 6, 7}, {0, 0, 0}, false, 2, PlotStyle().withMarker(Marker::Circle).withMarkerSize(7));
    c.hline(5.5, PlotStyle().withColor(Rgba{255, 22, 84, 255}));
    c.vline(9, PlotStyle().withColor(Rgba{112, 193, 179, 255}).withLineStyle(LineStyle::Dashed));
    c.legend({LegendSample{PlotStyle().withColor(colors::black)}, LegendSample{PlotStyle().withColor(colors::orange)}},
             {"Size 24.0, RPM: 1750.0", "Size 30.0, RPM: 1450.0"});
    c.limits({0, 10}, {0, 10});
    c.title("Showcase");
    c.label("Volume Flow [CFM]", "Static Pressure [in.w.g.]");
    c.showPlot();
}

QString outputDir() {
    QDir dir(QDir::current().filePath("plot-output"));
    dir.mkpath(".");
    return dir.path();
}

}  // namespace

TEST(PlotCanvas, LabelsSitOnRoundedBoxesOverTheirCurves) {
    plotCanvas c;
    c.resize(800, 600);
    drawShowcase(c);
    c.layoutNow();
    auto labels = itemsOf<RoundedLabelItem>(c);
    std::vector<QString> texts;
    for (auto* l : labels) texts.push_back(l->text());
    // Point texts first (drawn with their sets), then the curve labels on top.
    ASSERT_EQ(labels.size(), 6u);
    EXPECT_EQ(texts, (std::vector<QString>{"x 13.0", "x 2.0", "x 3.0", "x 100.0", "25.0", "70 %"}));
    EXPECT_EQ(labels[4]->x(), 8);  // the largest x lies in the middle of the curve
    EXPECT_EQ(labels[4]->y(), 2);
    EXPECT_EQ(labels[4]->rotation(), 0);
    EXPECT_EQ(labels[5]->rotation(), 45);
    EXPECT_EQ(labels[5]->x(), 5);
    EXPECT_TRUE(c.legendBox()->visible());
    EXPECT_EQ(c.legendBox()->itemCount(), 2);
    EXPECT_EQ(c.titleText(), "Showcase");
    EXPECT_EQ(c.xAxis->label(), "Volume Flow [CFM]");
    EXPECT_EQ(c.maxlim(), (std::pair<double, double>{10, 10}));

    c.clearPlot();
    c.showPlot();
    c.layoutNow();
    EXPECT_TRUE(itemsOf<RoundedLabelItem>(c).empty());
    EXPECT_EQ(curveCount(c), 0);
    EXPECT_FALSE(c.legendBox()->visible());
    EXPECT_EQ(c.titleText(), "");
    EXPECT_EQ(c.xAxis->label(), "");
    EXPECT_EQ(c.maxlim(), (std::pair<double, double>{0, 0}));
}

TEST(PlotCanvas, LimitsFixTheAxesAndLogYStartsAtTheLeastPositiveValue) {
    plotCanvas c;
    c.resize(600, 400);
    c.clearPlot();
    c.plot({0, 50, 100}, {0, 0.2, 100}, std::nullopt, {});
    c.limits({0, 10}, {0, 5});
    c.limits({0, 8}, {0, 7});
    c.showPlot();
    c.layoutNow();
    EXPECT_EQ(c.xAxis->range(), QCPRange(0, 10));
    EXPECT_EQ(c.yAxis->range(), QCPRange(0, 7));
    EXPECT_EQ(c.xAxis->scaleType(), QCPAxis::stLinear);

    c.setOptions({.grid = true, .xlog = false, .ylog = true});
    c.layoutNow();
    EXPECT_EQ(c.yAxis->scaleType(), QCPAxis::stLogarithmic);
    // Nothing drawn hides below the axis: it starts at the data's least positive value.
    EXPECT_EQ(c.yAxis->range(), QCPRange(0.2, 7));

    // Without fixed limits the upper end stays automatic.
    c.clearPlot();
    c.plot({1, 2}, {0.5, 80}, std::nullopt, {});
    c.layoutNow();
    EXPECT_EQ(c.yAxis->range().lower, 0.5);
    EXPECT_GT(c.yAxis->range().upper, 80);
}

TEST(PlotCanvas, LogYLabelsEveryTickInPlainDecimals) {
    plotCanvas c;
    c.resize(600, 800);
    c.setOptions({.grid = true, .xlog = false, .ylog = true});
    c.clearPlot();
    c.plot({0, 1}, {0.02, 100}, std::nullopt, {});
    c.limits({0, 1}, {0.02, 100});
    c.layoutNow();
    const QVector<QString> labels = c.yAxis->tickVectorLabels();
    // From the least positive value drawn, 0.02, up to 100.
    QStringList expected;
    for (int m = 2; m <= 9; ++m) expected << QString("0.0%1").arg(m);
    for (int m = 1; m <= 9; ++m) expected << QString("0.%1").arg(m);
    for (int k : {1, 10})
        for (int m = 1; m <= 9; ++m) expected << QString::number(m * k);
    expected << "100";
    EXPECT_EQ(QStringList(labels.begin(), labels.end()), expected);
    // The grid lies at the minor ticks of the log axis (2..9 times 0.01, 0.1,
    // 1 and 10) and at the labelled ticks of the linear axis, dashed and thin.
    int across = 0, upright = 0;
    for (auto* line : itemsOf<PolylineItem>(c))
        if (line->layer()->name() == "grid") {
            const auto& p = line->points();
            (p.front().y() == p.back().y() ? across : upright) += 1;
            EXPECT_EQ(line->pen().dashPattern(), (QVector<qreal>{10, 20}));
        }
    EXPECT_EQ(across, 32);
    EXPECT_GE(upright, 3);

    // Linear ticks are plain decimals too, even for large values.
    c.setOptions({});
    c.clearPlot();
    c.plot({0, 1}, {0, 2.5e6}, std::nullopt, {});
    c.layoutNow();
    for (const QString& t : c.yAxis->tickVectorLabels()) {
        EXPECT_FALSE(t.contains('e')) << t.toStdString();
    }
}

TEST(PlotCanvas, OptionMenuTogglesAndAsksForARedraw) {
    plotCanvas c;
    QSignalSpy spy(&c, &plotCanvas::optionsChanged);
    auto menu = c.makeMenu();
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[0]->text(), "Options");
    EXPECT_EQ(menu->actions()[1]->text(), "Save Plot");
    QStringList checks;
    for (QAction* a : menu->actions()[0]->menu()->actions()) {
        checks << a->text();
        EXPECT_TRUE(a->isCheckable());
        EXPECT_FALSE(a->isChecked());
    }
    EXPECT_EQ(checks, (QStringList{"Grid", "log(x)", "log(y)"}));
    findAction(menu.get(), "log(y)")->trigger();
    EXPECT_TRUE(c.options().ylog);
    EXPECT_EQ(spy.count(), 1);
    // A new menu shows the state.
    auto again = c.makeMenu();
    EXPECT_TRUE(findAction(again.get(), "log(y)")->isChecked());
    findAction(again.get(), "log(y)")->trigger();
    EXPECT_FALSE(c.options().ylog);
}

TEST(PlotCanvas, SavePlotWritesImagesAReaderOpens) {
    QTemporaryDir tmp;
    plotCanvas c;
    c.resize(640, 480);
    drawShowcase(c);
    std::vector<QString> starts;
    QString answer;
    c.setFileChooser([&](QWidget*, const QString& start) {
        starts.push_back(start);
        return answer;
    });
    std::vector<QString> errors;
    c.setErrorReporter([&](QWidget*, const QString& m) { errors.push_back(m); });

    // No extension: PNG with ".png" appended, at the on-screen size.
    answer = tmp.filePath("plot");
    c.savePlot();
    QImageReader png(tmp.filePath("plot.png"));
    EXPECT_EQ(png.format(), "png");
    const QImage image = png.read();
    ASSERT_FALSE(image.isNull()) << png.errorString().toStdString();
    EXPECT_EQ(image.size(), QSize(640, 480));
    EXPECT_EQ(image.pixelColor(2, 2), QColor("#F3F3F3"));

    // The next dialog opens at the file chosen before; cancelling writes nothing.
    answer = QString();
    c.savePlot();
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_EQ(starts[0], "/");
    EXPECT_EQ(starts[1], tmp.filePath("plot"));
    EXPECT_EQ(c.filename(), tmp.filePath("plot"));

    answer = tmp.filePath("plot.svg");
    c.savePlot();
    QSvgRenderer svg(tmp.filePath("plot.svg"));
    ASSERT_TRUE(svg.isValid());
    EXPECT_EQ(svg.viewBox(), QRect(0, 0, 640, 480));

    // A folder that does not exist: the failure is shown with the file and cause, nothing claimed.
    answer = tmp.filePath("missing/plot.png");
    c.savePlot();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "Cannot write " + tmp.filePath("missing/plot.png") + ": the folder does not exist");
    EXPECT_TRUE(QDir(tmp.path()).entryList({"*.png", "*.svg"}).size() == 2);
}

TEST(PlotCanvas, SvgStaysInsideThePlotArea) {
    // Curves and lines far beyond the fixed limits must not spill into the
    // figure's margins, whatever the SVG reader makes of clip paths.
    plotCanvas c;
    c.resize(800, 600);
    drawShowcase(c);
    const QString path = outputDir() + "/showcase.svg";
    ASSERT_TRUE(c.writeImage(path));
    ASSERT_TRUE(c.writeImage(outputDir() + "/showcase.png"));
    QSvgRenderer svg(path);
    ASSERT_TRUE(svg.isValid());
    QImage img(800, 600, QImage::Format_ARGB32);
    img.fill(Qt::magenta);
    QPainter p(&img);
    svg.render(&p, QRectF(0, 0, 800, 600));
    p.end();
    const QRect area = c.axisRect()->rect();
    const QColor background("#F3F3F3");
    auto marginIsClean = [&](QRect strip) {
        for (int y = strip.top(); y <= strip.bottom(); ++y)
            for (int x = strip.left(); x <= strip.right(); ++x)
                if (img.pixelColor(x, y) != background) {
                    ADD_FAILURE() << "drawn at " << x << "," << y << ": " << img.pixelColor(x, y).name().toStdString();
                    return false;
                }
        return true;
    };
    // Right of the plot area (above the last x tick label), and the strip
    // above it beside the title; a wide line ending on the border may reach
    // half its width beyond it.
    EXPECT_TRUE(marginIsClean(QRect(QPoint(area.right() + 4, 0), QPoint(799, area.bottom()))));
    EXPECT_TRUE(marginIsClean(QRect(QPoint(area.right() - 150, 0), QPoint(area.right(), area.top() - 4))));
    // The plot area itself has been drawn white with content in it.
    EXPECT_EQ(img.pixelColor(area.left() + 3, area.top() + 3), QColor(Qt::white));
}
