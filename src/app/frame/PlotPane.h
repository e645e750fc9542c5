// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window's right-hand pane: the plot canvas, with a hint in its place
// while nothing is selected, and the drawing of the selection onto it.

#include <QWidget>
#include <optional>
#include <string>

#include "model/TagPath.h"

namespace brovik {

class Commander;
class Canvas;

// The pane's widget and the canvas it draws on.
struct PlotPaneParts {
    QWidget* widget = nullptr;
    Canvas* canvas = nullptr;
};

// Builds the right-hand pane for the window.
PlotPaneParts createPlotPane(Commander& commander, QWidget* parent);
// Draws the plot of a selection: the input plots of a fan, or a processed fan
// through the performance map; an empty selection shows the hint.
void drawPlot(Commander& commander, const TagPath& config, const std::optional<std::string>& type);

}  // namespace brovik
