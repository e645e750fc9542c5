// The plot canvas in the main window: the right-hand pane is a plotCanvas,
// and redrawing the selection (the window's updatePlot) draws the input
// plots onto it, or a processed fan through the performance map.
#include "MainWindow.h"
#include "frame/PlotPane.h"
#include "frame/plots/plotCanvas.h"
#include "frame/setting/settingFrame.h"
#include "plotting/InputPlots.h"
#include "plotting/PerformanceMap.h"

namespace brovik {
namespace {

PlotPaneParts makeCanvasPane(MainWindow& commander, QWidget* parent) {
    auto* canvas = new plotCanvas(parent, commander.smallFont.pointSizeF());
    canvas->setObjectName(QStringLiteral("plotCanvas"));
    canvas->setFileChooser([&commander](QWidget*, const QString& start) {
        return commander.dialogs().saveFileName(QStringLiteral("Select File"), start,
                                                QStringLiteral(".png File (*.png);;.svg File (*.svg)"));
    });
    canvas->setErrorReporter([&commander](QWidget*, const QString& message) {
        commander.dialogs().showError(QStringLiteral("Error"), message);
    });
    canvas->setMenuStyler([&commander](QMenu* menu) { commander.styleMenu(menu); });
    // Toggling an option redraws the selection from scratch; that redraw
    // ends in showPlot, which applies the options.
    QObject::connect(canvas, &plotCanvas::optionsChanged, &commander, [&commander] { commander.updateWindow(); });
    return {canvas, canvas};
}

// The active screen's "plot data": a property name, or none (-1).
std::optional<std::string> activePlotData(const MainWindow& commander) {
    if (!commander.optionFrame) return std::nullopt;
    const Value settings = commander.optionFrame->get();
    const Value* chosen = settings.get("plot data");
    if (chosen && chosen->isText()) return chosen->asText();
    return std::nullopt;
}

void drawSelection(MainWindow& commander, const TagPath& config, const std::optional<std::string>& type) {
    if (!commander.plotCanvas) return;
    PlotContext ctx;
    ctx.root = &commander.fanData;
    ctx.plotIndex = commander.plotIndex;
    ctx.plotData = activePlotData(commander);
    for (std::size_t i = 0; i < ctx.units.size() && i < commander.units.size(); ++i) ctx.units[i] = commander.units[i];
    // A setting of the map that cannot be drawn is reported on its own and
    // the rest of the map is still drawn.
    const ProcessedFanPlotter processed = processedFanPlotter([&commander](const std::string& message) {
        commander.dialogs().showError(QStringLiteral("Error"), QString::fromStdString(message));
    });
    if (auto error = updatePlot(*commander.plotCanvas, ctx, config, type, processed))
        commander.dialogs().showError(QStringLiteral("Error"), QString::fromStdString(*error));
}

const PlotPaneRegistrar paneRegistrar(makeCanvasPane);
const PlotDrawerRegistrar drawerRegistrar(drawSelection);

}  // namespace
}  // namespace brovik
