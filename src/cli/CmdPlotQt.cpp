// SPDX-License-Identifier: GPL-3.0-or-later
// brovik-plot's plot command: draws a node's plot through the window's plot
// canvas on Qt's offscreen platform and writes it as PNG, SVG or PDF.
#include <QApplication>
#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Cli.h"
#include "OffscreenApp.h"
#include "PlotHelp.h"
#include "frame/plots/PlotCanvas.h"
#include "files/AtomicFile.h"
#include "text/Json.h"
#include "model/NumberText.h"
#include "model/Properties.h"
#include "model/Records.h"
#include "model/TreeKeys.h"
#include "plotting/DrawingJson.h"
#include "plotting/InputPlots.h"
#include "plotting/PerformanceMap.h"
#include "plotting/RecordingCanvas.h"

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

// The picture's type from the extension of --out; "-" is standard output,
// PNG unless --format names another type, and a name without extension gets
// ".png", as the window's Save Plot does.
struct PictureTarget {
    std::string path;  // empty for standard output
    plotCanvas::PictureFormat format = plotCanvas::PictureFormat::Png;
    bool drawingData = false;  // .json: what was drawn, in data units, instead of a picture
};

// The type a lower-case extension names, without a path; nullopt for none.
std::optional<PictureTarget> typeNamed(std::string ext) {
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == "png") return PictureTarget{{}, plotCanvas::PictureFormat::Png};
    if (ext == "svg") return PictureTarget{{}, plotCanvas::PictureFormat::Svg};
    if (ext == "pdf") return PictureTarget{{}, plotCanvas::PictureFormat::Pdf};
    if (ext == "json") return PictureTarget{{}, plotCanvas::PictureFormat::Png, true};
    return std::nullopt;
}

PictureTarget pictureTarget(const std::string& out, const std::optional<std::string>& format) {
    if (format && out != "-") throw CliUsageError("--format is for --out -; a file's extension gives its type");
    if (out.empty()) throw CliUsageError("--out needs a file name");
    if (out == "-") {
        if (auto target = typeNamed(format.value_or("png"))) return *target;
        throw CliUsageError("--format must be png, svg, pdf or json");
    }
    const std::string name = out.substr(out.find_last_of('/') + 1);
    const auto dot = name.find_last_of('.');
    if (dot == std::string::npos || dot == 0) return {out + ".png", plotCanvas::PictureFormat::Png};
    auto target = typeNamed(name.substr(dot + 1));
    if (!target)
        throw CliUsageError("--out: cannot write a picture of type \"" + name.substr(dot) +
                            "\" (.png, .svg, .pdf, .json, or - for standard output)");
    target->path = out;
    return *target;
}

// How much larger than on screen text, lines and markers are drawn.
double drawingScale(const ParsedArgs& a) {
    const auto scale = a.option("scale"), dpi = a.option("dpi");
    if (scale && dpi) throw CliUsageError("give --scale or --dpi, not both");
    if (!scale && !dpi) return 1.0;
    const auto value = parseDouble(scale ? *scale : *dpi);
    const double f = value ? (scale ? *value : *value / 96.0) : NAN;
    if (!(f >= 0.25 && f <= 16))
        throw CliUsageError(scale ? "--scale must be a number from 0.25 to 16" : "--dpi must be a number from 24 to 1536");
    return f;
}

// Written whole or not at all, through the one atomic path every file takes:
// a failure leaves an older picture as it was and names the file and cause.
void writeOutput(const std::string& path, std::string_view bytes) {
    try {
        writeFileAtomically(path, bytes);
    } catch (const FileWriteError& e) {
        throw CliFailure(e.message());
    }
}

void writePicture(plotCanvas& canvas, const PictureTarget& target, QSize pixels) {
    if (target.path.empty()) {
        QFile out;
        if (!out.open(stdout, QIODevice::WriteOnly) || !canvas.writePicture(out, target.format, pixels) || !out.flush())
            throw CliFailure("Cannot write the picture to standard output.");
        return;
    }
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    if (!canvas.writePicture(buffer, target.format, pixels))
        throw CliFailure("Cannot write " + target.path + ": the picture could not be drawn");
    writeOutput(target.path, std::string_view(buffer.data().constData(), static_cast<std::size_t>(buffer.data().size())));
}

// A node's kind in the middle of a sentence: "a fan family".
std::string kindPhrase(const std::optional<std::string>& kind) {
    if (!kind) return "no line";
    if (*kind == kInputData || *kind == kProcessedData) return "a branch";
    if (*kind == "Interpolation Name") return "a run";
    if (*kind == "Fan Family") return "a fan family";
    if (*kind == "Fan") return "a fan";
    return "no line";
}

// The window's unit labels after selecting the node: those of the node's
// unit system (a point takes its line's).
std::string unitSystemOf(const Value& root, const TagPath& path) {
    TagPath p = path;
    if (!p.empty() && std::holds_alternative<std::int64_t>(p.front())) p = parentPath(parentPath(p));
    const Value* node = findNode(root, p);
    return node ? node->textOr("Units", "Imperial") : "Imperial";
}

