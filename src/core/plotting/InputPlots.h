// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The plots of imported lab data and the plot dispatcher: what the canvas
// shows for the node selected in the data tree, and the rows of the
// "Imported Lab Data" table of the input-data screen.

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/Properties.h"
#include "model/TagPath.h"
#include "model/Value.h"
#include "plotting/Canvas.h"

namespace brovik {

// What the plots read from the main window.
struct PlotContext {
    const Value* root = nullptr;  // the project tree
    int plotIndex = 1;            // the plot page, 1 "Pressure" .. 4 "Noise"
    // The active setting screen's "plot data": a property name, or nullopt
    // when the screen has none (-1).
    std::optional<std::string> plotData;
    // The current unit labels in property index order.
    std::array<std::string, kPropertyCount> units = makeUnits("Imperial");
    // Processed fans' maps at the site air their page's "Density" names;
    // false draws them at standard air whatever the page holds (the
    // selection's map, whose duty point is looked up there).
    bool siteAir = true;

    static std::array<std::string, kPropertyCount> makeUnits(std::string_view unitSystem);
};

// The property the input plots show: the page number without a "plot data"
// choice, else the chosen property (the page number again for a name that is
// none of the nine properties).
int plotProperty(const PlotContext& ctx);

// Draws every line of the input fan at fanPath, in record order.
void plotFan(Canvas& canvas, const PlotContext& ctx, const TagPath& fanPath, const PlotStyle& style);
// Draws one line (flow against the plot property, in stored point order),
// labelled with its key at its largest flow.
void plotLine(Canvas& canvas, const PlotContext& ctx, const TagPath& linePath, const PlotStyle& style);
// With a point path draws that point; with the path of a line's "data" array
// draws all points of the line as one polyline, without label.
void plotPoint(Canvas& canvas, const PlotContext& ctx, const TagPath& path, const PlotStyle& style);

// Draws a processed fan (performance map or bubble plot) onto the canvas
// without clearing it; returns the text of an invalid setting, if any.
using ProcessedFanPlotter =
    std::function<std::optional<std::string>(Canvas&, const PlotContext&, const TagPath&)>;

// Redraws the canvas for the selected node: clearPlot, the input plots of an
// input fan, line or point with title and axis labels, a processed fan
// through `processed` (when given), then showPlot. Returns the error text a
// processed fan reported; what was drawn before it stays on the canvas.
std::optional<std::string> updatePlot(Canvas& canvas, const PlotContext& ctx, const TagPath& config,
                                      const std::optional<std::string>& type,
                                      const ProcessedFanPlotter& processed = {});

// ---------------------------------------------------------------------------
// The input-data screen

// One plot page of the input-data screen.
struct InputPage {
    std::string name;                  // "Pressure", ...
    std::vector<std::string> choices;  // the "Plot Data" choices
    std::vector<std::string> columns;  // the table's column titles
    std::vector<int> properties;       // the properties shown in the table, in column order
};
// Page 1..4; a number out of range gives page 1.
const InputPage& inputPage(int plotIndex);

// The decimals a value of a property is shown with: the catalog decimals for
// "Imperial"; for "Metric" (any other system) flow 3, pressures 1 and power 3.
int displayPrecision(int property, std::string_view unitSystem);

// The rows for the importValues table, as its `new`, `add` and `select`
// take them.
struct InputTableBatch {
    std::vector<std::vector<double>> rows;  // rounded, the page's properties in column order
    std::vector<std::string> tags;          // "0", "1", ...: the point index within the line
    std::string classifier;                 // line key, "_", interpolation property
};
struct InputTableModel {
    std::vector<std::string> headings;
    std::string classifier;  // of `new`
    std::vector<InputTableBatch> batches;
    std::optional<std::string> select;  // the tag of the selected point
};
// The table of the selected input fan, line or point on a page; headings only
// for any other selection. Values are rounded on a copy; not-a-number stays.
InputTableModel inputTable(const Value& root, const TagPath& config, int plotIndex);

}  // namespace brovik
