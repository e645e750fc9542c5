// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A canvas that draws nothing and records what it was asked to draw, with the
// labels, point annotations and axis limits resolved by the shared rules. The
// tests of every plot assert on it.

#include <string>
#include <vector>

#include "plotting/Canvas.h"

namespace brovik {

class RecordingCanvas : public Canvas {
public:
    struct Curve {
        std::vector<double> x, y;
        std::optional<std::string> value;
        PlotStyle style;
        std::optional<CurveLabel> label;  // as resolved by curveLabel
        ItemInfo info;
    };
    struct PointSet {
        std::vector<double> x, y, z;
        bool text = false;
        int prec = 2;
        PlotStyle style;
        std::vector<PointMark> marks;  // as resolved by pointMarks
    };
    struct Line {
        double at = 0;
        PlotStyle style;
        ItemInfo info;
    };
    struct Legend {
        std::vector<LegendSample> lines;
        std::vector<std::string> labels;
    };

    void plot(const std::vector<double>& x, const std::vector<double>& y, const std::optional<std::string>& value,
              const PlotStyle& style, const ItemInfo& info = {}) override;
    void placeText(const PlacedText& text) override;
    PlotFrame frame() const override { return plotFrame; }
    void textPoints(const std::vector<double>& x, const std::vector<double>& y, const std::vector<double>& z,
                    bool text, int prec, const PlotStyle& style) override;
    void legend(const std::vector<LegendSample>& lines, const std::vector<std::string>& labels) override;
    void hline(double y, const PlotStyle& style, const ItemInfo& info = {}) override;
    void vline(double x, const PlotStyle& style, const ItemInfo& info = {}) override;
    void title(const std::string& text) override;
    void label(const std::string& xlab, const std::string& ylab) override;
    void limits(std::pair<double, double> xlim, std::pair<double, double> ylim) override;
    void clearPlot() override;
    void showPlot() override;

    // What is on the canvas since the last clearPlot.
    std::vector<Curve> curves;
    std::vector<PointSet> pointSets;
    std::vector<Line> hlines, vlines;
    std::vector<Legend> legends;
    std::vector<PlacedText> texts;
    std::string titleText, xlabel, ylabel;
    AxisLimits axisLimits;
    // The picture the drawing is laid out for (1600 x 1000 by default).
    double pictureWidth = 1600, pictureHeight = 1000;
    PlotFrame plotFrame;
    // Lays the picture out at another size: the plot area keeps its margins.
    void setPictureSize(double width, double height);

    // Every call in order by its operation name ("plot", "textPoints",
    // "legend", "hline", "vline", "title", "label", "limits", "clearPlot",
    // "showPlot"); kept across clearPlot.
    std::vector<std::string> calls;
    int shows = 0;  // showPlot calls, including those of title and label
};

}  // namespace brovik
