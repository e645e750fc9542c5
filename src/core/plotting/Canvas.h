#pragma once
// The abstract plot canvas the plotting logic draws onto. The app implements
// it with QCustomPlot, the tests with a recording canvas, the command-line
// tool with the Qt implementation on the offscreen platform.

#include <optional>
#include <string>
#include <vector>

namespace brovik {

// A colour as red, green, blue (0..255) and alpha (255 opaque).
struct Rgba {
    int r = 0, g = 0, b = 0, a = 255;
    friend bool operator==(const Rgba&, const Rgba&) = default;
};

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
};

// One legend sample: the colour (and style) of a line.
struct LegendSample {
    PlotStyle style;
};

class Canvas {
public:
    virtual ~Canvas() = default;

    // A polyline; a label containing "end" is a curve-end label, any other a
    // 45-degree middle label.
    virtual void plot(const std::vector<double>& x, const std::vector<double>& y,
                      const std::optional<std::string>& value, const PlotStyle& style) = 0;
    // Measured points coloured by plasma over y; with text, the "x " value labels.
    virtual void textPoints(const std::vector<double>& x, const std::vector<double>& y,
                            const std::vector<double>& z, bool text, int prec, const PlotStyle& style) = 0;
    virtual void legend(const std::vector<LegendSample>& lines, const std::vector<std::string>& labels) = 0;
    virtual void hline(double y, const PlotStyle& style) = 0;
    virtual void vline(double x, const PlotStyle& style) = 0;
    virtual void title(const std::string& text) = 0;
    virtual void label(const std::string& xlab, const std::string& ylab) = 0;
    virtual void limits(std::pair<double, double> xlim, std::pair<double, double> ylim) = 0;
    virtual void clearPlot() = 0;
    virtual void showPlot() = 0;
};

}  // namespace brovik
