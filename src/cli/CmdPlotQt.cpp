// brovik-cli plot: draws a node's plot through the window's plot canvas on
// Qt's offscreen platform and writes it as PNG or SVG.
#include <QApplication>
#include <QByteArray>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Cli.h"
#include "frame/plots/plotCanvas.h"
#include "model/NumberText.h"
#include "model/Properties.h"
#include "model/Records.h"
#include "plotting/InputPlots.h"
#include "plotting/PerformanceMap.h"

namespace brovik::cli {
namespace {

int pageNumber(const std::string& name) {
    for (int i = 0; i < kPlotPageCount; ++i)
        if (name == kPlotPages[i]) return i + 1;
    throw CliUsageError("unknown page \"" + name + "\" (Pressure, Power, Efficiency or Noise)");
}

std::pair<int, int> parseSize(const std::string& text) {
    const auto x = text.find('x');
    if (x != std::string::npos) {
        auto w = parseInteger(text.substr(0, x));
        auto h = parseInteger(text.substr(x + 1));
        if (w && h && *w >= 16 && *h >= 16 && *w <= 20000 && *h <= 20000)
            return {static_cast<int>(*w), static_cast<int>(*h)};
    }
    throw CliUsageError("--size must read WIDTHxHEIGHT, each 16 to 20000 pixels");
}

// The window's unit labels after selecting the node: those of the node's
// unit system (a point takes its line's).
std::string unitSystemOf(const Value& root, const TagPath& path) {
    TagPath p = path;
    if (!p.empty() && std::holds_alternative<std::int64_t>(p.front())) p = parentPath(parentPath(p));
    const Value* node = findNode(root, p);
    return node ? node->textOr("Units", "Imperial") : "Imperial";
}

// Qt's notes about the offscreen platform's runtime folder are no news to a
// batch user; everything else goes to stderr as usual.
QtMessageHandler previousHandler = nullptr;

void quietHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type < QtCriticalMsg && message.startsWith("QStandardPaths:")) return;
    if (previousHandler) previousHandler(type, context, message);
    else std::fprintf(stderr, "%s\n", qPrintable(message));
}

QApplication& application() {
    static int argc = 1;
    static char name[] = "brovik-cli";
    static char* argv[] = {name, nullptr};
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!previousHandler) previousHandler = qInstallMessageHandler(quietHandler);
    static QApplication app(argc, argv);
    return app;
}

int runPlot(const std::vector<std::string>& args) {
    ParsedArgs a = parseArgs(args, {"project", "node", "point", "page", "out", "size", "plot-data", "options"});
    if (!a.positional.empty()) throw CliUsageError("unexpected argument \"" + a.positional.front() + "\"");
    const std::string projectPath = a.required("project");
    const std::string nodeText = a.required("node");
    const int page = pageNumber(a.option("page").value_or("Pressure"));
    const std::string out = a.required("out");
    const auto [width, height] = parseSize(a.option("size").value_or("1600x1000"));
    const auto plotData = a.option("plot-data");
    if (plotData && !propertyIndex(*plotData)) throw CliUsageError("unknown property \"" + *plotData + "\"");

    plotCanvas::Options options;
    if (auto list = a.option("options")) {
        // The right-click menu's check marks: grid, xlog, ylog, comma-separated.
        std::size_t start = 0;
        while (start <= list->size()) {
            const auto comma = std::min(list->find(',', start), list->size());
            const std::string word = list->substr(start, comma - start);
            if (word == "grid") options.grid = true;
            else if (word == "xlog") options.xlog = true;
            else if (word == "ylog") options.ylog = true;
            else if (!word.empty()) throw CliUsageError("unknown option \"" + word + "\" (grid, xlog, ylog)");
            start = comma + 1;
        }
    }

    const Value root = loadProjectOrFail(projectPath);
    TagPath path = parseNodePath(nodeText);
    if (auto point = a.option("point")) {
        // A point of a line: [row, "data", line, ...].
        const auto row = parseInteger(*point);
        if (!row || *row < 0) throw CliUsageError("--point must be a row number");
        const TagPath line = path;
        path.insert(path.begin(), PathKey{std::string("data")});
        path.insert(path.begin(), PathKey{static_cast<std::int64_t>(*row)});
        const Value* node = searchNestedDict(root, line).node;
        const Value* data = node ? node->get("data") : nullptr;
        if (data && data->isArray() && !searchNestedDict(root, path).found())
            throw CliFailure("--point " + *point + " is out of range: the line \"" + nodeText + "\" has " +
                             std::to_string(data->asArray().dim(0)) + " points, numbered from 0.");
    }
    if (!searchNestedDict(root, path).found()) throw CliFailure("No node \"" + nodeText + "\" in the project.");
    const auto type = getSelectedType(path);
    const auto* branch = path.empty() ? nullptr : std::get_if<std::string>(&path.back());
    const bool input = branch && *branch == "Input Data";
    const bool processed = branch && *branch == "Processed Data" && type && *type == "Fan";
    if (!input && !processed)
        throw CliFailure("Only nodes under \"Input Data\" and fans under \"Processed Data\" can be plotted by this command.");

    application();
    plotCanvas canvas(nullptr, 9);
    canvas.resize(width, height);
    canvas.setOptions(options);
    PlotContext ctx;
    ctx.root = &root;
    ctx.plotIndex = page;
    ctx.plotData = plotData;
    ctx.units = PlotContext::makeUnits(unitSystemOf(root, path));
    // A processed fan is drawn as its entry for the page stores it. Settings
    // that cannot be drawn are reported one per line; the rest of the map is
    // still drawn and written, and the exit status tells of the trouble.
    std::vector<std::string> messages;
    const ErrorSink collect = [&messages](const std::string& message) { messages.push_back(message); };
    if (input) {
        if (auto error = updatePlot(canvas, ctx, path, type)) throw CliFailure(*error);
    } else if (auto error = updatePlot(canvas, ctx, path, type, processedFanPlotter(collect))) {
        messages.push_back(*error);
    }
    if (!canvas.writeImage(QString::fromStdString(out)))
        throw CliFailure("Cannot write file. Please close the file and try again.");
    for (const auto& message : messages) std::fprintf(stderr, "%s\n", message.c_str());
    return messages.empty() ? 0 : 1;
}

}  // namespace
BROVIK_CLI_COMMAND(plot, "plot",
                   "plot --project FILE.Brovik --node PATH --page Pressure|Power|Efficiency|Noise "
                   "[--point ROW] --out FILE.png|FILE.svg [--size 1600x1000] [--plot-data PROPERTY] [--options grid,xlog,ylog]",
                   runPlot);
}  // namespace brovik::cli
