#include "plotting/PerformanceMap.h"

#include <cmath>
#include <limits>

#include "curves/BorderPath.h"
#include "curves/Contours.h"
#include "curves/RangeEntry.h"
#include "curves/SmoothingSpline.h"
#include "interpolation/scaledFan.h"
#include "model/NumberText.h"
#include "model/Properties.h"
#include "plotting/ColorMaps.h"

namespace brovik {

namespace {

// A failure that ends the whole drawing; its text goes to the caller.
struct StopDrawing {
    std::string text;
};

const Map* entryOfPage(const Value& record, int plotIndex) {
    const Value* entries = record.get("Entries");
    if (!entries || !entries->isList()) return nullptr;
    const List& list = entries->asList();
    std::size_t pos = static_cast<std::size_t>(plotIndex - 1);
    if (plotIndex < 1 || pos >= list.size() || !list[pos].isMap()) return nullptr;
    return &list[pos].asMap();
}

std::string textOf(const Map& m, std::string_view key, std::string fallback = {}) {
    const Value* v = m.find(key);
    return (v && v->isText()) ? v->asText() : fallback;
}

// Column p of every point and line.
std::vector<double> column(const NumArray& d, std::size_t p) {
    std::vector<double> out;
    out.reserve(d.dim(0) * d.dim(2));
    for (std::size_t i = 0; i < d.dim(0); ++i)
        for (std::size_t l = 0; l < d.dim(2); ++l) out.push_back(d(i, p, l));
    return out;
}

// Column p of one line.
std::vector<double> lineColumn(const NumArray& d, std::size_t p, std::size_t line) {
    std::vector<double> out(d.dim(0));
    for (std::size_t i = 0; i < d.dim(0); ++i) out[i] = d(i, p, line);
    return out;
}

std::optional<double> largest(const std::vector<double>& v) {
    std::optional<double> best;
    for (double x : v)
        if (!std::isnan(x) && (!best || x > *best)) best = x;
    return best;
}

std::string integerText(double v) {
    double t = std::trunc(v);
    if (!std::isfinite(t)) return formatShortest(v);
    return std::to_string(static_cast<long long>(t));
}

// The values of a line setting's range, or a message for the user.
std::optional<std::vector<double>> rangeValues(const Map& setting, const std::vector<double>& data,
                                               const std::string& prop, const ErrorSink& showError) {
    std::string range = textOf(setting, "Range");
    RangeResult r = decodeEntry(range, data);
    if (r.kind == RangeResult::Kind::Values && !r.values.empty()) return r.values;
    std::string why = r.kind == RangeResult::Kind::Error ? kRangeErrorText : "it gives no values.";
    if (showError) showError("Cannot draw the " + prop + " line with the range \"" + range + "\": " + why);
    return std::nullopt;
}

PlotStyle styleOf(const Map& setting, const std::optional<MapScaling>& scaling) {
    PlotStyle style;
    if (scaling) {
        style.color = scaling->color;
    } else {
        style.color = rgbaFromHex(textOf(setting, "Color", "#000000")).value_or(colors::black);
    }
    auto lw = parseInteger(textOf(setting, "lw", "1"));
    style.lineWidth = static_cast<double>(lw.value_or(1)) / 2.0;
    style.lineStyle = textOf(setting, "ls") == "Dashed" ? LineStyle::Dashed : LineStyle::Solid;
    return style;
}

class MapPainter {
public:
    MapPainter(Canvas& canvas, const PlotContext& ctx, const TagPath& fanPath, const Map& record, const Map& entry,
               const std::optional<MapScaling>& scaling, const ErrorSink& showError)
        : canvas_(canvas), ctx_(ctx), fanPath_(fanPath), record_(record), entry_(entry), scaling_(scaling),
          showError_(showError) {
        units_ = ctx.units;
        if (const Value* u = record.find("Units"); u && u->isText()) units_ = PlotContext::makeUnits(u->asText());
    }

