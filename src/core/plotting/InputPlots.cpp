// SPDX-License-Identifier: GPL-3.0-or-later
#include "plotting/InputPlots.h"

#include <cmath>

#include "model/NumberText.h"
#include "model/Records.h"
#include "model/TreeKeys.h"

namespace brovik {
namespace {

const Value* nodeAt(const PlotContext& ctx, const TagPath& path) {
    return ctx.root ? findNode(*ctx.root, path) : nullptr;
}

// The line's measured array, or nullptr when the record holds none usable.
const NumArray* lineArray(const Value* line) {
    if (!line) return nullptr;
    const Value* data = line->get("data");
    if (!data || !data->isArray() || data->asArray().rank() != 2) return nullptr;
    return &data->asArray();
}

// Column `property` of a points x 9 array; not-a-number where the array is
// too narrow.
double cell(const NumArray& a, std::size_t row, int property) {
    const auto col = static_cast<std::size_t>(property);
    return col < a.dim(1) ? a(row, col) : NAN;
}

std::vector<double> column(const NumArray& a, int property) {
    std::vector<double> out(a.dim(0));
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = cell(a, i, property);
    return out;
}

const std::string* keyText(const PathKey& key) { return std::get_if<std::string>(&key); }

std::optional<std::string> branchOf(const TagPath& path) {
    if (path.empty()) return std::nullopt;
    if (const auto* b = keyText(path.back())) return *b;
    return std::nullopt;
}

const InputPage kPages[kPlotPageCount] = {
    {"Pressure", {"Static Pressure", "Total Pressure"}, {"Q", "P\u209b", "P\u209c"}, {0, 1, 5}},
    {"Power", {"Power"}, {"Q", "Power"}, {0, 2}},
    {"Efficiency",
     {"Static Efficiency", "Total Efficiency", "FEI"},
     {"Q", "\u03b7\u209b", "\u03b7\u209c", "FEI"},
     {0, 6, 3, 8}},
    {"Noise", {"Noise"}, {"Q", "Noise"}, {0, 4}},
};

}  // namespace

std::array<std::string, kPropertyCount> PlotContext::makeUnits(std::string_view unitSystem) {
    std::array<std::string, kPropertyCount> out;
    const auto& labels = unitLabels(unitSystem);
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = std::string(labels[i]);
    return out;
}

int plotProperty(const PlotContext& ctx) {
    const int page = (ctx.plotIndex >= 1 && ctx.plotIndex <= kPlotPageCount) ? ctx.plotIndex : 1;
    if (!ctx.plotData) return page;
    return propertyIndex(*ctx.plotData).value_or(page);
}

void plotLine(Canvas& canvas, const PlotContext& ctx, const TagPath& linePath, const PlotStyle& style) {
    const NumArray* a = lineArray(nodeAt(ctx, linePath));
    if (!a || linePath.empty()) return;
    const std::string key = pathKeyText(linePath.front());
    const int p = plotProperty(ctx);
    canvas.plot(column(*a, VolumeFlow), column(*a, p), key + "end", style);
}

void plotFan(Canvas& canvas, const PlotContext& ctx, const TagPath& fanPath, const PlotStyle& style) {
    const Value* fan = nodeAt(ctx, fanPath);
    if (!fan) return;
    for (const MapEntry* line : childEntries(*fan)) {
        TagPath linePath{line->key};
        linePath.insert(linePath.end(), fanPath.begin(), fanPath.end());
        plotLine(canvas, ctx, linePath, style);
    }
}

void plotPoint(Canvas& canvas, const PlotContext& ctx, const TagPath& path, const PlotStyle& style) {
    if (!ctx.root || path.empty()) return;
    const int p = plotProperty(ctx);
    if (std::holds_alternative<std::int64_t>(path.front())) {
        const Lookup found = searchNestedDict(*ctx.root, path);
        if (!found.isRow) return;
        const auto col = static_cast<std::size_t>(p);
        const double y = col < found.row.size() ? found.row[col] : NAN;
        const double x = found.row.empty() ? NAN : found.row[0];
        canvas.plot({x}, {y}, std::nullopt, style);
        return;
    }
    // The path of a line's "data" array: the record is the line itself.
    const NumArray* a = lineArray(nodeAt(ctx, parentPath(path)));
    if (!a) return;
    canvas.plot(column(*a, VolumeFlow), column(*a, p), std::nullopt, style);
}

std::optional<std::string> updatePlot(Canvas& canvas, const PlotContext& ctx, const TagPath& config,
                                      const std::optional<std::string>& type,
                                      const ProcessedFanPlotter& processed) {
    canvas.clearPlot();
    std::optional<std::string> error;
    const auto branch = branchOf(config);
    if (branch == kInputData) {
        const int p = plotProperty(ctx);
        const PlotStyle black = PlotStyle().withColor(colors::black);
        if (type == "Fan") {
            plotFan(canvas, ctx, config, black);
        } else if (type == "Line") {
            plotLine(canvas, ctx, config, PlotStyle().withColor(colors::orange).withLineWidth(4.0));
            plotFan(canvas, ctx, parentPath(config), black);
        } else if (type == "Point" && config.size() >= 3) {
            const TagPath dataPath = parentPath(config);  // ["data", line, fan, ...]
            plotFan(canvas, ctx, parentPath(parentPath(dataPath)), black);
            plotPoint(canvas, ctx, config,
                      PlotStyle().withColor(colors::orange).withMarker(Marker::Circle).withMarkerSize(9.0));
            plotPoint(canvas, ctx, dataPath,
                      PlotStyle().withColor(colors::black).withLineStyle(LineStyle::Solid).withMarker(Marker::Circle));
        }
        const auto name = std::string(dataIndices[static_cast<std::size_t>(p)]);
        canvas.title("Input Data: " + name);
        canvas.label("Volume Flow " + ctx.units[VolumeFlow], name + " " + ctx.units[static_cast<std::size_t>(p)]);
    } else if (branch == kProcessedData && type == "Fan" && processed) {
        error = processed(canvas, ctx, config);
    }
    canvas.showPlot();
    return error;
}

const InputPage& inputPage(int plotIndex) {
    if (plotIndex < 1 || plotIndex > kPlotPageCount) plotIndex = 1;
    return kPages[plotIndex - 1];
}

int displayPrecision(int property, std::string_view unitSystem) {
    if (property < 0 || property >= kPropertyCount) return 0;
    if (unitSystem != "Imperial") {
        switch (property) {
            case VolumeFlow: return 3;
            case StaticPressure:
            case TotalPressure: return 1;
            case Power: return 3;
            default: break;
        }
    }
    return dataIndicesCatPrec[static_cast<std::size_t>(property)];
}

InputTableModel inputTable(const Value& root, const TagPath& config, int plotIndex) {
    const InputPage& page = inputPage(plotIndex);
    InputTableModel model;
    model.headings = page.columns;
    if (branchOf(config) != kInputData) return model;
    const auto type = getSelectedType(config);

    auto batchOf = [&](const Value& line, const std::string& lineKey) {
        InputTableBatch batch;
        batch.classifier = lineKey + "_" + line.textOr(kInterpolationProperty);
        const NumArray* a = lineArray(&line);
        if (!a) return batch;
        const std::string units = line.textOr("Units");
        for (std::size_t i = 0; i < a->dim(0); ++i) {
            std::vector<double> row;
            row.reserve(page.properties.size());
            for (int p : page.properties) {
                const double v = cell(*a, i, p);
                row.push_back(std::isfinite(v) ? roundHalfEven(v, displayPrecision(p, units)) : v);
            }
            batch.rows.push_back(std::move(row));
            batch.tags.push_back(std::to_string(i));
        }
        return batch;
    };

    if (type == "Fan") {
        const Value* fan = findNode(root, config);
        if (!fan || !fan->isMap()) return model;
        model.classifier = "_" + fan->textOr(kInterpolationProperty);
        for (const MapEntry* line : childEntries(*fan)) model.batches.push_back(batchOf(line->value, line->key));
    } else if (type == "Line" || type == "Point") {
        const TagPath linePath = type == "Line" ? config : parentPath(parentPath(config));
        const Value* line = findNode(root, linePath);
        if (!line || !line->isMap()) return model;
        InputTableBatch batch = batchOf(*line, pathKeyText(linePath.front()));
        model.classifier = batch.classifier;
        model.batches.push_back(std::move(batch));
        if (type == "Point") model.select = pathKeyText(config.front());
    }
    return model;
}

}  // namespace brovik
