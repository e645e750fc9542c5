// SPDX-License-Identifier: GPL-3.0-or-later
#include "frame/plots/PlotItems.h"

#include <cmath>

namespace brovik {

// Paints labels, lines and markers on a QCustomPlot and works out tick positions and plain decimal
// tick labels for linear and logarithmic axes. The items keep their data in plot coordinates and
// convert it to pixels through the plot's xAxis and yAxis at each draw, so they follow whatever
// ranges are set when painting happens. The QCPAbstractItem base registers an item with its plot,
// which then owns it, so create items with new and don't delete them separately. Both tickers
// format labels through plainDecimal; the linear one first asks decimalsFor for a digit count
// common to its ticks.
RoundedLabelItem::RoundedLabelItem(QCustomPlot* plot, double x, double y, QString text, QColor color, QFont font,
                                   double rotation, bool leftAligned)
    : QCPAbstractItem(plot),
      x_(x),
      y_(y),
      text_(std::move(text)),
      color_(std::move(color)),
      font_(std::move(font)),
      rotation_(rotation),
      leftAligned_(leftAligned) {
    setClipToAxisRect(false);  // a label may stand out over the axes, as its curve ends there
}

// Moves the origin to the anchor, rotates, then shifts, so the label turns about its anchor rather
// than about its own corner.
void RoundedLabelItem::draw(QCPPainter* painter) {
    const QPointF anchor(parentPlot()->xAxis->coordToPixel(x_), parentPlot()->yAxis->coordToPixel(y_));
    if (!std::isfinite(anchor.x()) || !std::isfinite(anchor.y())) return;
    const QFontMetricsF fm(font_);
    const QRectF textBox(0, 0, fm.horizontalAdvance(text_), fm.height());
    const double pad = fm.height() * 0.2;
    QRectF box = textBox.adjusted(-pad, -pad * 0.5, pad, pad * 0.5);
    // The box starts at -pad, so the left-aligned shift puts its left edge, not the text's, on the
    // anchor. Otherwise the text's centre lands there.
    const QPointF shift = leftAligned_ ? QPointF(-box.left(), -textBox.center().y())
                                       : QPointF(-textBox.center().x(), -textBox.center().y());
    painter->save();
    painter->translate(anchor);
    // QPainter turns clockwise for positive angles; the negation makes positive rotation_
    // counterclockwise.
    if (rotation_ != 0) painter->rotate(-rotation_);
    painter->translate(shift);
    painter->setPen(Qt::NoPen);
    painter->setBrush(Qt::white);
    painter->setAntialiasing(true);
    const double radius = pad * 1.2;
    painter->drawRoundedRect(box, radius, radius);
    painter->setFont(font_);
    painter->setPen(color_);
    painter->drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter, text_);
    painter->restore();
}

PolylineItem::PolylineItem(QCustomPlot* plot, std::vector<QPointF> points, QPen pen)
    : QCPAbstractItem(plot), points_(std::move(points)), pen_(std::move(pen)) {}

void PolylineItem::draw(QCPPainter* painter) {
    if (points_.size() < 2) return;
    QCPAxis* xa = parentPlot()->xAxis;
    QCPAxis* ya = parentPlot()->yAxis;
    QPolygonF pixels;
    pixels.reserve(static_cast<qsizetype>(points_.size()));
    for (const QPointF& p : points_) pixels << QPointF(xa->coordToPixel(p.x()), ya->coordToPixel(p.y()));
    painter->setAntialiasing(true);
    const bool raster = painter->paintEngine() && painter->paintEngine()->type() == QPaintEngine::Raster;
    // Separate segments suit only opaque, solid pens: they overlap at the joints, which would show
    // as darker spots with a translucent pen, and a dash pattern would restart at each one.
    if (raster && pen_.style() == Qt::SolidLine && pen_.color().alpha() == 255 && pen_.widthF() > 1) {
        QPen segmentPen = pen_;
        // Square caps extend each segment by half the pen width, covering the gaps at the corners
        // that a polyline's joins would fill.
        segmentPen.setCapStyle(Qt::SquareCap);
        painter->setPen(segmentPen);
        QVector<QLineF> segments;
        segments.reserve(pixels.size() - 1);
        for (qsizetype i = 0; i + 1 < pixels.size(); ++i) segments << QLineF(pixels[i], pixels[i + 1]);
        painter->drawLines(segments);
        return;
    }
    painter->setPen(pen_);
    painter->drawPolyline(pixels);
}

MarkerSetItem::MarkerSetItem(QCustomPlot* plot, QCPScatterStyle::ScatterShape shape, double size,
                             std::vector<Mark> marks)
    : QCPAbstractItem(plot), shape_(shape), size_(size), marks_(std::move(marks)) {}

