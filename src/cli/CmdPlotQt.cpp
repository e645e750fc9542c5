// SPDX-License-Identifier: GPL-3.0-or-later
// brovik-plot's plot command: draws a node's plot through the window's plot
// canvas on Qt's offscreen platform and writes it as PNG, SVG or PDF.
#include <QApplication>
#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "Cli.h"
#include "OffscreenApp.h"
#include "catalog/CatalogExport.h"
#include "catalog/FileNames.h"
#include "PlotHelp.h"
#include "frame/plots/PlotCanvas.h"
#include "files/AtomicFile.h"
#include "text/Json.h"
#include "model/NumberText.h"
#include "model/Properties.h"
#include "model/Records.h"
#include "model/TreeKeys.h"
#include "parallel/ParallelFor.h"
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

// --out names a folder: it ends with "/" or is an existing one.
bool namesFolder(const std::string& out) {
    if (out.empty() || out == "-") return false;
    std::error_code error;
    return out.back() == '/' || std::filesystem::is_directory(out, error);
}

// Why the maps cannot go into the folder, or nullopt when they can.
std::optional<std::string> folderProblem(const std::string& folder) {
    std::string name = folder;
    while (name.size() > 1 && name.back() == '/') name.pop_back();
    std::error_code error;
    const auto status = std::filesystem::status(name, error);
    if (status.type() == std::filesystem::file_type::not_found) return "The folder \"" + folder + "\" does not exist.";
    if (status.type() == std::filesystem::file_type::none)
        return "Cannot use the folder \"" + folder + "\": " + error.message() + ".";
    if (!std::filesystem::is_directory(status))
        return "\"" + name + "\" is a file, not a folder: a run or family is drawn into a folder, one map per fan.";
    return std::nullopt;
}

// What a drawing of a node needs besides the canvas.
struct DrawRequest {
    const Value* root = nullptr;
    int page = 1;
    std::optional<std::string> plotData;
};

// Draws the node at path as the window would after selecting it. An input
// node's error ends the command; a processed fan's complaints about its
// line settings are collected in messages, and what can be drawn is.
void drawNode(Canvas& canvas, const DrawRequest& request, const TagPath& path, const std::optional<std::string>& type,
              bool input, std::vector<std::string>& messages) {
    PlotContext ctx;
    ctx.root = request.root;
    ctx.plotIndex = request.page;
    ctx.plotData = request.plotData;
    ctx.units = PlotContext::makeUnits(unitSystemOf(*request.root, path));
    const ErrorSink collect = [&messages](const std::string& message) { messages.push_back(message); };
    if (input) {
        if (auto error = updatePlot(canvas, ctx, path, type)) throw CliFailure(*error);
    } else if (auto error = updatePlot(canvas, ctx, path, type, processedFanPlotter(collect))) {
        messages.push_back(*error);
    }
}

// A drawing made away from the canvas that paints it: every call, kept in
// order to be made again on that canvas. The plot area and the label sizes
// are the ones that canvas would give, so labels are placed exactly as if
// the drawing had gone to it directly. Making one needs no widget, so the
// maps of many fans are worked out on all cores and painted one by one on
// the thread that owns the widgets.
class ReplayCanvas final : public Canvas {
public:
    ReplayCanvas(const PlotFrame& frame, double basePointSize) : frame_(frame), basePointSize_(basePointSize) {}

    void plot(const std::vector<double>& x, const std::vector<double>& y, const std::optional<std::string>& value,
              const PlotStyle& style, const ItemInfo& info) override {
        keep([=](Canvas& c) { c.plot(x, y, value, style, info); });
    }
    void placeText(const PlacedText& text) override {
        keep([=](Canvas& c) { c.placeText(text); });
    }
    PlotFrame frame() const override { return frame_; }
    std::pair<double, double> textSize(const std::string& text) const override {
        return plotCanvas::textSize(basePointSize_, text);
    }
    void textPoints(const std::vector<double>& x, const std::vector<double>& y, const std::vector<double>& z,
                    bool text, int prec, const PlotStyle& style) override {
        keep([=](Canvas& c) { c.textPoints(x, y, z, text, prec, style); });
    }
    void legend(const std::vector<LegendSample>& lines, const std::vector<std::string>& labels) override {
        keep([=](Canvas& c) { c.legend(lines, labels); });
    }
    void hline(double y, const PlotStyle& style, const ItemInfo& info) override {
        keep([=](Canvas& c) { c.hline(y, style, info); });
    }
    void vline(double x, const PlotStyle& style, const ItemInfo& info) override {
        keep([=](Canvas& c) { c.vline(x, style, info); });
    }
    void title(const std::string& text) override {
        keep([=](Canvas& c) { c.title(text); });
    }
    void label(const std::string& xlab, const std::string& ylab) override {
        keep([=](Canvas& c) { c.label(xlab, ylab); });
    }
    void limits(std::pair<double, double> xlim, std::pair<double, double> ylim) override {
        keep([=](Canvas& c) { c.limits(xlim, ylim); });
    }
    void clearPlot() override {
        keep([](Canvas& c) { c.clearPlot(); });
    }
    void showPlot() override {
        keep([](Canvas& c) { c.showPlot(); });
    }