    std::optional<std::string> draw() {
        const Map empty;
        const Value* axisValue = entry_.find("axis");
        const Map& axis = axisValue && axisValue->isMap() ? axisValue->asMap() : empty;
        canvas_.title(textOf(axis, "Title"));
        std::string xlab = textOf(axis, "Xlab"), ylab = textOf(axis, "Ylab");
        canvas_.label(xlab, ylab);
        if (xlab == ylab) return std::string(kAxesMustDifferMessage);

        if (textOf(axis, "rawData", "None") != "None") {
            PlotContext rawCtx = ctx_;
            plotRawData(canvas_, rawCtx, fanPath_,
                        PlotStyle().withMarker(Marker::Cross).withLineWidth(0), showError_);
        }

        const Value* dataValue = record_.find("data");
        if (!dataValue || !dataValue->isArray() || dataValue->asArray().rank() != 3) {
            canvas_.showPlot();
            return std::nullopt;
        }
        data_ = &dataValue->asArray();
        const Value* props = entry_.find("properties");
        try {
            if (props && props->isMap()) {
                for (const auto& e : props->asMap()) {
                    if (!e.value.isMap()) continue;
                    const Value* active = e.value.asMap().find("Active");
                    if (active && active->isBool() && !active->asBool()) continue;
                    drawSetting(axis, e.value.asMap());
                }
            }
        } catch (const StopDrawing& stop) {
            return stop.text;
        }
        canvas_.showPlot();
        return std::nullopt;
    }

private:
    Canvas& canvas_;
    const PlotContext& ctx_;
    const TagPath& fanPath_;
    const Map& record_;
    const Map& entry_;
    const std::optional<MapScaling>& scaling_;
    const ErrorSink& showError_;
    std::array<std::string, kPropertyCount> units_;
    const NumArray* data_ = nullptr;
    bool limitCurvesDrawn_ = false;

    void say(const std::string& text) const {
        if (showError_) showError_(text);
    }

    std::size_t axisProperty(const Map& axis, std::string_view key) const {
        std::string name = textOf(axis, key);
        auto p = propertyIndex(name);
        if (!p) throw StopDrawing{"Unknown axis property \"" + name + "\"."};
        return static_cast<std::size_t>(*p);
    }

    bool empty() const { return data_->dim(0) == 0 || data_->dim(2) == 0; }

    void drawSetting(const Map& axis, const Map& setting) {
        const NumArray& d = *data_;
        std::size_t xProp = axisProperty(axis, "Xchoice");
        std::size_t yProp = axisProperty(axis, "Ychoice");
        auto xmax = largest(column(d, xProp));
        auto ymax = largest(column(d, yProp));
        if (xmax && ymax) canvas_.limits({0.0, 1.1 * *xmax}, {0.0, 1.1 * *ymax});
        PlotStyle style = styleOf(setting, scaling_);
        std::string prop = textOf(setting, "Prop");

        if (prop == "Blade Angle" || prop == "RPM") {
            drawLineCurves(setting, style, xProp, yProp);
        } else if (prop == "Power" || prop == "Total Efficiency" || prop == "Static Efficiency" || prop == "Noise" ||
                   prop == "FEI") {
            drawIsoLines(axis, setting, style, static_cast<std::size_t>(*propertyIndex(prop)), xProp, yProp);
        } else if (prop == "Static Pressure" || prop == "Total Pressure" || prop == "Volume Flow") {
            drawConstantLines(setting, style, static_cast<std::size_t>(*propertyIndex(prop)), xProp, yProp);
        }
    }

    CurveMap fit(const std::vector<double>& x, const std::vector<double>& y, const std::vector<long long>& split,
                 const Map& setting) const {
        try {
            return computeSpline(x, y, split, textOf(setting, "Interpol", "Linear"), textOf(setting, "Tolerance", "0"));
        } catch (const SplineError& e) {
            throw StopDrawing{e.what()};
        }
    }

    void drawLineCurves(const Map& setting, const PlotStyle& style, std::size_t xProp, std::size_t yProp) {
        const NumArray& d = *data_;
        if (empty() || std::isnan(d(0, yProp, 0)) || std::isnan(d(0, xProp, 0))) {
            say(kNoPlotDataMessage);
            return;
        }
        const Value* anglesValue = record_.find("Interpolation Angles");
        if (!anglesValue || !anglesValue->isArray()) return;
        const std::vector<double>& angles = anglesValue->asArray().data();
        auto values = rangeValues(setting, angles, textOf(setting, "Prop"), showError_);
        if (!values) return;
        bool show = textOf(setting, "Label", "Show") == "Show";
        bool withLimits = textOf(setting, "Close", "Automatic") != "Automatic";
        for (double v : *values) {
            std::size_t line = nearestLine(angles, v);
            if (line >= d.dim(2)) continue;
            std::optional<std::string> label;
            if (show) label = integerText(v) + "end";
            CurveMap curves = fit(lineColumn(d, xProp, line), lineColumn(d, yProp, line), {}, setting);
            for (const auto& c : curves) canvas_.plot(c.x, c.y, label, style);
            if (withLimits && !limitCurvesDrawn_) {
                drawLimitCurves(style, xProp, yProp);
                limitCurvesDrawn_ = true;
            }
        }
    }

