// SPDX-License-Identifier: GPL-3.0-or-later
#include "plotting/RecordingCanvas.h"

#include <algorithm>

namespace brovik {

// The label is resolved through curveLabel at the moment of the call and stored with the curve, so
// an assertion sees the text and place a curve got, or no label, without repeating the rule.
void RecordingCanvas::plot(const std::vector<double>& x, const std::vector<double>& y,
                           const std::optional<std::string>& value, const PlotStyle& style, const ItemInfo& info) {
    calls.emplace_back("plot");
    curves.push_back(Curve{x, y, value, style, curveLabel(x, y, value), info});
}

void RecordingCanvas::placeText(const PlacedText& text) {
    calls.emplace_back("placeText");
    texts.push_back(text);
}

// The margins come from the default frame at 1600 x 1000, so a change of picture size goes wholly
// into the plot area: a picture 2000 wide gets a plot area 400 wider than the default. A picture
// smaller than its margins still gets an area of at least 1 each way. The call changes the layout
// only and is not added to calls.
void RecordingCanvas::setPictureSize(double width, double height) {
    const PlotFrame standard;
    pictureWidth = width;
    pictureHeight = height;
    plotFrame.left = standard.left;
    plotFrame.top = standard.top;
    plotFrame.width = std::max(1.0, width - standard.left - (1600 - standard.left - standard.width));
    plotFrame.height = std::max(1.0, height - standard.top - (1000 - standard.top - standard.height));
}

// Like plot, this stores the resolved marks beside the raw input, so both can be compared.
void RecordingCanvas::textPoints(const std::vector<double>& x, const std::vector<double>& y,
                                 const std::vector<double>& z, bool text, int prec, const PlotStyle& style) {
    calls.emplace_back("textPoints");
    pointSets.push_back(PointSet{x, y, z, text, prec, style, pointMarks(x, y, z, text, prec)});
}

void RecordingCanvas::legend(const std::vector<LegendSample>& lines, const std::vector<std::string>& labels) {
    calls.emplace_back("legend");
    legends.push_back(Legend{lines, labels});
}

void RecordingCanvas::hline(double y, const PlotStyle& style, const ItemInfo& info) {
    calls.emplace_back("hline");
    hlines.push_back(Line{y, style, info});
}

void RecordingCanvas::vline(double x, const PlotStyle& style, const ItemInfo& info) {
    calls.emplace_back("vline");
    vlines.push_back(Line{x, style, info});
}

// Counts as a show, but leaves no "showPlot" in calls; label does the same.
void RecordingCanvas::title(const std::string& text) {
    calls.emplace_back("title");
    titleText = text;
    ++shows;
}

void RecordingCanvas::label(const std::string& xlab, const std::string& ylab) {
    calls.emplace_back("label");
    xlabel = xlab;
    ylabel = ylab;
    ++shows;
}

void RecordingCanvas::limits(std::pair<double, double> xlim, std::pair<double, double> ylim) {
    calls.emplace_back("limits");
    axisLimits.apply(xlim, ylim);
}

// Drops what was drawn and resets the limits. The shows count, the picture size and plotFrame stay
// as they are, so a redraw keeps its layout.
void RecordingCanvas::clearPlot() {
    calls.emplace_back("clearPlot");
    curves.clear();
    pointSets.clear();
    hlines.clear();
    vlines.clear();
    legends.clear();
    texts.clear();
    titleText.clear();
    xlabel.clear();
    ylabel.clear();
    axisLimits.reset();
}

void RecordingCanvas::showPlot() {
    calls.emplace_back("showPlot");
    ++shows;
}

}  // namespace brovik
