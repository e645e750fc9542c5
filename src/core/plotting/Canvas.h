// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The abstract plot canvas the plotting logic draws onto. The app implements
// it with QCustomPlot, the tests with a recording canvas, the command-line
// tool with the Qt implementation on the offscreen platform.
//
// The rules every canvas shares (where a curve label sits, what a measured
// point annotation reads and which colour it takes, how `limits` fixes the
// axes) are the free functions below, so that every implementation agrees.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "plotting/Colors.h"

namespace brovik {

enum class LineStyle { Solid, Dashed };
enum class Marker { None, Circle, Cross };

// Unset parts take the canvas defaults: a solid line of the default width,
// no markers, the default marker size.
struct PlotStyle {
    std::optional<Rgba> color;
    std::optional<double> lineWidth;  // 0 draws no line
    std::optional<LineStyle> lineStyle;
    std::optional<Marker> marker;
    std::optional<double> markerSize;

    // Chained setters: PlotStyle().withColor(colors::black).withLineWidth(2).
    PlotStyle& withColor(Rgba c) { color = c; return *this; }
    PlotStyle& withLineWidth(double w) { lineWidth = w; return *this; }
    PlotStyle& withLineStyle(LineStyle s) { lineStyle = s; return *this; }
    PlotStyle& withMarker(Marker m) { marker = m; return *this; }
    PlotStyle& withMarkerSize(double s) { markerSize = s; return *this; }

    friend bool operator==(const PlotStyle&, const PlotStyle&) = default;
};

// Defaults of unset style parts, shared by all canvases.
inline constexpr double kDefaultLineWidth = 1.5;
inline constexpr double kDefaultMarkerSize = 6.0;
inline constexpr Rgba kDefaultColor{0x1f, 0x77, 0xb4, 255};

// One legend sample: the colour (and style) of a line.
struct LegendSample {
    PlotStyle style;
    friend bool operator==(const LegendSample&, const LegendSample&) = default;
};

// What a drawn item stands for, so that a recording of the drawing can say
// it: role "curve", "iso", "limit", "border", "scaled", "measured", "duty";
// for iso-lines and curves the property and the value they show.
struct ItemInfo {
    std::string role;
    std::string property;
    std::optional<double> value;
    friend bool operator==(const ItemInfo&, const ItemInfo&) = default;
};

// A label whose place the plotting logic chose: the text, upright and
// centred on (x, y) in data units, in the colour on the label box.
struct PlacedText {
    std::string text;
    double x = 0, y = 0;
    Rgba color;
    std::string role;  // "curve-label", "iso-label"
    friend bool operator==(const PlacedText&, const PlacedText&) = default;
};

// The plot area in pixels of the picture (left, top, width, height) and the
// kinds of the axes, for laying out labels.
struct PlotFrame {
    double left = 80, top = 50, width = 1490, height = 880;
    bool xlog = false, ylog = false;
};

class Canvas {
public:
    virtual ~Canvas() = default;

    // A polyline; a label containing "end" is a curve-end label, any other a
    // 45-degree middle label (see curveLabel).
    virtual void plot(const std::vector<double>& x, const std::vector<double>& y,
                      const std::optional<std::string>& value, const PlotStyle& style,
                      const ItemInfo& info = {}) = 0;
    // A label at the place the caller chose.
    virtual void placeText(const PlacedText& text) = 0;
    // The plot area and the size of a label's box in pixels. The defaults
    // suit a 1600 x 1000 picture at the base font; canvases that draw know better.
    virtual PlotFrame frame() const { return PlotFrame{}; }
    virtual std::pair<double, double> textSize(const std::string& text) const;
    // Measured points coloured by plasma over y; with text, the "x " value
    // labels (see pointMarks).
    virtual void textPoints(const std::vector<double>& x, const std::vector<double>& y,
                            const std::vector<double>& z, bool text, int prec, const PlotStyle& style) = 0;
    virtual void legend(const std::vector<LegendSample>& lines, const std::vector<std::string>& labels) = 0;
    // Lines across the whole plot area.
    virtual void hline(double y, const PlotStyle& style, const ItemInfo& info = {}) = 0;
    virtual void vline(double x, const PlotStyle& style, const ItemInfo& info = {}) = 0;
    // Both set their texts and then redraw (showPlot).
    virtual void title(const std::string& text) = 0;
    virtual void label(const std::string& xlab, const std::string& ylab) = 0;
    // Fixes an axis to its range when the range's high value exceeds the
    // largest high value fixed since clearPlot (see AxisLimits).
    virtual void limits(std::pair<double, double> xlim, std::pair<double, double> ylim) = 0;
    virtual void clearPlot() = 0;
    virtual void showPlot() = 0;
};

// ---------------------------------------------------------------------------
// Shared rules

// Where a curve's label goes.
struct CurveLabel {
    std::string text;
    double x = 0, y = 0;    // the anchor; the text is centred on it
    double rotation = 0;    // degrees, counter-clockwise
    bool atEnd = false;     // a curve-end label
    friend bool operator==(const CurveLabel&, const CurveLabel&) = default;
};

// The label of a curve for `plot`'s value: a value containing "end" shows the
// text before the first "end" at the point of largest x (the first of equal
// ones; not-a-number x values are passed over), unrotated; any other value
// shows whole at the middle point (index n / 2), turned by 45 degrees.
// nullopt without a value or without a point to anchor at.
std::optional<CurveLabel> curveLabel(const std::vector<double>& x, const std::vector<double>& y,
                                     const std::optional<std::string>& value);

// One measured point of `textPoints` as drawn.
struct PointMark {
    double x = 0, y = 0;
    Rgba color;
    std::string text;  // "x 12.0" in text mode, empty otherwise
    friend bool operator==(const PointMark&, const PointMark&) = default;
};

// The colour of each point is plasma at (y - min y) / (max y - min y) over
// the call's y values (the map's middle colour when they are all equal); in
// text mode the text is "x " and z rounded half to even to prec decimals, in
// the shortest form that reads back (x 12.0). Points beyond the shortest of
// the three sequences are left out.
std::vector<PointMark> pointMarks(const std::vector<double>& x, const std::vector<double>& y,
                                  const std::vector<double>& z, bool text, int prec);

// The least positive of the values, where a logarithmic axis starts; nullopt
// when there is none.
std::optional<double> leastPositive(const std::vector<double>& values);

// The `limits` rule: an axis takes a range when its high value exceeds the
// largest high value set since the last reset (`maxlim`, [0, 0] after a reset).
struct AxisLimits {
    double maxX = 0, maxY = 0;  // maxlim
    std::optional<std::pair<double, double>> x, y;  // fixed ranges, nullopt = automatic

    void reset() { *this = AxisLimits{}; }
    void apply(std::pair<double, double> xlim, std::pair<double, double> ylim);
};

}  // namespace brovik