    static std::size_t nearestLine(const std::vector<double>& angles, double v) {
        std::size_t best = angles.size();
        double bestDistance = std::numeric_limits<double>::infinity();
        for (std::size_t l = 0; l < angles.size(); ++l) {
            double dist = std::fabs(angles[l] - v);
            if (dist < bestDistance) {
                bestDistance = dist;
                best = l;
            }
        }
        return best;
    }

    // The polylines through the first and through the last point of every line.
    void drawLimitCurves(const PlotStyle& style, std::size_t xProp, std::size_t yProp) {
        const NumArray& d = *data_;
        std::size_t last = d.dim(0) - 1;
        for (std::size_t i : {std::size_t{0}, last}) {
            std::vector<double> x(d.dim(2)), y(d.dim(2));
            for (std::size_t l = 0; l < d.dim(2); ++l) {
                x[l] = d(i, xProp, l);
                y[l] = d(i, yProp, l);
            }
            canvas_.plot(x, y, std::nullopt, style);
        }
    }

    std::string isoLabel(std::size_t q, double c) const {
        if (q == FanEnergyIndex) return formatShortest(roundHalfEven(c, 2));
        return integerText(c) + " " + units_[q];
    }

    void drawIsoLines(const Map& axis, const Map& setting, const PlotStyle& style, std::size_t q, std::size_t xProp,
                      std::size_t yProp) {
        const NumArray& d = *data_;
        if (empty() || std::isnan(d(0, q, 0))) {
            say("No " + std::string(dataIndices[q]) + " data available for this fan.");
            return;
        }
        double k = textOf(axis, "Ychoice") == "Total Pressure" ? CFMFactor(d) : 0.0;
        auto values = rangeValues(setting, column(d, q), textOf(setting, "Prop"), showError_);
        if (!values) return;
        bool show = textOf(setting, "Label", "Show") == "Show";
        std::string close = textOf(setting, "Close", "Automatic");
        std::string precision = textOf(setting, "Precision", "0.1");
        for (double c : *values) {
            ContourPoints pts;
            try {
                pts = contours().findContours(d, q, xProp, yProp, c, precision, close);
            } catch (const ContourError& e) {
                throw StopDrawing{e.what()};
            }
            if (pts.x.empty()) continue;
            CurveMap pieces = fit(pts.x, pts.y, pts.split, setting);
            std::optional<std::string> label;
            if (show) label = isoLabel(q, c);
            for (const auto& piece : pieces) {
                if (close == "Along Limits") {
                    BorderPath border = closeContourAlongBorder(d, piece, xProp, yProp);
                    if (!border.x.empty()) canvas_.plot(border.x, border.y, label, style);
                }
                std::vector<double> x, y;
                for (std::size_t i = 0; i < piece.x.size(); ++i) {
                    if (piece.y[i] > k * piece.x[i] * piece.x[i]) {
                        x.push_back(piece.x[i]);
                        y.push_back(piece.y[i]);
                    }
                }
                if (!x.empty()) canvas_.plot(x, y, label, style);
            }
        }
    }