    // The drawing is good for a canvas whose plot area is the one it was laid out in.
    bool fits(const Canvas& canvas) const {
        const PlotFrame f = canvas.frame();
        return f.left == frame_.left && f.top == frame_.top && f.width == frame_.width &&
               f.height == frame_.height && f.xlog == frame_.xlog && f.ylog == frame_.ylog;
    }
    void replay(Canvas& canvas) const {
        for (const auto& call : calls_) call(canvas);
    }

private:
    void keep(std::function<void(Canvas&)> call) { calls_.push_back(std::move(call)); }

    PlotFrame frame_;
    double basePointSize_;
    std::vector<std::function<void(Canvas&)>> calls_;
};

// The canvas every picture of the command is painted on, laid out as the
// figure would be on screen.
struct CanvasSetup {
    int layoutWidth = 0, layoutHeight = 0;
    plotCanvas::Options options;
    static constexpr double kBasePointSize = 9;

    std::unique_ptr<plotCanvas> make(const std::string& documentTitle) const {
        auto canvas = std::make_unique<plotCanvas>(nullptr, kBasePointSize);
        canvas->resize(layoutWidth, layoutHeight);
        canvas->setOptions(options);
        canvas->setDocumentTitle(QString::fromStdString(documentTitle));
        return canvas;
    }
};

// One fan of a folder of maps, from its drawing to its file.
struct FolderFan {
    CatalogFan fan;
    std::string file;
    std::optional<std::string> failure;  // why its file was not written
    std::vector<std::string> messages;   // what its map could not show
    std::unique_ptr<ReplayCanvas> drawing;
    QImage image;  // a PNG painted, waiting for its encoding
};

// Every processed fan under path, one map each into folder: the drawings
// are made on all cores a few fans at a time, then painted and written in
// tree order. A fan whose file could not be made is named on stderr and the
// others are still written; the exit status then is 1, as it is when a map
// could not show all its lines.
int plotFolder(Value& root, const TagPath& path, const std::string& folder, const PictureTarget& type,
               const DrawRequest& request, const CanvasSetup& setup, std::pair<int, int> size,
               const std::optional<Value>& lines, const std::optional<double>& density, bool quiet) {
    if (auto why = folderProblem(folder)) throw CliFailure(*why);
    std::vector<FolderFan> fans;
    try {
        for (auto& fan : collectCatalogFans(root, path)) fans.push_back(FolderFan{std::move(fan), {}, {}, {}, {}, {}});
    } catch (const CatalogError& e) {
        throw CliFailure(e.what());
    }
    const std::string ext = type.drawingData ? ".json"
                            : type.format == plotCanvas::PictureFormat::Svg ? ".svg"
                            : type.format == plotCanvas::PictureFormat::Pdf ? ".pdf"
                                                                            : ".png";
    FanFileNames names(ext);
    const std::string prefix = folder.back() == '/' ? folder : folder + "/";
    for (FolderFan& f : fans) {
        f.file = prefix + names.next(f.fan.familyKey, f.fan.key);
        // Settings given on the command line replace the stored ones of every fan's page.
        std::optional<std::string> error;
        if (lines) error = replaceLineSettings(root, f.fan.path, request.page, *lines);
        if (!error && density) error = replaceMapDensity(root, f.fan.path, request.page, *density);
        if (error) f.failure = *error;
    }

    PlotFrame frame;
    if (!type.drawingData) {
        offscreenApplication();
        frame = setup.make({})->frame();
    }
    std::size_t written = 0;
    bool trouble = false;
    const std::size_t batch = std::max<std::size_t>(1, 2 * workerCount());
    for (std::size_t start = 0; start < fans.size(); start += batch) {
        const std::size_t stop = std::min(fans.size(), start + batch);
        parallelFor(stop - start, [&](std::size_t i) {
            FolderFan& f = fans[start + i];
            if (f.failure) return;
            try {
                const auto fanType = getSelectedType(f.fan.path);
                if (type.drawingData) {
                    // Recorded, described and written here: no widget is involved.
                    RecordingCanvas canvas;
                    canvas.setPictureSize(size.first, size.second);
                    canvas.plotFrame.xlog = setup.options.xlog;
                    canvas.plotFrame.ylog = setup.options.ylog;
                    drawNode(canvas, request, f.fan.path, fanType, false, f.messages);
                    writeOutput(f.file, toJson(drawingDocument(canvas), 1) + "\n");
                } else {
                    f.drawing = std::make_unique<ReplayCanvas>(frame, CanvasSetup::kBasePointSize);
                    drawNode(*f.drawing, request, f.fan.path, fanType, false, f.messages);
                }
            } catch (const std::exception& e) {
                f.failure = e.what();
                f.drawing.reset();
            }
        });
        // Painted one by one on this thread, which owns the widgets; a PNG
        // keeps its image for the encoding, which is most of its cost.
        for (std::size_t i = start; i < stop; ++i) {
            FolderFan& f = fans[i];
            if (f.failure || !f.drawing) continue;
            try {
                const auto canvas = setup.make(pathKeyText(f.fan.path.front()) + ", " + kPlotPages[request.page - 1]);
                if (f.drawing->fits(*canvas)) {
                    f.drawing->replay(*canvas);
                } else {
                    // Laid out for another plot area: drawn again, here.
                    f.messages.clear();
                    drawNode(*canvas, request, f.fan.path, getSelectedType(f.fan.path), false, f.messages);
                }
                f.drawing.reset();
                if (type.format == plotCanvas::PictureFormat::Png) {
                    f.image = canvas->paintPng(QSize(size.first, size.second));
                    if (f.image.isNull()) throw CliFailure("Cannot write " + f.file + ": the picture could not be drawn");
                } else {
                    writePicture(*canvas, PictureTarget{f.file, type.format}, QSize(size.first, size.second));
                }
            } catch (const std::exception& e) {
                f.failure = e.what();
            }
        }
        // PNGs encoded and written on all cores.
        parallelFor(stop - start, [&](std::size_t i) {
            FolderFan& f = fans[start + i];
            if (f.failure || f.image.isNull()) return;
            try {
                const auto png = plotCanvas::encodePng(f.image);
                f.image = QImage();
                if (!png) throw CliFailure("Cannot write " + f.file + ": the picture could not be drawn");
                writeOutput(f.file, *png);
            } catch (const std::exception& e) {
                f.failure = e.what();
            }
        });
        for (std::size_t i = start; i < stop; ++i) {
            const FolderFan& f = fans[i];
            const std::string who = "Fan \"" + f.fan.key + "\" of \"" + f.fan.familyKey + "\": ";
            for (const auto& message : f.messages) std::fprintf(stderr, "%s%s\n", who.c_str(), message.c_str());
            if (f.failure) std::fprintf(stderr, "%s%s\n", who.c_str(), f.failure->c_str());
            else ++written;
            trouble = trouble || f.failure || !f.messages.empty();
        }
    }
    if (!quiet) std::printf("%zu %s written.\n", written, written == 1 ? "map" : "maps");
    std::fflush(nullptr);
    const int status = trouble ? 1 : 0;
    // As for one picture: the files are committed, tearing down changes nothing.
    if (!type.drawingData) std::_Exit(status);
    return status;
}

