#include "plotting/RecordingCanvas.h"

namespace brovik {

void RecordingCanvas::plot(const std::vector<double>& x, const std::vector<double>& y,
                           const std::optional<std::string>& value, const PlotStyle& style) {
    calls.emplace_back("plot");
    curves.push_back(Curve{x, y, value, style, curveLabel(x, y, value)});
}

void RecordingCanvas::textPoints(const std::vector<double>& x, const std::vector<double>& y,
                                 const std::vector<double>& z, bool text, int prec, const PlotStyle& style) {
    calls.emplace_back("textPoints");
    pointSets.push_back(PointSet{x, y, z, text, prec, style, pointMarks(x, y, z, text, prec)});
}

void RecordingCanvas::legend(const std::vector<LegendSample>& lines, const std::vector<std::string>& labels) {
    calls.emplace_back("legend");
    legends.push_back(Legend{lines, labels});
}

void RecordingCanvas::hline(double y, const PlotStyle& style) {
    calls.emplace_back("hline");
    hlines.push_back(Line{y, style});
}

void RecordingCanvas::vline(double x, const PlotStyle& style) {
    calls.emplace_back("vline");
    vlines.push_back(Line{x, style});
}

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

void RecordingCanvas::clearPlot() {
    calls.emplace_back("clearPlot");
    curves.clear();
    pointSets.clear();
    hlines.clear();
    vlines.clear();
    legends.clear();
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