    void drawConstantLines(const Map& setting, const PlotStyle& style, std::size_t p, std::size_t xProp,
                           std::size_t yProp) {
        const NumArray& d = *data_;
        std::string prop = textOf(setting, "Prop");
        if (p == yProp) {
            auto values = rangeValues(setting, column(d, yProp), prop, showError_);
            if (values)
                for (double v : *values) canvas_.hline(v, style);
            return;
        }
        if (p == xProp) {
            auto values = rangeValues(setting, column(d, xProp), prop, showError_);
            if (values)
                for (double v : *values) canvas_.vline(v, style);
            return;
        }
        if (p == VolumeFlow || empty()) return;
        auto values = rangeValues(setting, column(d, yProp), prop, showError_);
        if (!values) return;
        double k = CFMFactor(d);
        double qmax = highFlowEnd(d).second;
        constexpr int n = 100;
        std::vector<double> x(n);
        for (int i = 0; i < n; ++i) x[static_cast<std::size_t>(i)] = qmax * i / (n - 1);
        double sign = p == StaticPressure ? 1.0 : -1.0;
        for (double v : *values) {
            std::vector<double> y(n);
            for (std::size_t i = 0; i < x.size(); ++i) y[i] = v + sign * k * x[i] * x[i];
            canvas_.plot(x, y, std::nullopt, style);
        }
    }

public:
    // The line whose last point reaches the largest flow (the first of equal
    // ones) and that flow.
    static std::pair<std::size_t, double> highFlowEnd(const NumArray& d) {
        std::size_t last = d.dim(0) - 1, best = 0;
        double qmax = -std::numeric_limits<double>::infinity();
        for (std::size_t l = 0; l < d.dim(2); ++l) {
            if (d(last, VolumeFlow, l) > qmax) {
                qmax = d(last, VolumeFlow, l);
                best = l;
            }
        }
        return {best, qmax};
    }
};

const Value* processedRecord(const PlotContext& ctx, const TagPath& fanPath) {
    if (!ctx.root) return nullptr;
    const Value* v = findNode(*ctx.root, fanPath);
    return v && v->isMap() ? v : nullptr;
}

}  // namespace

double CFMFactor(const NumArray& data) {
    if (data.rank() != 3 || data.dim(0) == 0 || data.dim(2) == 0) return 0.0;
    auto [m, qmax] = MapPainter::highFlowEnd(data);
    std::size_t last = data.dim(0) - 1;
    return (data(last, TotalPressure, m) - data(last, StaticPressure, m)) / (qmax * qmax);
}

std::optional<std::string> plotInterpolation(Canvas& canvas, const PlotContext& ctx, const TagPath& fanPath,
                                             const std::optional<MapScaling>& scaling, const ErrorSink& showError) {
    const Value* record = processedRecord(ctx, fanPath);
    if (!record) return std::string("The selected fan is no longer in the project.");
    const Map* entry = entryOfPage(*record, ctx.plotIndex);
    if (!entry) return std::string("The fan has no settings for this plot page.");

    if (!scaling) return MapPainter(canvas, ctx, fanPath, record->asMap(), *entry, scaling, showError).draw();

    std::optional<bubbleScale> engine;
    const Map* scaled = nullptr;
    try {
        engine.emplace(record->asMap());
        scaled = &engine->bubble(scaling->rpm, scaling->diameter);
    } catch (const ScalingError& e) {
        return std::string(e.what());
    } catch (const std::exception& e) {
        return std::string("Cannot scale the fan: ") + e.what();
    }
    // The scaled copy keeps the fan's entries and line values.
    return MapPainter(canvas, ctx, fanPath, *scaled, *entry, scaling, showError).draw();
}

void plotRawData(Canvas& canvas, const PlotContext& ctx, const TagPath& fanPath, const PlotStyle& style,
                 const ErrorSink& showError) {
    const Value* record = processedRecord(ctx, fanPath);
    if (!record) return;
    const Map* entry = entryOfPage(*record, ctx.plotIndex);
    const Value* raw = record->get("rawData");
    if (!entry || !raw || !raw->isList() || raw->asList().size() != 2 || !raw->asList()[0].isText() ||
        !raw->asList()[1].isText())
        return;
    const std::string& familyKey = raw->asList()[0].asText();
    const std::string& fanKey = raw->asList()[1].asText();
    const Value* fan = findNode(*ctx.root, TagPath{fanKey, familyKey, std::string("Input Data")});
    if (!fan) {
        if (showError)
            showError("Cannot show the measured data (rawData): the input fan \"" + fanKey + "\" of \"" + familyKey +
                      "\" is no longer in the project.");
        return;
    }
    const Value* axisValue = entry->find("axis");
    if (!axisValue || !axisValue->isMap()) return;
    const Map& axis = axisValue->asMap();
    auto x = propertyIndex(textOf(axis, "Xchoice"));
    auto y = propertyIndex(textOf(axis, "Ychoice"));
    auto z = propertyIndex(textOf(axis, "rawData"));
    if (!x || !y || !z) return;
    std::string unitSystem = fan->textOr("Units", "Imperial");
    int prec = displayPrecision(*z, unitSystem);
    for (const MapEntry* line : childEntries(*fan)) {
        const Value* data = line->value.get("data");
        if (!data || !data->isArray() || data->asArray().rank() != 2) continue;
        const NumArray& a = data->asArray();
        std::vector<double> xs(a.dim(0)), ys(a.dim(0)), zs(a.dim(0));
        for (std::size_t i = 0; i < a.dim(0); ++i) {
            xs[i] = a(i, static_cast<std::size_t>(*x));
            ys[i] = a(i, static_cast<std::size_t>(*y));
            zs[i] = a(i, static_cast<std::size_t>(*z));
        }
        canvas.textPoints(xs, ys, zs, *y != *z, prec, style);
    }
}

std::optional<std::string> bubblePlot(Canvas& canvas, const PlotContext& ctx, const TagPath& fanPath,
                                      const ErrorSink& showError) {
    auto say = [&](const std::string& text) {
        if (showError) showError(text);
    };
    const Value* record = processedRecord(ctx, fanPath);
    if (!record) return std::string("The selected fan is no longer in the project.");
    const Map* entry = entryOfPage(*record, ctx.plotIndex);
    const Value* axisValue = entry ? entry->find("axis") : nullptr;
    if (!axisValue || !axisValue->isMap()) return std::string("The fan has no settings for this plot page.");
    const Map& axis = axisValue->asMap();

    auto rpm = parseDouble(record->textOr("Measured RPM"));
    const Value* diameterValue = record->get("Diameter");
    double diameter = diameterValue && diameterValue->isNumber() ? diameterValue->toDouble() : std::nan("");
    // Without what the scaling needs, the original map is drawn and the reason said.
    auto original = [&](const std::string& why) {
        say(why);
        return plotInterpolation(canvas, ctx, fanPath, std::nullopt, showError);
    };
    if (!rpm || !std::isfinite(*rpm)) return original(kNoMeasuredRpmMessage);
    if (!std::isfinite(diameter)) return original(kNoDiameterMessage);

    std::string rpmText = textOf(axis, "rpmScale"), sizeText = textOf(axis, "diameterScale");
    RangeResult speeds = decodeEntry(rpmText, std::vector<double>{0.8 * *rpm, 1.2 * *rpm});
    RangeResult sizes = decodeEntry(sizeText, std::vector<double>{0.8 * diameter, 1.2 * diameter});
    if (!speeds.hasValues()) return original("Cannot draw the scaled fans: the speeds \"" + rpmText + "\" give no values.");
    if (!sizes.hasValues()) return original("Cannot draw the scaled fans: the sizes \"" + sizeText + "\" give no values.");

    std::vector<std::pair<double, double>> scalings;
    if (textOf(axis, "scaleOption") == "Pairs") {
        if (sizes.values.size() < speeds.values.size())
            say("\"Pairs\" needs a size for every speed: " + std::to_string(speeds.values.size()) + " speeds but " +
                std::to_string(sizes.values.size()) + " sizes; the speeds without a size are left out.");
        for (std::size_t k = 0; k < speeds.values.size() && k < sizes.values.size(); ++k)
            scalings.emplace_back(speeds.values[k], sizes.values[k]);
    } else {
        for (double s : speeds.values)
            for (double d : sizes.values) scalings.emplace_back(s, d);
    }

    std::string mapName = textOf(axis, "colormap", "Brovik");
    auto map = colorMapForChoice(mapName);
    if (!map) {
        say("Unknown colour map \"" + mapName + "\"; the scaled fans are drawn with \"Brovik\".");
        map = colorMapForChoice("Brovik");
    }

    std::vector<LegendSample> samples;
    std::vector<std::string> texts;
    std::optional<std::string> error;
    std::size_t n = scalings.size();
    for (std::size_t k = 0; k < n; ++k) {
        Rgba color = (*map)(static_cast<double>(k) / static_cast<double>(n));
        error = plotInterpolation(canvas, ctx, fanPath, MapScaling{scalings[k].first, scalings[k].second, color},
                                  showError);
        samples.push_back(LegendSample{PlotStyle().withColor(color)});
        texts.push_back("Size " + formatShortest(scalings[k].second) + ", RPM: " + formatShortest(scalings[k].first));
        if (error) break;
    }
    canvas.legend(samples, texts);
    return error;
}

ProcessedFanPlotter processedFanPlotter(ErrorSink showError) {
    return [showError](Canvas& canvas, const PlotContext& ctx, const TagPath& path) -> std::optional<std::string> {
        const Value* record = processedRecord(ctx, path);
        if (!record) return std::nullopt;
        const Map* entry = entryOfPage(*record, ctx.plotIndex);
        const Value* axis = entry ? entry->find("axis") : nullptr;
        std::string option = axis && axis->isMap() ? textOf(axis->asMap(), "scaleOption", "Original only")
                                                   : std::string("Original only");
        if (option == "Original only") return plotInterpolation(canvas, ctx, path, std::nullopt, showError);
        return bubblePlot(canvas, ctx, path, showError);
    };
}

}  // namespace brovik
