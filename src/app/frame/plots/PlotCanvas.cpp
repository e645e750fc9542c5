// SPDX-License-Identifier: GPL-3.0-or-later
#include "frame/plots/PlotCanvas.h"

#include <QBuffer>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QImageWriter>
#include <QMenu>
#include <QMessageBox>
#include <QPageSize>
#include <QPdfWriter>
#include <QSvgGenerator>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <tuple>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "files/AtomicFile.h"
#include "png/PngWriter.h"
#include "frame/plots/PlotItems.h"

namespace brovik {
namespace {

QColor toQColor(const Rgba& c) { return QColor(c.r, c.g, c.b, c.a); }

// One infinite or NaN end is enough to reject the pair.
bool finiteRange(const std::pair<double, double>& r) { return std::isfinite(r.first) && std::isfinite(r.second); }

// The automatic range of some values: their extent plus 5 % on each side
// (in log10 space on a logarithmic axis).
std::pair<double, double> autoRange(const std::vector<double>& values, bool log) {
    // Starting inverted makes lo > hi afterwards mean that no value was usable. Linear example: 0
    // to 10 gives -0.5 to 10.5. Logarithmic: 1 to 100 spans 2 decades, so 0.1 decade is added at
    // each end, about 0.79 to 126.
    double lo = INFINITY, hi = -INFINITY;
    for (double v : values) {
        // Values without a logarithm are left out on a logarithmic axis, so log10 below sees only
        // positive numbers.
        if (!std::isfinite(v) || (log && v <= 0)) continue;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    if (lo > hi) return log ? std::pair{1.0, 10.0} : std::pair{0.0, 1.0};
    if (log) {
        double a = std::log10(lo), b = std::log10(hi);
        const double span = b - a > 0 ? b - a : 1.0;
        // A single value gets half a decade on each side before the margin: 10 becomes about 2.8
        // to 35.5. Without this the range would be no more than its margins.
        if (b == a) {
            a -= 0.5;
            b += 0.5;
        }
        return {std::pow(10.0, a - 0.05 * span), std::pow(10.0, b + 0.05 * span)};
    }
    if (hi == lo) {
        // A single value is widened by 5 % of its size, 20 giving 19 to 21; zero has no size to
        // take a share of, so it gets a fixed width.
        const double d = lo == 0 ? 0.055 : 0.05 * std::fabs(lo);
        return {lo - d, hi + d};
    }
    const double m = 0.05 * (hi - lo);
    return {lo - m, hi + m};
}

// A picture's pixels in memory taken in 2 MiB pages where the system allows
// it: a plot fills every pixel once, and faulting in a 1600 x 1000 picture
// 4 KiB at a time cost more than drawing all of it.
QImage pictureImage(QSize pixels, QImage::Format format) {
#if defined(__linux__)
    constexpr std::size_t kHugePage = std::size_t(2) << 20;
    // Four bytes per pixel: 1600 x 1000 needs 6,400,000 bytes, rounded up to four pages of 2 MiB.
    // aligned_alloc wants a size that is a multiple of the alignment.
    const std::size_t bytes = std::size_t(pixels.width()) * std::size_t(pixels.height()) * 4;
    const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    // Pictures smaller than one such page, and failed allocations, fall through to an ordinary
    // QImage.
    if (void* memory = bytes >= kHugePage ? std::aligned_alloc(kHugePage, rounded) : nullptr) {
        ::madvise(memory, rounded, MADV_HUGEPAGE);  // a hint: refused, the pages are simply small
        // The image takes over the memory and calls std::free on it when its last copy goes. The
        // pixels start undefined, so the caller must fill or paint every one.
        return QImage(static_cast<uchar*>(memory), pixels.width(), pixels.height(), pixels.width() * 4, format,
                      std::free, memory);
    }
#endif
    return QImage(pixels, format);
}

const QString kFileFilter = ".png File (*.png);;.svg File (*.svg)";

}  // namespace

plotCanvas::plotCanvas(QWidget* parent, double basePointSize)
    : QCustomPlot(parent), basePointSize_(basePointSize) {
    setBackground(toQColor(colors::bglight));
    axisRect()->setBackground(Qt::white);
    // layoutScene enters the legend's samples itself; automatic entry would have them depend on
    // two places.
    setAutoAddPlottableToLegend(false);
    setNoAntialiasingOnDrag(false);
    setPlottingHint(QCP::phCacheLabels, true);
    // One paint buffer for the whole figure: nothing is drawn on the overlay.
    if (QCPLayer* overlay = layer("overlay")) overlay->setMode(QCPLayer::lmLogical);
    // The queued replot of a drawing pass paints at once, not one event later.
    setPlottingHint(QCP::phImmediateRefresh, true);
    // Qualified because this class's own legend() method hides the base class's member of that
    // name.
    QCustomPlot::legend->setFont(baseFont());
    QCustomPlot::legend->setBrush(QColor(255, 255, 255, 204));
    QCustomPlot::legend->setBorderPen(QPen(QColor(0xcc, 0xcc, 0xcc)));
    for (QCPAxis* axis : {xAxis, yAxis}) {
        axis->setTickLabelFont(baseFont());
        axis->setLabelFont(baseFont());
        axis->setTickLabelColor(toQColor(colors::black));
        axis->setLabelColor(toQColor(colors::black));
        axis->grid()->setVisible(false);
        axis->grid()->setSubGridVisible(false);
    }
    // A closed frame around the plot area: the top and right axes without ticks.
    for (QCPAxis* axis : {xAxis2, yAxis2}) {
        axis->setVisible(true);
        axis->setTicks(false);
        axis->setTickLabels(false);
    }
    // With this policy Qt emits customContextMenuRequested instead of opening a menu, which brings
    // the click to rightclick.
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, &plotCanvas::rightclick);
    // The figure is laid out once per repaint, however often a drawing pass
    // asked for it (title, label and showPlot each do).
    connect(this, &QCustomPlot::beforeReplot, this, [this] {
        // Done on every replot, dirty or not, because a resize changes the room for labels without
        // changing the scene.
        fitTickCounts();
        if (!dirty_) return;
        // Once cleared, later replots such as those after a resize repaint the existing items
        // without rebuilding them.
        dirty_ = false;
        layoutScene();
    });
    // Gives the empty canvas its axes and tickers before any data arrives.
    layoutScene();
}

plotCanvas::~plotCanvas() = default;

// Lowers the number of ticks asked for when the labels would crowd. With labels 60 pixels wide, an
// axis of 600 pixels gives 1200 / 180 = 6, capped at 5; 400 pixels give 4 and 100 pixels give 1.
void plotCanvas::fitTickCounts() {
    constexpr int kUsualTicks = 5;  // QCustomPlot's own choice, kept wherever it fits
    const QFontMetrics metrics(xAxis->tickLabelFont());
    // The room of a label: its text and a gap of two digits beside it (the
    // ticker may place a tick or two more than asked, hence half as much again).
    const QCPRange xRange = xAxis->range();
    // The two ends of the range stand in for all labels; the wider one counts.
    const int xLabel = std::max(metrics.horizontalAdvance(plainDecimal(xRange.lower, 2)),
                                metrics.horizontalAdvance(plainDecimal(xRange.upper, 2))) +
                       metrics.horizontalAdvance(QStringLiteral("00"));
    // Labels of the vertical axis stack, so their height matters: one line of text and one line of
    // gap.
    const int yLabel = 2 * metrics.height();
    // The axis rectangle may have no size before the first layout; the whole widget then serves as
    // the estimate.
    const int width = axisRect()->width() > 0 ? axisRect()->width() : this->width();
    const int height = axisRect()->height() > 0 ? axisRect()->height() : this->height();
    const auto fit = [&](QCPAxis* axis, int length, int label) {
        if (axis->scaleType() == QCPAxis::stLogarithmic || !axis->ticker()) return;
        axis->ticker()->setTickCount(std::clamp(2 * length / (3 * std::max(1, label)), 1, kUsualTicks));
    };
    fit(xAxis, width, xLabel);
    fit(yAxis, height, yLabel);
}

QFont plotCanvas::baseFont() const {
    // textSize(double, ...) makes the same font apart from the widget.
    QFont f("Arial");
    f.setPointSizeF(basePointSize_);
    return f;
}

// One point is 1/72 inch: at 96 dots per inch 1.5 points are 2 pixels.
double plotCanvas::pointsToPixels(double pt) const { return pt * logicalDpiY() / 72.0; }

QColor plotCanvas::colorFor(const PlotStyle& style) const { return toQColor(style.color.value_or(kDefaultColor)); }

QPen plotCanvas::penFor(const PlotStyle& style) const {
    const double width = style.lineWidth.value_or(kDefaultLineWidth);
    // A QPen of width 0 would still draw a one-pixel line, so no width has to mean no pen.
    // addPolyline tests for this style and creates nothing.
    if (width <= 0) return QPen(Qt::NoPen);
    QPen pen(colorFor(style), pointsToPixels(width));
    pen.setCapStyle(Qt::FlatCap);  // clipped ends stop at the border
    pen.setJoinStyle(Qt::BevelJoin);  // round joins cost trigonometry per vertex, invisible at these widths
    // Dash lengths count in pen widths: a pen 2 pixels wide draws 7.4 pixels and skips 3.2.
    if (style.lineStyle == LineStyle::Dashed) pen.setDashPattern({3.7, 1.6});
    return pen;
}

// --- Canvas --------------------------------------------------------------

void plotCanvas::plot(const std::vector<double>& x, const std::vector<double>& y,
                      const std::optional<std::string>& value, const PlotStyle& style, const ItemInfo&) {
    // Like the other drawing calls, this only records. The full data is kept, unclipped, so that
    // layoutScene can build the items again for other ranges or options.
    curves_.push_back(CurveRec{x, y, curveLabel(x, y, value), style});
}

void plotCanvas::placeText(const PlacedText& text) { texts_.push_back(text); }

PlotFrame plotCanvas::frame() const {
    PlotFrame f;
    f.xlog = options_.xlog;
    f.ylog = options_.ylog;
    const QRect r = axisRect()->rect();
    // The real rectangle is trusted only above 16 pixels each way; smaller ones are taken as not
    // yet laid out.
    if (r.width() > 16 && r.height() > 16) {
        f.left = r.left();
        f.top = r.top();
        f.width = r.width();
        f.height = r.height();
    } else {
        // Not laid out yet: the margins the axes usually take.
        f.left = 70;
        f.top = 20;
        // 70 on the left and 20 on the right make the 90 taken off here; an 800 x 600 widget
        // yields a frame of 710 x 530.
        f.width = std::max(16, width() - 90);
        f.height = std::max(16, height() - 70);
    }
    return f;
}

std::pair<double, double> plotCanvas::textSize(const std::string& text) const {
    return textSize(basePointSize_, text);
}

// Static, so that labels can be measured without a canvas. With a line height of 15 the pad is 3,
// and a text 40 wide gives a box of 46 x 18: two pads in width, but only one in height. It has to
// stay in step with how RoundedLabelItem draws its box.
std::pair<double, double> plotCanvas::textSize(double basePointSize, const std::string& text) {
    // The rounded box of RoundedLabelItem around the text, in the base font.
    QFont font("Arial");
    font.setPointSizeF(basePointSize);
    const QFontMetricsF fm(font);
    const double pad = fm.height() * 0.2;
    return {fm.horizontalAdvance(QString::fromStdString(text)) + 2 * pad, fm.height() + pad};
}

void plotCanvas::textPoints(const std::vector<double>& x, const std::vector<double>& y,
                            const std::vector<double>& z, bool text, int prec, const PlotStyle& style) {
    points_.push_back(PointsRec{pointMarks(x, y, z, text, prec), text, style});
}

void plotCanvas::legend(const std::vector<LegendSample>& lines, const std::vector<std::string>& labels) {
    // Lines and labels belong together by index; layoutScene uses as many pairs as the shorter
    // list allows.
    legendLines_ = lines;
    legendLabels_ = labels;
}

void plotCanvas::hline(double y, const PlotStyle& style, const ItemInfo&) {
    // Only the position is stored. The line's ends are taken from the axis ranges at layout, so it
    // spans the plot whatever limits are set later.
    straights_.push_back(StraightRec{true, y, style});
}
void plotCanvas::vline(double x, const PlotStyle& style, const ItemInfo&) {
    straights_.push_back(StraightRec{false, x, style});
}

void plotCanvas::title(const std::string& text) {
    title_ = text;
    showPlot();
}

void plotCanvas::label(const std::string& xlab, const std::string& ylab) {
    xlab_ = xlab;
    ylab_ = ylab;
    showPlot();
}

void plotCanvas::limits(std::pair<double, double> xlim, std::pair<double, double> ylim) {
    // Ranges that are not finite cannot be shown; they fix nothing.
    if (!finiteRange(xlim)) xlim = {NAN, NAN};
    // The pair falls as a whole: 0 to infinity loses its finite 0 too.
    if (!finiteRange(ylim)) ylim = {NAN, NAN};
    limits_.apply(xlim, ylim);
}

// Empties the records of a drawing pass, while the options and the last file name stay. The items
// on screen remain until the next layout, and no replot is asked for here, so the caller must
// finish with showPlot or layoutNow.
void plotCanvas::clearPlot() {
    curves_.clear();
    points_.clear();
    straights_.clear();
    texts_.clear();
    legendLines_.clear();
    legendLabels_.clear();
    title_.clear();
    xlab_.clear();
    ylab_.clear();
    limits_.reset();
}

void plotCanvas::showPlot() {
    // The flag must be set before the replot is queued, as the beforeReplot handler rebuilds the
    // scene only when it finds it set.
    dirty_ = true;
    replot(QCustomPlot::rpQueuedReplot);
}

// The immediate counterpart of showPlot: on return the scene is built and the axis rectangle has
// its size. Needed when the canvas is painted elsewhere without an event loop turn in between.
void plotCanvas::layoutNow() {
    dirty_ = true;
    replot(QCustomPlot::rpImmediateRefresh);
}

// --- Layout --------------------------------------------------------------

void plotCanvas::computeRanges() {
    std::vector<double> xs, ys;
    for (const auto& c : curves_) {
        xs.insert(xs.end(), c.x.begin(), c.x.end());
        ys.insert(ys.end(), c.y.begin(), c.y.end());
    }
    for (const auto& p : points_)
        for (const auto& m : p.marks) {
            xs.push_back(m.x);
            ys.push_back(m.y);
        }
    // A straight line widens only the axis it is placed on: a horizontal one at 5 adds 5 to the y
    // values and nothing to x.
    for (const auto& s : straights_) (s.horizontal ? ys : xs).push_back(s.at);

    auto settle = [](const std::optional<std::pair<double, double>>& fixed, const std::vector<double>& values,
                     bool log) {
        // Fixed limits win over the automatic range, which is used only where none were set.
        auto range = fixed.value_or(autoRange(values, log));
        if (fixed && log && (range.first <= 0 || range.second <= 0)) {
            // A logarithmic axis cannot reach zero: keep the data's lower end.
            const auto a = autoRange(values, true);
            // For limits of 0 to 100, data whose automatic range starts at 1.7 gives 1.7, while
            // data starting at 19 gives 10, a tenth of the upper end, so that at least one decade
            // shows. If the upper end is not positive either, the data's own range supplies both.
            if (range.first <= 0) range.first = std::min(a.first, range.second > 0 ? range.second / 10 : a.first);
            if (range.second <= 0) range.second = a.second;
        }
        // Equal ends would make an axis without length and divide by zero in placeLegend; 5 to 5
        // becomes 4.75 to 5.25 on a linear axis.
        if (range.first == range.second) range = autoRange({range.first}, log);
        return AxisRange{range.first, range.second, log};
    };
    xRange_ = settle(limits_.x, xs, options_.xlog);
    yRange_ = settle(limits_.y, ys, options_.ylog);
    // A logarithmic axis starts at the least positive value drawn, so that
    // nothing of the data is hidden below its lower end.
    for (auto [range, values, log] : {std::tuple{&xRange_, &xs, options_.xlog}, std::tuple{&yRange_, &ys, options_.ylog}}) {
        if (!log) continue;
        // This also overrides a fixed lower limit: with limits of 1 to 100 and data from 5, the
        // axis starts at 5. It is left alone when the least value is not below the upper end, as
        // that would leave the axis empty or turn it round.
        if (auto least = leastPositive(*values); least && *least < range->upper) range->lower = *least;
    }
}

void plotCanvas::addPolyline(const std::vector<double>& x, const std::vector<double>& y, const PlotStyle& style,
                             const QString& layerName) {
    // Needs the current xRange_ and yRange_, so computeRanges must have run.
    const QPen pen = penFor(style);
    if (pen.style() == Qt::NoPen) return;
    // A curve that leaves the plot area and comes back yields several pieces; each becomes an item
    // of its own, so no line joins them across the gap.
    for (const Polyline& piece : clipPolyline(x, y, xRange_, yRange_)) {
        std::vector<QPointF> points(piece.x.size());
        for (std::size_t k = 0; k < points.size(); ++k) points[k] = QPointF(piece.x[k], piece.y[k]);
        // The plot owns an item from its construction on; clearItems in layoutScene deletes it, so
        // nobody else may.
        auto* line = new PolylineItem(this, std::move(points), pen);
        line->setLayer(layerName);
    }
}

void plotCanvas::addMarkers(const std::vector<double>& x, const std::vector<double>& y, const PlotStyle& style) {
    // Curves have no markers unless the style names one, unlike the point sets in layoutScene,
    // which default to circles.
    const Marker marker = style.marker.value_or(Marker::None);
    if (marker == Marker::None) return;
    std::vector<MarkerSetItem::Mark> marks;
    const QColor color = colorFor(style);
    // Stops at the shorter list, so x and y of unequal length are not read past their end. Points
    // outside the ranges are dropped rather than clipped.
    for (std::size_t k = 0; k < std::min(x.size(), y.size()); ++k)
        if (xRange_.contains(x[k]) && yRange_.contains(y[k])) marks.push_back({x[k], y[k], color});
    if (marks.empty()) return;
    new MarkerSetItem(this, marker == Marker::Cross ? QCPScatterStyle::ssCross : QCPScatterStyle::ssDisc,
                      pointsToPixels(style.markerSize.value_or(kDefaultMarkerSize)), std::move(marks));
}

// Reads the tickers and ranges, so layoutScene calls it only after both are set for this layout.
void plotCanvas::addGrid() {
    QPen pen(QColor(0xb0, 0xb0, 0xb0), pointsToPixels(0.5));
    pen.setDashPattern({10, 20});  // 5 points on, 10 off, in units of the 0.5 point width
    auto line = [&](std::vector<double> x, std::vector<double> y) {
        for (const Polyline& piece : clipPolyline(x, y, xRange_, yRange_)) {
            std::vector<QPointF> points(piece.x.size());
            for (std::size_t k = 0; k < points.size(); ++k) points[k] = QPointF(piece.x[k], piece.y[k]);
            auto* gridLine = new PolylineItem(this, std::move(points), pen);
            // This layer lies beneath the default one in QCustomPlot, which keeps the grid behind
            // the curves.
            gridLine->setLayer("grid");
        }
    };
    // Logarithmic axes: at their minor ticks; linear axes: at their labelled ticks.
    auto positions = [](QCPAxis* axis, const AxisRange& r) {
        if (r.log) return logMinorTicks(r.lower, r.upper);
        QVector<double> ticks;
        // A reversed axis has lower above upper, but the ticker expects them in order, hence min
        // and max. Only positions are wanted, so the outputs for sub-ticks and labels are null.
        axis->ticker()->generate(QCPRange(std::min(r.lower, r.upper), std::max(r.lower, r.upper)), QLocale::c(),
                                 'g', 6, ticks, nullptr, nullptr);
        return std::vector<double>(ticks.begin(), ticks.end());
    };
    for (double v : positions(xAxis, xRange_)) line({v, v}, {yRange_.lower, yRange_.upper});
    for (double v : positions(yAxis, yRange_)) line({xRange_.lower, xRange_.upper}, {v, v});
}

void plotCanvas::placeLegend() {
    // The corner of the plot area that covers the fewest drawn points.
    const double w = 0.38, h = std::min(0.9, 0.06 * static_cast<double>(legendLines_.size()) + 0.04);
    // Position along the axis from 0 at its lower end to 1 at its upper: 10 on a logarithmic axis
    // from 1 to 1000 is at one third. On a reversed axis both differences change sign, so 0 is
    // still the left or bottom edge.
    auto frac = [](double v, const AxisRange& r) {
        if (r.log) return (std::log10(v) - std::log10(r.lower)) / (std::log10(r.upper) - std::log10(r.lower));
        return (v - r.lower) / (r.upper - r.lower);
    };
    struct Corner {
        Qt::Alignment align;
        double x0, y0;
    };
    // The order settles ties: min_element returns the first of equal counts, so an empty plot has
    // its legend at the top right.
    const Corner corners[] = {{Qt::AlignTop | Qt::AlignRight, 1 - w, 1 - h},
                              {Qt::AlignTop | Qt::AlignLeft, 0, 1 - h},
                              {Qt::AlignBottom | Qt::AlignLeft, 0, 0},
                              {Qt::AlignBottom | Qt::AlignRight, 1 - w, 0}};
    std::size_t counts[4] = {0, 0, 0, 0};
    auto count = [&](double x, double y) {
        // Points that are not visible cannot be covered. The test also keeps values without a
        // logarithm away from frac.
        if (!xRange_.contains(x) || !yRange_.contains(y)) return;
        const double fx = frac(x, xRange_), fy = frac(y, yRange_);
        // No early exit, as a point can lie in two corners: with many lines the top and bottom
        // boxes overlap.
        for (int i = 0; i < 4; ++i)
            if (fx >= corners[i].x0 && fx <= corners[i].x0 + w && fy >= corners[i].y0 && fy <= corners[i].y0 + h)
                ++counts[i];
    };
    // Only the vertices are counted, so a long segment crossing a corner between two points does
    // not weigh against it.
    for (const auto& c : curves_)
        for (std::size_t k = 0; k < std::min(c.x.size(), c.y.size()); ++k) count(c.x[k], c.y[k]);
    for (const auto& p : points_)
        for (const auto& m : p.marks) count(m.x, m.y);
    const int best = static_cast<int>(std::min_element(counts, counts + 4) - counts);
    // Inset 0 is the legend, which QCustomPlot places there when it is constructed.
    axisRect()->insetLayout()->setInsetAlignment(0, corners[best].align);
}

// Rebuilds everything visible from the records and options. The order matters: old items go first,
// then ranges are computed, then the axes take them, and only then are items made, because
// clipping, grid and legend placement all read the ranges. It does not repaint; callers come from
// a replot or paint the scene themselves.
void plotCanvas::layoutScene() {
    clearPlottables();
    clearItems();
    QCustomPlot::legend->clearItems();
    computeRanges();

    for (auto [axis, range] : {std::pair{xAxis, xRange_}, std::pair{yAxis, yRange_}}) {
        axis->setScaleType(range.log ? QCPAxis::stLogarithmic : QCPAxis::stLinear);
        if (range.log) axis->setTicker(QSharedPointer<LogTicker>::create(axis == yAxis));
        else axis->setTicker(QSharedPointer<PlainTicker>::create());
        axis->setSubTicks(range.log);
        // A QCPRange has to be in ascending order, so direction is carried apart: limits of 10 to
        // 0 become the range 0 to 10 with the axis reversed.
        axis->setRangeReversed(range.lower > range.upper);
        axis->setRange(std::min(range.lower, range.upper), std::max(range.lower, range.upper));
    }
    if (options_.grid) addGrid();

    for (const auto& c : curves_) {
        addPolyline(c.x, c.y, c.style);
        addMarkers(c.x, c.y, c.style);
    }
    for (const auto& s : straights_) {
        if (s.horizontal) addPolyline({xRange_.lower, xRange_.upper}, {s.at, s.at}, s.style);
        else addPolyline({s.at, s.at}, {yRange_.lower, yRange_.upper}, s.style);
    }
    const QFont font = baseFont();
    for (const auto& p : points_) {
        // Marks of a text set are shown as labels at their positions, and the rest of the loop,
        // which builds markers, is skipped.
        if (p.text) {
            for (const auto& m : p.marks)
                if (!m.text.empty() && xRange_.contains(m.x) && yRange_.contains(m.y))
                    new RoundedLabelItem(this, m.x, m.y, QString::fromStdString(m.text), toQColor(m.color), font, 0,
                                         true);
            continue;
        }
        const Marker marker = p.style.marker.value_or(Marker::Circle);
        // All marks of a set go into one item, each with its own colour, instead of one item per
        // point.
        std::vector<MarkerSetItem::Mark> marks;
        for (const auto& m : p.marks)
            if (xRange_.contains(m.x) && yRange_.contains(m.y)) marks.push_back({m.x, m.y, toQColor(m.color)});
        if (!marks.empty() && marker != Marker::None)
            new MarkerSetItem(this, marker == Marker::Cross ? QCPScatterStyle::ssCross : QCPScatterStyle::ssDisc,
                              pointsToPixels(p.style.markerSize.value_or(kDefaultMarkerSize)), std::move(marks));
    }
    // Labels last, so that they lie over every line.
    for (const auto& t : texts_) {
        if (!xRange_.contains(t.x) || !yRange_.contains(t.y)) continue;
        new RoundedLabelItem(this, t.x, t.y, QString::fromStdString(t.text), toQColor(t.color), font, 0, false);
    }
    for (const auto& c : curves_) {
        if (!c.label || !xRange_.contains(c.label->x) || !yRange_.contains(c.label->y)) continue;
        new RoundedLabelItem(this, c.label->x, c.label->y, QString::fromStdString(c.label->text), colorFor(c.style),
                             font, c.label->rotation, false);
    }

    const std::size_t samples = std::min(legendLines_.size(), legendLabels_.size());
    for (std::size_t i = 0; i < samples; ++i) {
        // A graph without data: it draws nothing in the plot and exists only to give the legend a
        // line sample and a name. The plot owns it, and clearPlottables removes it at the next
        // layout.
        auto* sample = new QCPGraph(xAxis, yAxis);
        PlotStyle style = legendLines_[i].style;
        sample->setPen(penFor(style));
        sample->setName(QString::fromStdString(legendLabels_[i]));
        sample->addToLegend();
    }
    QCustomPlot::legend->setVisible(samples > 0);
    // After the ranges and records are settled, since the choice of corner counts the points in
    // view.
    if (samples > 0) placeLegend();

    if (!title_.empty()) {
        // The title's element survives from layout to layout; a row is inserted only when there is
        // none, or each layout would push the plot further down.
        if (!titleElement_) {
            plotLayout()->insertRow(0);
            titleElement_ = new QCPTextElement(this, QString(), font);
            titleElement_->setTextColor(toQColor(colors::black));
            plotLayout()->addElement(0, 0, titleElement_);
        }
        titleElement_->setText(QString::fromStdString(title_));
    } else if (titleElement_) {
        // remove deletes the element and simplify closes the emptied row. The pointer must then be
        // null, so that a later title makes a new element instead of using the deleted one.
        plotLayout()->remove(titleElement_);
        plotLayout()->simplify();
        titleElement_ = nullptr;
    }
    xAxis->setLabel(QString::fromStdString(xlab_));
    yAxis->setLabel(QString::fromStdString(ylab_));
}

// --- Menu and saving -----------------------------------------------------

std::unique_ptr<QMenu> plotCanvas::makeMenu() {
    auto menu = std::make_unique<QMenu>(this);
    QMenu* opts = menu->addMenu("Options");
    // The pointer to member lets one helper serve all three options, both for showing the present
    // state and for changing it.
    auto check = [&](const QString& text, bool Options::*which) {
        QAction* a = opts->addAction(text);
        a->setCheckable(true);
        a->setChecked(options_.*which);
        connect(a, &QAction::triggered, this, [this, which] { toggle(which); });
    };
    check("Grid", &Options::grid);
    check("log(x)", &Options::xlog);
    check("log(y)", &Options::ylog);
    connect(menu->addAction("Save Plot"), &QAction::triggered, this, &plotCanvas::savePlot);
    // The submenu is a menu of its own and is styled separately.
    if (styler_) {
        styler_(menu.get());
        styler_(opts);
    }
    return menu;
}

void plotCanvas::rightclick(const QPoint& pos) {
    // Built anew for each click, so the ticks show the current options. exec returns once the menu
    // is closed, after which the pointer deletes it.
    auto menu = makeMenu();
    menu->exec(mapToGlobal(pos));
}

void plotCanvas::toggle(bool Options::*which) {
    options_.*which = !(options_.*which);
    // A listener is expected to draw the selection again and end in showPlot; without one the
    // canvas redraws itself from its records.
    if (isSignalConnected(QMetaMethod::fromSignal(&plotCanvas::optionsChanged))) emit optionsChanged();
    else showPlot();
}

void plotCanvas::savePlot() {
    // The window can supply its own dialog; otherwise Qt's is used, starting from the last name
    // chosen.
    const QString chosen = chooser_ ? chooser_(this, filename_)
                                    : QFileDialog::getSaveFileName(this, "Select File", filename_, kFileFilter);
    // An empty name means the dialog was cancelled, and the earlier name is kept.
    if (chosen.isEmpty()) return;
    // Stored before writing, so the next dialog starts from this name even if the write fails.
    filename_ = chosen;
    if (!writeImage(chosen)) {
        const QString message = writeError_;
        if (reporter_) reporter_(this, message);
        else QMessageBox::critical(this, "Error", message);
    }
}

// Ensures a suffix that can be written: "a" becomes "a.png" and "a.SVG" stays, as the comparison
// is in lower case. An ending that is no image format is kept as part of the name, so "fan.v2"
// becomes "fan.v2.png".
QString plotCanvas::imageFileName(const QString& name) {
    const QString suffix = QFileInfo(name).suffix().toLower();
    if (suffix == "png" || suffix == "svg") return name;
    if (!suffix.isEmpty() && QImageWriter::supportedImageFormats().contains(suffix.toLatin1())) return name;
    return name + ".png";
}

// Returns the path really written, which can differ from the name given by an added suffix. On
// failure it returns nothing and leaves the reason in writeError_, which savePlot shows.
std::optional<QString> plotCanvas::writeImage(const QString& name) {
    const QString path = imageFileName(name);
    const QString suffix = QFileInfo(path).suffix().toLower();
    const int w = std::max(1, width()), h = std::max(1, height());
    // Drawn into memory, then written whole or not at all through the one
    // atomic path every file takes.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    bool drawn;
    if (suffix == "png" || suffix == "svg") {
        drawn = writePicture(buffer, suffix == "png" ? PictureFormat::Png : PictureFormat::Svg, QSize(w, h));
    } else {
        // Formats other than PNG and SVG go through a pixmap. The scene is laid out here directly,
        // so a pending layout counts as done.
        dirty_ = false;
        layoutScene();
        drawn = toPixmap(w, h, 1.0).toImage().save(&buffer, suffix.toLatin1().constData());
    }
    // The text describes the latest call only, so an earlier failure must not linger.
    writeError_.clear();
    if (!drawn) {
        writeError_ = QStringLiteral("Cannot write %1: the picture could not be drawn").arg(path);
        return std::nullopt;
    }
    try {
        writeFileAtomically(path.toStdString(),
                            std::string_view(buffer.data().constData(), static_cast<std::size_t>(buffer.data().size())));
    } catch (const FileWriteError& e) {
        writeError_ = QString::fromStdString(e.message());
        return std::nullopt;
    }
    return path;
}

QImage plotCanvas::paintPng(QSize pixels) {
    const int w = std::max(1, width()), h = std::max(1, height());
    // The figure keeps its layout and is enlarged: a canvas 800 pixels wide painted at 1600 gives
    // a factor of 2 and, at 96 x 2 dots per inch, 7559 dots per metre.
    const double sx = double(pixels.width()) / w, sy = double(pixels.height()) / h;
    // A figure drawn sx times as large is a print at sx times the screen's
    // nominal 96 dots per inch.
    const double dotsPerMetre = 96.0 * sx / 0.0254;
    dirty_ = false;
    layoutScene();
    // An opaque figure (the usual one) is painted as RGB, for the engine's
    // fast PNG writer; one with transparency as ARGB, for Qt's.
    const bool opaque = mBackgroundBrush.style() == Qt::SolidPattern && mBackgroundBrush.color().alpha() == 255;
    QImage image = pictureImage(pixels, opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
    // toPainter paints an opaque background over every pixel itself.
    if (!opaque) image.fill(Qt::transparent);
    QCPPainter painter;
    // A null image tells writePicture that painting failed.
    if (!painter.begin(&image)) return {};
    if (sx != 1.0 || sy != 1.0) {
        // Drawn larger, cosmetic pens would stay one pixel wide.
        painter.setMode(QCPPainter::pmNonCosmetic);
        painter.scale(sx, sy);
    }
    // Still given the widget's size, not the picture's, since the painter's scale does the
    // enlarging.
    toPainter(&painter, w, h);
    painter.end();
    // Only now: an image's resolution sizes the text painted on it.
    image.setDotsPerMeterX(qRound(dotsPerMetre));
    image.setDotsPerMeterY(qRound(dotsPerMetre));
    return image;
}

// The format chosen in paintPng picks the encoder: RGB32 goes to the engine's writer, with the row
// stride in pixels of 4 bytes, and anything else to Qt's.
std::optional<std::string> plotCanvas::encodePng(const QImage& image) {
    if (image.format() == QImage::Format_RGB32)
        return encodePngRgb(reinterpret_cast<const std::uint32_t*>(image.constBits()), image.width(), image.height(),
                            image.bytesPerLine() / 4, image.dotsPerMeterX());
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) return std::nullopt;
    return bytes.toStdString();
}

bool plotCanvas::writePicture(QIODevice& device, PictureFormat format, QSize pixels) {
    if (format == PictureFormat::Png) {
        const QImage image = paintPng(pixels);
        const auto png = image.isNull() ? std::nullopt : encodePng(image);
        // Both a failed encoding and a short write come back as false.
        return png && device.write(png->data(), qint64(png->size())) == qint64(png->size());
    }
    const int w = std::max(1, width()), h = std::max(1, height());
    const double sx = double(pixels.width()) / w, sy = double(pixels.height()) / h;
    // A title set for the document goes before the one drawn on the figure.
    const QString documentTitle = documentTitle_.isEmpty() ? QString::fromStdString(title_) : documentTitle_;
    dirty_ = false;
    layoutScene();
    QCPPainter painter;
    // Drawn larger, cosmetic pens would stay one pixel wide.
    const auto beginScaled = [&](QPaintDevice* target) {
        // Called only after the target is fully configured, as size and resolution must be known
        // when painting begins.
        if (!painter.begin(target)) return false;
        if (sx != 1.0 || sy != 1.0) {
            painter.setMode(QCPPainter::pmNonCosmetic);
            painter.scale(sx, sy);
        }
        return true;
    };
    switch (format) {
        case PictureFormat::Png:
            break;  // above
        case PictureFormat::Svg: {
            QSvgGenerator generator;
            generator.setOutputDevice(&device);
            generator.setSize(pixels);
            generator.setViewBox(QRect(QPoint(0, 0), pixels));
            generator.setTitle(documentTitle);
            generator.setDescription(QStringLiteral("Drawn by Brovik"));
            // With the widget's resolution, a font's point size covers as many units as on screen,
            // so the text still fits the layout.
            generator.setResolution(logicalDpiX());
            if (!beginScaled(&generator)) return false;
            toPainter(&painter, w, h);
            return painter.end();
        }
        case PictureFormat::Pdf: {
            // The page holds the canvas's pixels at the screen's resolution,
            // so text keeps its point size on paper.
            QPdfWriter writer(&device);
            writer.setCreator(QStringLiteral("Brovik"));
            writer.setTitle(documentTitle);
            writer.setResolution(logicalDpiX());
            // At 96 dots per inch a canvas of 800 x 600 becomes a page of 600 x 450 points. The
            // page follows the widget's size, and the requested pixels play no part.
            const double toPoints = 72.0 / logicalDpiX();
            // ExactMatch keeps Qt from replacing the size by a standard one that happens to be
            // close.
            writer.setPageSize(QPageSize(QSizeF(w * toPoints, h * toPoints), QPageSize::Point, QString(),
                                         QPageSize::ExactMatch));
            writer.setPageMargins(QMarginsF(0, 0, 0, 0));
            // No scaling here: the writer's resolution already makes one unit equal to one widget
            // pixel.
            if (!painter.begin(&writer)) return false;
            painter.setMode(QCPPainter::pmVectorized);
            toPainter(&painter, w, h);
            // The painter must end while the writer still exists, since the writer is destroyed
            // with this block.
            return painter.end();
        }
    }
    return false;
}

}  // namespace brovik