int runPlot(const std::vector<std::string>& args) {
    endWithParent();
    ParsedArgs a = parseArgs(args, {"project", "node", "point", "page", "out", "format", "size", "scale", "dpi",
                                    "plot-data", "options", "lines", "density"});
    if (!a.positional.empty()) throw CliUsageError("unexpected argument \"" + a.positional.front() + "\"");
    const std::string projectPath = a.required("project");
    const std::string nodeText = a.required("node");
    const int page = pageNumber(a.option("page").value_or("Pressure"));
    const PictureTarget target = pictureTarget(a.required("out"), a.option("format"));
    const auto [width, height] = parseSize(a.option("size").value_or("1600x1000"));
    const double scale = drawingScale(a);
    // The figure is laid out at the size it would have on screen and drawn
    // scale times as large.
    const int layoutWidth = std::max(16, static_cast<int>(std::lround(width / scale)));
    const int layoutHeight = std::max(16, static_cast<int>(std::lround(height / scale)));
    const auto plotData = a.option("plot-data");
    if (plotData && !propertyIndex(*plotData)) throw CliUsageError("unknown property \"" + *plotData + "\"");
    std::optional<double> density;
    if (const auto text = a.option("density")) {
        density = parseDecimal(*text);
        if (!density || !(*density > 0)) throw CliUsageError("--density must be a number greater than 0");
    }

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

    Value root = loadProjectOrFail(projectPath);
    TagPath path = parseNodePath(nodeText);
    if (auto point = a.option("point")) {
        // A point of a line: [row, "data", line, ...].
        const auto row = parseInteger(*point);
        if (!row || *row < 0) throw CliUsageError("--point must be a row number");
        const TagPath line = path;
        path.insert(path.begin(), PathKey{std::string("data")});
        path.insert(path.begin(), PathKey{static_cast<std::int64_t>(*row)});
        const Lookup found = searchNestedDict(root, line);
        const Value* node = found.isRow ? nullptr : found.node;
        const auto kind = getSelectedType(line);
        if (node && (!kind || *kind != "Line"))
            throw CliFailure("--point needs a line; \"" + nodeText + "\" is " + kindPhrase(kind) + ".");
        const Value* data = node ? node->get("data") : nullptr;
        if (data && data->isArray() && !searchNestedDict(root, path).found())
            throw CliFailure("--point " + *point + " is out of range: the line \"" + nodeText + "\" has " +
                             std::to_string(data->asArray().dim(0)) + " points, numbered from 0.");
    }
    if (!searchNestedDict(root, path).found()) throw CliFailure("No node \"" + nodeText + "\" in the project.");
    const auto type = getSelectedType(path);
    const auto* branch = path.empty() ? nullptr : std::get_if<std::string>(&path.back());
    const bool input = branch && *branch == kInputData;
    const bool processed = branch && *branch == kProcessedData && type && *type == "Fan";
    if (!input && !processed)
        throw CliFailure("Only nodes under \"Input Data\" and fans under \"Processed Data\" can be plotted by this command.");

    if (auto linesFile = a.option("lines")) {
        // Line settings given on the command line replace the stored ones of the page.
        if (!processed) throw CliFailure("--lines needs a fan under \"Processed Data\".");
        if (auto error = replaceLineSettings(root, path, page, readJsonFile(*linesFile)))
            throw CliFailure(*linesFile + ": " + *error);
    }
    if (density) {
        // The page is drawn at this site air, as if its "Density" held it.
        if (!processed) throw CliFailure("--density needs a fan under \"Processed Data\".");
        if (auto error = replaceMapDensity(root, path, page, *density)) throw CliFailure(*error);
    }
    // A processed fan is drawn as its entry for the page stores it. Settings
    // that cannot be drawn are reported one per line; the rest of the map is
    // still drawn and written, and the exit status tells of the trouble.
    std::vector<std::string> messages;
    const auto draw = [&](auto& canvas) {
        PlotContext ctx;
        ctx.root = &root;
        ctx.plotIndex = page;
        ctx.plotData = plotData;
        ctx.units = PlotContext::makeUnits(unitSystemOf(root, path));
        const ErrorSink collect = [&messages](const std::string& message) { messages.push_back(message); };
        if (input) {
            if (auto error = updatePlot(canvas, ctx, path, type)) throw CliFailure(*error);
        } else if (auto error = updatePlot(canvas, ctx, path, type, processedFanPlotter(collect))) {
            messages.push_back(*error);
        }
    };
    if (target.drawingData) {
        // The drawing as data needs no picture: a recording canvas laid out at --size.
        RecordingCanvas canvas;
        canvas.setPictureSize(width, height);
        canvas.plotFrame.xlog = options.xlog;
        canvas.plotFrame.ylog = options.ylog;
        draw(canvas);
        if (target.path.empty())
            writeStdout(toJson(drawingDocument(canvas), 1) + "\n");
        else
            writeOutput(target.path, toJson(drawingDocument(canvas), 1) + "\n");
    } else {
        offscreenApplication();
        plotCanvas canvas(nullptr, 9);
        canvas.resize(layoutWidth, layoutHeight);
        canvas.setOptions(options);
        // "AX-24-4B, Pressure": the node (a point: its line) and the page.
        const TagPath named = std::holds_alternative<std::int64_t>(path.front()) ? parentPath(parentPath(path)) : path;
        canvas.setDocumentTitle(QString::fromStdString(pathKeyText(named.front()) + ", " + kPlotPages[page - 1]));
        draw(canvas);
        writePicture(canvas, target, QSize(width, height));
    }
    for (const auto& message : messages) std::fprintf(stderr, "%s\n", message.c_str());
    const int status = messages.empty() ? 0 : 1;
    if (!target.drawingData) {
        // The picture is written and committed; tearing down the widgets, the
        // application and the font caches would change nothing the user sees.
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}

}  // namespace
BROVIK_CLI_COMMAND(plot, "plot", kPlotUsage, runPlot);
BROVIK_CLI_HELP(plot, "plot", kPlotSummary, kPlotDetails);
}  // namespace brovik::cli
