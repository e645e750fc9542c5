// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The pieces QCustomPlot lacks for the plot canvas: curve labels on a rounded
// white box, sets of coloured markers, and axis tickers that write plain
// decimals (on a logarithmic axis optionally at every 1..9 x 10^k).

#include <qcustomplot.h>

#include <QString>
#include <vector>

namespace brovik {

// Text centred on (or, left-aligned, starting at) a point in data
// coordinates, turned by `rotation` degrees counter-clockwise, on a rounded
// white box without border.
class RoundedLabelItem : public QCPAbstractItem {
public:
    RoundedLabelItem(QCustomPlot* plot, double x, double y, QString text, QColor color, QFont font,
                     double rotation, bool leftAligned);
    double selectTest(const QPointF&, bool, QVariant* = nullptr) const override { return -1; }

    const QString& text() const { return text_; }
    double x() const { return x_; }
    double y() const { return y_; }
    double rotation() const { return rotation_; }
    QColor color() const { return color_; }

protected:
    void draw(QCPPainter* painter) override;

private:
    double x_, y_;
    QString text_;
    QColor color_;
    QFont font_;
    double rotation_;
    bool leftAligned_;
};

// A polyline in data coordinates, drawn in the given order (the points need
// not run along x, as iso-lines do not). On a raster device an opaque solid
// line wider than a pixel is drawn as separate segments with square caps,
// which covers the joins and spares the painter the far slower stroking of
// one joined path; other lines, and every line on a vector device, are
// drawn as one polyline.
class PolylineItem : public QCPAbstractItem {
public:
    PolylineItem(QCustomPlot* plot, std::vector<QPointF> points, QPen pen);
    double selectTest(const QPointF&, bool, QVariant* = nullptr) const override { return -1; }
    const std::vector<QPointF>& points() const { return points_; }
    const QPen& pen() const { return pen_; }

protected:
    void draw(QCPPainter* painter) override;

private:
    std::vector<QPointF> points_;
    QPen pen_;
};

// Markers of one shape at points in data coordinates, each in its colour.
class MarkerSetItem : public QCPAbstractItem {
public:
    struct Mark {
        double x, y;
        QColor color;
    };
    MarkerSetItem(QCustomPlot* plot, QCPScatterStyle::ScatterShape shape, double size, std::vector<Mark> marks);
    double selectTest(const QPointF&, bool, QVariant* = nullptr) const override { return -1; }
    const std::vector<Mark>& marks() const { return marks_; }

protected:
    void draw(QCPPainter* painter) override;

private:
    QCPScatterStyle::ScatterShape shape_;
    double size_;
    std::vector<Mark> marks_;
};

// Linear ticks labelled as plain decimals with as many digits as the step needs.
class PlainTicker : public QCPAxisTicker {
public:
    void generate(const QCPRange& range, const QLocale& locale, QChar formatChar, int precision,
                  QVector<double>& ticks, QVector<double>* subTicks, QVector<QString>* tickLabels) override;
};

// Logarithmic ticks at 1..9 x 10^k, labelled as plain decimals: with
// labelEveryTick (or over little more than a decade) each of them is a
// labelled tick, otherwise only the powers of ten are and the others are
// minor ticks.
class LogTicker : public QCPAxisTicker {
public:
    explicit LogTicker(bool labelEveryTick) : labelEveryTick_(labelEveryTick) {}
    void generate(const QCPRange& range, const QLocale& locale, QChar formatChar, int precision,
                  QVector<double>& ticks, QVector<double>* subTicks, QVector<QString>* tickLabels) override;

private:
    bool labelEveryTick_;
};

// The positions 2..9 x 10^k inside [lower, upper]: the minor ticks of a log axis.
std::vector<double> logMinorTicks(double lower, double upper);

// A tick value as a plain decimal with `decimals` digits ("0.02", "300", never "3e+02").
QString plainDecimal(double value, int decimals);
// The fewest decimals (0..12) that write every value exactly enough.
int decimalsFor(const QVector<double>& values);

}  // namespace brovik
