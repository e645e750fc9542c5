// SPDX-License-Identifier: GPL-3.0-or-later
#include "frame/plots/DataSheetPage.h"

#include <QFont>
#include <QFontMetricsF>
#include <QIODevice>
#include <QImage>
#include <QPdfWriter>
#include <QSvgGenerator>
#include <cmath>

#include "png/PngWriter.h"
#include "frame/plots/PlotCanvas.h"

namespace brovik {

namespace {

// The page is laid out in points (1/72 inch).
constexpr double kMargin = 42;
constexpr double kLine = 13;  // one text line of the body font
constexpr double kBodySize = 8.5;
constexpr double kChartFontSize = 7;

QFont font(double points, bool bold = false) {
    QFont f("Arial");
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

// Draws one chart of the sheet into rect through a plot canvas of that size.
template <typename Draw>
void paintChart(QCPPainter& painter, const QRectF& rect, bool vector, Draw draw) {
    // The canvas is a parentless widget that lives for this one chart and is never shown; it only
    // serves to lay the chart out and paint it.
    plotCanvas canvas(nullptr, kChartFontSize);
    // Widgets have whole-pixel sizes, so the rectangle is rounded; one canvas pixel then covers
    // one point of the page.
    canvas.resize(static_cast<int>(std::lround(rect.width())), static_cast<int>(std::lround(rect.height())));
    draw(canvas);
    // The drawing calls only queue a replot, which would need the event loop; this lays the figure
    // out at once, so that toPainter finds finished items.
    canvas.layoutNow();
    // The saved state keeps the shift from reaching whatever is painted after this chart.
    painter.save();
    painter.translate(rect.topLeft());
    if (vector) painter.setMode(QCPPainter::pmVectorized);
    canvas.toPainter(&painter, canvas.width(), canvas.height());
    painter.restore();
}

// Paints top to bottom with y as the running cursor. All lengths are points, so the caller must
// set up the painter so that one unit is one point, by resolution or by scale.
void paintSheet(QCPPainter& painter, QSizeF page, const DataSheetInput& in, const DataSheetText& text,
                bool vector) {
    painter.fillRect(QRectF(QPointF(0, 0), page), Qt::white);
    painter.setPen(Qt::black);
    const double width = page.width() - 2 * kMargin;
    double y = kMargin;

    // Heading and title.
    painter.setFont(font(16, true));
    painter.drawText(QRectF(kMargin, y, width, 22), Qt::AlignLeft | Qt::AlignVCenter,
                     QString::fromStdString(text.heading));
    y += 24;
    painter.setFont(font(11, true));
    painter.drawText(QRectF(kMargin, y, width, 16), Qt::AlignLeft | Qt::AlignVCenter,
                     QString::fromStdString(text.title));
    y += 20;
    painter.drawLine(QPointF(kMargin, y), QPointF(kMargin + width, y));
    y += 8;

    // Facts on the left, the operating point's table on the right.
    const double half = width / 2 - 8;
    // Both columns start level and grow on their own; the longer one decides where the notes
    // begin.
    double left = y, right = y;
    // Each fact takes one line: a bold label in a column 95 points wide, then its value in the
    // rest of the left half.
    for (const auto& [label, value] : text.facts) {
        painter.setFont(font(kBodySize, true));
        painter.drawText(QRectF(kMargin, left, 95, kLine), Qt::AlignLeft | Qt::AlignVCenter,
                         QString::fromStdString(label));
        painter.setFont(font(kBodySize));
        painter.drawText(QRectF(kMargin + 95, left, half - 95, kLine), Qt::AlignLeft | Qt::AlignVCenter,
                         QString::fromStdString(value));
        left += kLine;
    }
    // The 8 points here and the 8 taken off half leave a 16 point gutter. On a page 595 wide,
    // width is 511, half 247.5 and tx 305.5, so the table ends at 553, the right margin.
    const double tx = kMargin + width / 2 + 8;
    painter.setFont(font(kBodySize, true));
    painter.drawText(QRectF(tx, right, half, kLine), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Operating Point"));
    right += kLine + 2;
    for (std::size_t i = 0; i < text.table.size(); ++i) {
        const DataSheetRow& row = text.table[i];
        // Shades rows 0, 2, 4 and so on; the fill has to come before the row's texts or it would
        // cover them.
        if (i % 2 == 0) painter.fillRect(QRectF(tx, right, half, kLine), QColor(0xF3, 0xF3, 0xF3));
        painter.setFont(font(kBodySize));
        painter.drawText(QRectF(tx + 3, right, half * 0.55, kLine), Qt::AlignLeft | Qt::AlignVCenter,
                         QString::fromStdString(row.label));
        // Values are right-aligned and end at 82 % of the table's width, units start at 85 %,
        // which leaves a small gap between number and unit.
        painter.drawText(QRectF(tx + half * 0.55, right, half * 0.27, kLine), Qt::AlignRight | Qt::AlignVCenter,
                         QString::fromStdString(row.value));
        painter.drawText(QRectF(tx + half * 0.85, right, half * 0.15, kLine), Qt::AlignLeft | Qt::AlignVCenter,
                         QString::fromStdString(row.unit));
        right += kLine;
    }
    y = std::max(left, right) + 10;

    // Notes, then the charts share what is left.
    painter.setFont(font(kBodySize - 0.5));
    // Measured for the painter's own device, so that the wrapped height found here matches the
    // text as it is drawn.
    const QFontMetricsF metrics(painter.font(), painter.device());
    for (const std::string& note : text.notes) {
        const QString line = QStringLiteral("\u2022 ") + QString::fromStdString(note);
        // The height of 1000 is only room to wrap in; the box that comes back has the height the
        // note really needs, and y advances by that.
        const QRectF box = metrics.boundingRect(QRectF(kMargin, y, width, 1000), Qt::TextWordWrap, line);
        painter.drawText(QRectF(kMargin, y, width, box.height()), Qt::TextWordWrap, line);
        y += box.height() + 2;
    }
    y += 6;
    const double footer = 14;
    // The charts get what the texts leave. On a page 842 high with y at 286 that is 842 - 42 - 14
    // - 286 = 500, split into 310 for the curves and, after a gap of 4, 186 for the power chart.
    const double chartsHeight = page.height() - kMargin - footer - y;
    const double pressureHeight = std::floor(chartsHeight * 0.62);
    paintChart(painter, QRectF(kMargin, y, width, pressureHeight), vector,
               [&](plotCanvas& c) { drawDataSheetCurves(c, in); });
    paintChart(painter, QRectF(kMargin, y + pressureHeight + 4, width, chartsHeight - pressureHeight - 4), vector,
               [&](plotCanvas& c) { drawDataSheetPower(c, in); });

    painter.setFont(font(7));
    painter.setPen(Qt::darkGray);
    // The footer repeats the value of the first fact beside the date; the test for empty facts
    // guards front(), which is undefined on an empty vector.
    painter.drawText(QRectF(kMargin, page.height() - kMargin - footer + 4, width, footer),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     QString::fromStdString(text.facts.empty() ? std::string() : text.facts.front().second) +
                         QStringLiteral(" \u00b7 ") + QString::fromStdString(in.date));
}

}  // namespace

QPageSize dataSheetPage(const DataSheetText& text, std::optional<QPageSize::PageSizeId> chosen) {
    return QPageSize(chosen.value_or(text.letter ? QPageSize::Letter : QPageSize::A4));
}

bool writeDataSheet(QIODevice& device, SheetFormat format, const DataSheetInput& in,
                    std::optional<QPageSize::PageSizeId> pageId, int dpi) {
    const DataSheetText text = dataSheetText(in);
    const QPageSize page = dataSheetPage(text, pageId);
    const QSizeF points = page.size(QPageSize::Point);
    const QString title = QString::fromStdString(text.title);
    // Declared outside the switch, the painter outlives the device objects made in the cases, so
    // each case ends it before its device is destroyed.
    QCPPainter painter;
    switch (format) {
        case SheetFormat::Pdf: {
            QPdfWriter writer(&device);
            writer.setCreator(QStringLiteral("Brovik"));
            writer.setTitle(title);
            // At 72 dots per inch one device unit is one point, which is what paintSheet counts
            // in.
            writer.setResolution(72);
            writer.setPageSize(page);
            // No margins here, because paintSheet keeps its own and expects the origin at the
            // page's corner.
            writer.setPageMargins(QMarginsF(0, 0, 0, 0));
            if (!painter.begin(&writer)) return false;
            painter.setMode(QCPPainter::pmVectorized);
            paintSheet(painter, points, in, text, true);
            return painter.end();
        }
        case SheetFormat::Svg: {
            QSvgGenerator generator;
            generator.setOutputDevice(&device);
            generator.setTitle(title);
            generator.setResolution(72);
            generator.setSize(points.toSize());
            generator.setViewBox(QRectF(QPointF(0, 0), points));
            if (!painter.begin(&generator)) return false;
            paintSheet(painter, points, in, text, true);
            return painter.end();
        }
        case SheetFormat::Png: {
            // At 150 dpi the scale is about 2.083, so a page of 595 x 842 points becomes 1240 x
            // 1754 pixels.
            const double scale = dpi / 72.0;
            QImage image(QSize(static_cast<int>(std::lround(points.width() * scale)),
                               static_cast<int>(std::lround(points.height() * scale))),
                         QImage::Format_RGB32);
            // Laid out in points: fonts take their point size as that many units.
            const int pointsPerMetre = static_cast<int>(std::lround(72 / 0.0254));
            image.setDotsPerMeterX(pointsPerMetre);
            image.setDotsPerMeterY(pointsPerMetre);
            image.fill(Qt::white);
            if (!painter.begin(&image)) return false;
            painter.setRenderHint(QPainter::Antialiasing);
            // Lets line widths grow with the scale set next, as the text and shapes do.
            painter.setMode(QCPPainter::pmNonCosmetic);
            painter.scale(scale, scale);
            paintSheet(painter, points, in, text, false);
            painter.end();
            // The encoder takes the row stride in pixels, hence the division by the 4 bytes of an
            // RGB32 pixel.
            const std::string png = encodePngRgb(reinterpret_cast<const std::uint32_t*>(image.constBits()),
                                                 image.width(), image.height(), image.bytesPerLine() / 4);
            // A short write counts as failure.
            return device.write(png.data(), qint64(png.size())) == qint64(png.size());
        }
    }
    return false;
}

}  // namespace brovik
