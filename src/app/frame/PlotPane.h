#pragma once
// The seam between the window and the plot side. The window's right-hand
// pane and the drawing of the selection are registered by the plot code in
// a .cpp of its own:
//
//   static brovik::PlotPaneRegistrar reg(makePane);      // the canvas widget
//   static brovik::PlotDrawerRegistrar reg2(drawSelection); // updatePlot
//
// Until something is registered the pane is a plain, empty widget and a
// redraw draws nothing.

#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "model/TagPath.h"

namespace brovik {

class MainWindow;

class Canvas;

// The pane's widget and the canvas it draws on (nullptr when it has none).
struct PlotPaneParts {
    QWidget* widget = nullptr;
    Canvas* canvas = nullptr;
};

using PlotPaneFactory = std::function<PlotPaneParts(MainWindow& commander, QWidget* parent)>;
using PlotDrawer =
    std::function<void(MainWindow& commander, const TagPath& config, const std::optional<std::string>& type)>;

struct PlotPaneRegistrar {
    explicit PlotPaneRegistrar(PlotPaneFactory factory);
};
struct PlotDrawerRegistrar {
    explicit PlotDrawerRegistrar(PlotDrawer drawer);
};

// The right-hand pane for the window.
PlotPaneParts createPlotPane(MainWindow& commander, QWidget* parent);
// Draws the plot of a selection (does nothing while no drawer is registered).
void drawPlot(MainWindow& commander, const TagPath& config, const std::optional<std::string>& type);

}  // namespace brovik