int runPlot(const std::vector<std::string>& args) {
    endWithParent();
    ParsedArgs a = parseArgs(args,
                             {"project", "node", "point", "page", "out", "format", "size", "scale", "dpi",
                              "plot-data", "options", "lines", "density"},
                             {"quiet"});
    if (!a.positional.empty()) throw CliUsageError("unexpected argument \"" + a.positional.front() + "\"");
    const std::string projectPath = a.required("project");
    const std::string nodeText = a.required("node");
    const int page = pageNumber(a.option("page").value_or("Pressure"));
    // A folder takes the maps of a run or family; its type comes from --format.
    const std::string out = a.required("out");
    const bool folder = namesFolder(out);
    std::optional<PictureTarget> folderType, fileTarget;
    if (folder) {
        folderType = typeNamed(a.option("format").value_or("png"));
        if (!folderType) throw CliUsageError("--format must be png, svg, pdf or json");
    } else {
        fileTarget = pictureTarget(out, a.option("format"));
    }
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
    const DrawRequest request{&root, page, plotData};
    if (branch && *branch == kProcessedData && !processed && !a.option("point")) {
        // A run, a family or the whole branch: every fan's map, into a folder.
        if (!folder)
            throw CliFailure("\"" + nodeText + "\" is " + kindPhrase(type) +
                             ": its fans' maps go into a folder, --out DIR/ (one file per fan).");
        std::optional<Value> lines;
        if (auto linesFile = a.option("lines")) lines = readJsonFile(*linesFile);
        return plotFolder(root, path, out, *folderType, request, CanvasSetup{layoutWidth, layoutHeight, options},
                          {width, height}, lines, density, a.flag("quiet"));
    }
    if (!input && !processed)
        throw CliFailure("Only nodes under \"Input Data\" and fans under \"Processed Data\" can be plotted by this command.");
    // A fan's or an input node's picture goes to the file --out names, even
    // when that is a folder's name.
    const PictureTarget target = fileTarget ? *fileTarget : pictureTarget(out, a.option("format"));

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
    const auto draw = [&](Canvas& canvas) { drawNode(canvas, request, path, type, input, messages); };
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