void MarkerSetItem::draw(QCPPainter* painter) {
    QCPAxis* xa = parentPlot()->xAxis;
    QCPAxis* ya = parentPlot()->yAxis;
    painter->setAntialiasing(true);
    for (const Mark& m : marks_) {
        // Crosses thicken with size but never below 1: size 12 gives a pen of 2, size 5 stays at
        // 1.
        QPen pen(m.color, shape_ == QCPScatterStyle::ssCross ? std::max(1.0, size_ / 6) : 1.0);
        QCPScatterStyle style(shape_, m.color, m.color, size_);
        style.setPen(pen);
        style.applyTo(painter, pen);
        style.drawShape(painter, xa->coordToPixel(m.x), ya->coordToPixel(m.y));
    }
}

QString plainDecimal(double value, int decimals) {
    if (std::fabs(value) < 0.5 * std::pow(10.0, -decimals)) value = 0;  // no "-0"
    return QString::number(value, 'f', decimals);
}

// Returns the fewest decimals, up to 12, at which all values become whole within a small tolerance
// for rounding noise. For 0, 0.25 and 0.5, 0.25 fails at 0 and 1 decimals and passes at 2, so the
// result is 2. An empty list gives 0.
int decimalsFor(const QVector<double>& values) {
    for (int d = 0; d <= 12; ++d) {
        const double scale = std::pow(10.0, d);
        bool exact = true;
        for (double v : values) {
            const double s = v * scale;
            if (std::fabs(s - std::round(s)) > 1e-6 * std::max(1.0, std::fabs(s))) {
                exact = false;
                break;
            }
        }
        if (exact) return d;
    }
    return 12;
}

void PlainTicker::generate(const QCPRange& range, const QLocale& locale, QChar formatChar, int precision,
                           QVector<double>& ticks, QVector<double>* subTicks, QVector<QString>* tickLabels) {
    // Passing nullptr keeps the base class from making labels; those below share one digit count,
    // such as 0.0, 0.5, 1.0.
    QCPAxisTicker::generate(range, locale, formatChar, precision, ticks, subTicks, nullptr);
    if (!tickLabels) return;
    const int d = decimalsFor(ticks);
    tickLabels->clear();
    for (double t : ticks) tickLabels->append(plainDecimal(t, d));
}

// Lists 2 to 9 times each power of ten within the range, in ascending order and without the powers
// themselves: 50 to 300 gives 50, 60, 70, 80, 90, 200, 300.
std::vector<double> logMinorTicks(double lower, double upper) {
    std::vector<double> out;
    // The negated comparisons also reject NaN.
    if (!(lower > 0) || !(upper > lower)) return out;
    const int first = static_cast<int>(std::floor(std::log10(lower)));
    const int last = static_cast<int>(std::ceil(std::log10(upper)));
    if (last - first > 300) return out;
    for (int k = first; k <= last; ++k)
        for (int m = 2; m <= 9; ++m) {
            const double v = m * std::pow(10.0, k);
            if (v >= lower && v <= upper) out.push_back(v);
        }
    return out;
}

void LogTicker::generate(const QCPRange& range, const QLocale&, QChar, int, QVector<double>& ticks,
                         QVector<double>* subTicks, QVector<QString>* tickLabels) {
    ticks.clear();
    if (subTicks) subTicks->clear();
    if (tickLabels) tickLabels->clear();
    const double lower = range.lower, upper = range.upper;
    if (!(lower > 0) || !(upper > lower)) return;
    const int first = static_cast<int>(std::floor(std::log10(lower)));
    const int last = static_cast<int>(std::ceil(std::log10(upper)));
    // Labelling every 1..9 x 10^k is readable over a few decades only; an
    // axis spanning little more than one decade labels them all anyway, as
    // it has hardly a power of ten to show.
    const bool every = (labelEveryTick_ && last - first <= 12) || std::log10(upper / lower) <= 1.3;
    // Thins the labelled powers on long axes: 30 decades give a stride of 2, so every second power
    // counted from first is major.
    const int stride = std::max(1, (last - first) / 12);
    for (int k = first; k <= last; ++k) {
        for (int m = 1; m <= 9; ++m) {
            const double v = m * std::pow(10.0, k);
            // The relative tolerance keeps a tick at either end of the range from being lost to
            // rounding in pow.
            if (v < lower * (1 - 1e-12) || v > upper * (1 + 1e-12)) continue;
            // 2 and 5 are labelled too while the axis spans a few decades.
            const bool major = m == 1 ? (k - first) % stride == 0 : every || ((m == 2 || m == 5) && last - first <= 6);
            if (major) ticks.append(v);
            else if (subTicks && last - first <= 30) subTicks->append(v);
        }
    }
    // Each label gets its own digit count from its magnitude: 0.02 has a floored logarithm of -2
    // and so 2 decimals, while 1000 needs none. The 1e-9 stops a logarithm just below a whole
    // number from adding a digit.
    if (tickLabels)
        for (double t : ticks) tickLabels->append(plainDecimal(t, std::max(0, -static_cast<int>(std::floor(std::log10(t) + 1e-9)))));
}

}  // namespace brovik
