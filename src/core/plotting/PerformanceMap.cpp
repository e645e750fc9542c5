// SPDX-License-Identifier: GPL-3.0-or-later
#include "plotting/PerformanceMap.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <memory>

#include "curves/BorderPath.h"
#include "curves/Contours.h"
#include "curves/ExactContours.h"
#include "curves/RangeEntry.h"
#include "curves/SmoothingSpline.h"
#include "interpolation/ScaledFan.h"
#include "model/NumberText.h"
#include "model/PlotSettings.h"
#include "model/Properties.h"
#include "model/TreeKeys.h"
#include "parallel/ParallelFor.h"
#include "plotting/ColorMaps.h"
#include "plotting/Envelope.h"
#include "plotting/FaithfulCurve.h"
#include "plotting/LabelLayout.h"
#include "selection/SiteAir.h"

namespace brovik {

namespace {

// A failure that ends the whole drawing; its text goes to the caller.
struct StopDrawing {
    std::string text;
};

const Map* entryOfPage(const Value& record, int plotIndex) {
    const Value* entries = record.get(kEntries);
    if (!entries || !entries->isList()) return nullptr;
    const List& list = entries->asList();
    std::size_t pos = static_cast<std::size_t>(plotIndex - 1);
    if (plotIndex < 1 || pos >= list.size() || !list[pos].isMap()) return nullptr;
    return &list[pos].asMap();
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

// The range an axis of property p shows: from 0 (or, on a logarithmic axis,
// the least positive value) to 1.1 times the largest value.
AxisRange axisRange(const NumArray& d, std::size_t p, bool log) {
    std::vector<double> v = column(d, p);
    AxisRange r;
    r.log = log;
    r.upper = 1.1 * largest(v).value_or(1.0);
    r.lower = log ? leastPositive(v).value_or(1.0) : 0.0;
    if (!(r.upper > r.lower)) r.upper = r.lower + 1.0;
    return r;
}

// The decimals that show every value of a range as it is (0.25 needs two,
// 38.2 one, 55 none), at most six.
int decimalsFor(const std::vector<double>& values) {
    for (int d = 0; d < 6; ++d) {
        const double scale = std::pow(10.0, d);
        bool exact = true;
        for (double v : values) {
            if (!std::isfinite(v)) continue;
            const double s = v * scale;
            if (std::fabs(s - std::round(s)) > 1e-6 * std::max(1.0, std::fabs(s))) {
                exact = false;
                break;
            }
        }
        if (exact) return d;
    }
    return 6;
}

// Locale-free: a label reads "1.00" under any locale the program runs in.
std::string fixedText(double v, int decimals) {
    char buf[400];
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    std::string text = res.ec == std::errc() ? std::string(buf, res.ptr) : formatShortest(v);
    if (text.find_first_not_of("-0.") == std::string::npos && text.front() == '-') text.erase(0, 1);
    return text;
}

// The values of a line setting's range, or a message for the user.
std::optional<std::vector<double>> rangeValues(const LineSetting& setting, const std::vector<double>& data,
                                               const std::string& prop, const ErrorSink& showError) {
    std::string range = setting.rangeOr();
    RangeResult r = decodeEntry(range, data);
    if (r.kind == RangeResult::Kind::Values && !r.values.empty()) return r.values;
    std::string why = r.kind != RangeResult::Kind::Error ? "it gives no values."
                      : r.error.empty()                  ? std::string(kRangeErrorText)
                                                         : r.error + ".";
    if (showError) showError("Cannot draw the " + prop + " line with the range \"" + range + "\": " + why);
    return std::nullopt;
}

PlotStyle styleOf(const LineSetting& setting, const std::optional<MapScaling>& scaling) {
    PlotStyle style;
    if (scaling) {
        style.color = scaling->color;
    } else {
        style.color = rgbaFromHex(setting.colorOr()).value_or(colors::black);
    }
    auto lw = parseInteger(setting.lineWidthOr());
    style.lineWidth = static_cast<double>(lw.value_or(1)) / 2.0;
    style.lineStyle = setting.lineStyleOr() == "Dashed" ? LineStyle::Dashed : LineStyle::Solid;
    return style;
}

// The labels of the versions of a bubble plot, laid out together once all
// versions are drawn, so that they do not overlap one another either.
struct SharedLabels {
    std::vector<LabelRequest> requests;
    std::vector<std::pair<double, double>> curveStarts;
    std::optional<AxisRange> x, y;  // the widest ranges of the versions

    static void widen(std::optional<AxisRange>& into, const AxisRange& r) {
        if (!into) {
            into = r;
            return;
        }
        into->lower = std::min(into->lower, r.lower);
        into->upper = std::max(into->upper, r.upper);
    }
};

// The air a map is drawn at: the site density in the fan's unit system and
// the fan's data there, or nothing at standard air.
struct MapAir {
    std::optional<double> density;
    double ratio = 1.0;
    std::optional<NumArray> data;
};

class MapPainter {
public:
    MapPainter(Canvas& canvas, const PlotContext& ctx, const TagPath& fanPath, const Map& record, const Map& entry,
               const std::optional<MapScaling>& scaling, const ErrorSink& showError, const MapAir& air)
        : canvas_(canvas), ctx_(ctx), fanPath_(fanPath), record_(record), entry_(entry), scaling_(scaling),
          showError_(showError), air_(air) {
        units_ = ctx.units;
        if (const Value* u = record.find("Units"); u && u->isText()) {
            unitSystem_ = u->asText();
            units_ = PlotContext::makeUnits(unitSystem_);
        }
    }

    std::optional<std::string> draw() {
        const Value* axisValue = entry_.find(kAxis);
        const AxisSettings axis = AxisSettings::fromRecord(axisValue && axisValue->isMap() ? axisValue->asMap() : Map{});
        canvas_.title(mapTitle(axis.titleOr(), air_.density, unitSystem_));
        std::string xlab = axis.xLabelOr(), ylab = axis.yLabelOr();
        if (xlab == ylab) {
            canvas_.label(xlab, ylab);
            return std::string(kAxesMustDifferMessage);
        }
        canvas_.label(axisLabelForDisplay(xlab, axis.xChoiceOr(), unitSystem_),
                      axisLabelForDisplay(ylab, axis.yChoiceOr(), unitSystem_));

        if (axis.rawDataOr() != "None") {
            PlotContext rawCtx = ctx_;
            plotRawData(canvas_, rawCtx, fanPath_,
                        PlotStyle().withMarker(Marker::Cross).withLineWidth(0), showError_, air_.ratio);
        }

        const Value* dataValue = record_.find("data");
        if (!dataValue || !dataValue->isArray() || dataValue->asArray().rank() != 3) {
            canvas_.showPlot();
            return std::nullopt;
        }
        data_ = air_.data ? &*air_.data : &dataValue->asArray();
        const Value* props = entry_.find(kLineSettings);
        try {
            if (props && props->isMap()) {
                for (const auto& e : props->asMap()) {
                    if (!e.value.isMap()) continue;
                    LineSetting setting = LineSetting::fromRecord(e.value.asMap());
                    if (!setting.activeOr()) continue;
                    for (const std::string& moved : setting.clampToLimits())
                        say("Line " + e.key + " (" + setting.propOr() + "): " + moved + ".");
                    drawSetting(axis, setting);
                }
            }
        } catch (const StopDrawing& stop) {
            placeLabels();
            return stop.text;
        }
        placeLabels();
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
    const MapAir& air_;
    std::array<std::string, kPropertyCount> units_;
    std::string unitSystem_ = "Imperial";
    const NumArray* data_ = nullptr;
    SharedLabels* shared_ = nullptr;
    bool limitCurvesDrawn_ = false;
    bool borderDrawn_ = false;
    std::vector<LabelRequest> labels_;
    std::vector<std::pair<double, double>> curveStarts_;  // first points of the drawn curves
    std::map<std::pair<std::size_t, std::size_t>, std::unique_ptr<Envelope>> envelopes_;
    std::optional<std::pair<std::size_t, std::size_t>> axes_;  // the last setting's x and y property

    const Envelope& envelope(std::size_t xProp, std::size_t yProp) {
        auto& e = envelopes_[{xProp, yProp}];
        if (!e) e = std::make_unique<Envelope>(*data_, xProp, yProp);
        return *e;
    }

    // Lays out the labels collected while drawing and draws them.
    void placeLabels() {
        if (labels_.empty() || !axes_) return;
        const NumArray& d = *data_;
        PixelMap map;
        map.frame = canvas_.frame();
        map.x = axisRange(d, axes_->first, map.frame.xlog);
        map.y = axisRange(d, axes_->second, map.frame.ylog);
        if (shared_) {
            shared_->requests.insert(shared_->requests.end(), labels_.begin(), labels_.end());
            shared_->curveStarts.insert(shared_->curveStarts.end(), curveStarts_.begin(), curveStarts_.end());
            SharedLabels::widen(shared_->x, map.x);
            SharedLabels::widen(shared_->y, map.y);
            return;
        }
        for (const PlacedText& t : layoutLabels(labels_, canvas_, map, curveStarts_)) canvas_.placeText(t);
    }

public:
    // Hands the labels to a bubble plot's common layout instead of placing them.
    MapPainter& sharingLabels(SharedLabels* shared) {
        shared_ = shared;
        return *this;
    }

private:

    void say(const std::string& text) const {
        if (showError_) showError_(text);
    }

    std::size_t axisProperty(const std::string& name) const {
        auto p = propertyIndex(name);
        if (!p) throw StopDrawing{"Unknown axis property \"" + name + "\"."};
        return static_cast<std::size_t>(*p);
    }

    bool empty() const { return data_->dim(0) == 0 || data_->dim(2) == 0; }

    void drawSetting(const AxisSettings& axis, const LineSetting& setting) {
        const NumArray& d = *data_;
        std::size_t xProp = axisProperty(axis.xChoiceOr());
        std::size_t yProp = axisProperty(axis.yChoiceOr());
        auto xmax = largest(column(d, xProp));
        auto ymax = largest(column(d, yProp));
        if (xmax && ymax) canvas_.limits({0.0, 1.1 * *xmax}, {0.0, 1.1 * *ymax});
        PlotStyle style = styleOf(setting, scaling_);
        std::string prop = setting.propOr();
        axes_ = std::make_pair(xProp, yProp);

        if (prop == "Blade Angle" || prop == "RPM") {
            drawLineCurves(setting, style, xProp, yProp);
        } else if (prop == "Power" || prop == "Total Efficiency" || prop == "Static Efficiency" || prop == "Noise" ||
                   prop == "FEI") {
            drawIsoLines(axis, setting, style, static_cast<std::size_t>(*propertyIndex(prop)), xProp, yProp);
        } else if (prop == "Static Pressure" || prop == "Total Pressure" || prop == "Volume Flow") {
            drawConstantLines(setting, style, static_cast<std::size_t>(*propertyIndex(prop)), xProp, yProp);
        }
    }

    // The plot's proportions in the axes of xProp and yProp, in which lines
    // are smoothed and their faithfulness measured.
    PlotProportions proportions(std::size_t xProp, std::size_t yProp) const {
        const PlotFrame f = canvas_.frame();
        return PlotProportions{axisRange(*data_, xProp, f.xlog), axisRange(*data_, yProp, f.ylog)};
    }

    // How a setting smooths its lines: its order and smoothness, bounded by
    // the map's promise of 1 % of the axes, less a margin for clipping.
    static FaithfulSmoothing smoothingOf(const std::string& kind, const std::string& tolerance) {
        FaithfulSmoothing how;
        try {
            splineDegree(kind);
            how.tolerance = readTolerance(tolerance);
        } catch (const SplineError& e) {
            throw StopDrawing{e.what()};
        }
        how.kind = kind;
        return how;
    }

    void drawLineCurves(const LineSetting& setting, const PlotStyle& style, std::size_t xProp, std::size_t yProp) {
        const NumArray& d = *data_;
        if (empty() || std::isnan(d(0, yProp, 0)) || std::isnan(d(0, xProp, 0))) {
            say(kNoPlotDataMessage);
            return;
        }
        const Value* anglesValue = record_.find(kInterpolationAngles);
        if (!anglesValue || !anglesValue->isArray()) return;
        const std::vector<double>& angles = anglesValue->asArray().data();
        auto values = rangeValues(setting, angles, setting.propOr(), showError_);
        if (!values) return;
        bool show = setting.labelOr() == "Show";
        bool withLimits = setting.closeOr() != "Automatic";
        const std::string prop = setting.propOr();
        const std::string role = scaling_ ? "scaled" : "curve";
        const FaithfulSmoothing how = smoothingOf(setting.interpolOr(), setting.toleranceOr());
        const PlotProportions axes = proportions(xProp, yProp);
        // A curve is labelled with the value of the line drawn (the range
        // asks for the nearest line), to the decimals the range is written in
        // and one more: "22.7" draws and names the 22.8 line.
        const int labelDecimals = std::min(rangeTextDecimals(setting.rangeOr()) + 1, 6);
        for (double v : *values) {
            std::size_t line = nearestLine(angles, v);
            if (line >= d.dim(2) || d.dim(0) == 0) continue;
            const std::string labelText = fewestDecimalsText(angles[line], labelDecimals);
            const Polyline points{lineColumn(d, xProp, line), lineColumn(d, yProp, line)};
            const Polyline c = smoothFaithfully(points, false, how, axes);
            canvas_.plot(c.x, c.y, std::nullopt, style, ItemInfo{role, prop, angles[line]});
            curveStarts_.emplace_back(c.x.front(), c.y.front());
            if (show)
                labels_.push_back(LabelRequest{labelText, style.color.value_or(colors::black), "curve-label",
                                               c.x, c.y, true, false});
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
            canvas_.plot(x, y, std::nullopt, style, ItemInfo{"limit", {}, std::nullopt});
        }
    }

    std::string isoLabel(std::size_t q, double c, int decimals) const {
        if (q == FanEnergyIndex) return formatShortest(roundHalfEven(c, std::max(2, decimals)));
        return fixedText(c, decimals) + " " + units_[q];
    }

    // The family's outline, once per map, for "Along Limits".
    void drawBorder(const PlotStyle& style, std::size_t xProp, std::size_t yProp) {
        if (borderDrawn_) return;
        borderDrawn_ = true;
        Polyline outline = envelope(xProp, yProp).outline();
        if (outline.x.size() >= 2) canvas_.plot(outline.x, outline.y, std::nullopt, style, ItemInfo{"border", {}, {}});
    }

    // The runs of the piece strictly above y = k x^2.
    static std::vector<Polyline> aboveParabola(const std::vector<double>& x, const std::vector<double>& y, double k) {
        std::vector<Polyline> runs(1);
        for (std::size_t i = 0; i < x.size() && i < y.size(); ++i) {
            if (y[i] > k * x[i] * x[i]) {
                runs.back().x.push_back(x[i]);
                runs.back().y.push_back(y[i]);
            } else if (!runs.back().x.empty()) {
                runs.emplace_back();
            }
        }
        std::vector<Polyline> out;
        for (auto& r : runs)
            if (r.x.size() >= 2) out.push_back(std::move(r));
        return out;
    }

    // What one iso-value draws: its pieces in drawing order, each with
    // whether its label may sit anywhere along it (a closed loop).
    struct IsoDrawing {
        std::vector<std::pair<Polyline, bool>> pieces;
    };

    // The parts of a line strictly above y = k x^2 and inside the family. A
    // loop cut open keeps the part through its first point as one part.
    static std::vector<Polyline> clipParts(const std::vector<double>& x, const std::vector<double>& y, bool closed,
                                           double k, const Envelope& env) {
        std::vector<Polyline> parts;
        for (const Polyline& run : aboveParabola(x, y, k))
            for (Polyline& p : env.clip(run.x, run.y)) parts.push_back(std::move(p));
        if (closed && parts.size() >= 2 && !x.empty()) {
            Polyline& first = parts.front();
            Polyline& last = parts.back();
            if (first.x.front() == x.front() && first.y.front() == y.front() && last.x.back() == x.back() &&
                last.y.back() == y.back()) {
                last.x.insert(last.x.end(), first.x.begin() + 1, first.x.end());
                last.y.insert(last.y.end(), first.y.begin() + 1, first.y.end());
                parts.erase(parts.begin());
            }
        }
        return parts;
    }

    // One iso-line piece clipped to the family; with close, an open piece is
    // closed along the outline, never by a chord outside it.
    static void clipIsoPiece(const std::vector<double>& x, const std::vector<double>& y, bool closed, bool close,
                             double k, const Envelope& env, IsoDrawing& out) {
        std::vector<Polyline> parts = clipParts(x, y, closed, k, env);
        if (parts.empty()) return;
        const bool whole = parts.size() == 1 && closed && parts[0].x.size() == x.size();
        if (close && !whole && !env.empty()) {
            Polyline joined = parts[0];
            auto append = [&](const Polyline& p) {
                joined.x.insert(joined.x.end(), p.x.begin(), p.x.end());
                joined.y.insert(joined.y.end(), p.y.begin(), p.y.end());
            };
            for (std::size_t j = 1; j < parts.size(); ++j) {
                append(env.pathBetween(joined.x.back(), joined.y.back(), parts[j].x.front(), parts[j].y.front()));
                append(parts[j]);
            }
            append(env.pathBetween(joined.x.back(), joined.y.back(), joined.x.front(), joined.y.front()));
            parts.assign(1, std::move(joined));
            closed = true;
        }
        const bool loop = closed && parts.size() == 1;
        for (Polyline& p : parts) out.pieces.emplace_back(std::move(p), loop);
    }

    // The points of a line without repeats of the point before.
    static IsoLine withoutRepeats(const IsoLine& line) {
        IsoLine out;
        out.closed = line.closed;
        for (std::size_t i = 0; i < line.x.size(); ++i) {
            if (!out.x.empty() && out.x.back() == line.x[i] && out.y.back() == line.y[i]) continue;
            out.x.push_back(line.x[i]);
            out.y.push_back(line.y[i]);
        }
        if (out.closed && (out.x.size() < 2 || out.x.front() != out.x.back() || out.y.front() != out.y.back())) {
            if (!out.x.empty()) {
                out.x.push_back(out.x.front());
                out.y.push_back(out.y.front());
            }
        }
        return out;
    }

    void drawIsoLines(const AxisSettings& axis, const LineSetting& setting, const PlotStyle& style, std::size_t q, std::size_t xProp,
                      std::size_t yProp) {
        const NumArray& d = *data_;
        if (empty() || std::isnan(d(0, q, 0))) {
            say("No " + std::string(dataIndices[q]) + " data available for this fan.");
            return;
        }
        double k = axis.yChoiceOr() == "Total Pressure" ? CFMFactor(d) : 0.0;
        auto values = rangeValues(setting, column(d, q), setting.propOr(), showError_);
        if (!values) return;
        bool show = setting.labelOr() == "Show";
        const bool closeAlways = setting.closeOr() == "Always";
        const std::string close = setting.closeOr();
        // "Exact" and "Band" (of stored settings) draw the same lines: the
        // exact iso-lines of the family, so that every setting shows the fan
        // as it is; a band search would join points by chords across the map.
        const FaithfulSmoothing how = smoothingOf(setting.interpolOr(), setting.toleranceOr());
        const PlotProportions axes = proportions(xProp, yProp);
        const bool smooths = !(how.kind == "Linear" && how.tolerance == 0);  // else the lines are drawn as found
        const Envelope& env = envelope(xProp, yProp);
        if (close == "Along Limits") drawBorder(style, xProp, yProp);
        const int decimals = decimalsFor(*values);
        const std::string prop = setting.propOr();

        // Every value's line is found, smoothed and clipped on its own, on all
        // cores; the canvas then gets them in the order of the values, so the
        // drawing is the same whatever the number of threads.
        const std::vector<double>& cs = *values;
        std::vector<IsoDrawing> drawings(cs.size());
        const ContourGrid grid(d, q, xProp, yProp);
        parallelFor(cs.size(), [&](std::size_t v) {
            IsoDrawing& out = drawings[v];
            for (const IsoLine& raw : grid.isoLines(cs[v])) {
                const IsoLine line = withoutRepeats(raw);
                if (!smooths) {
                    clipIsoPiece(line.x, line.y, line.closed, closeAlways, k, env, out);
                    continue;
                }
                // Clipping comes after smoothing and must leave as many parts
                // as it leaves of the exact line; a smoothing that would cut
                // the line elsewhere gives way to a weaker one. Most lines lie
                // inside the family whole and need no clipping at all.
                const auto inside = [&](const std::vector<double>& x, const std::vector<double>& y) {
                    for (std::size_t i = 0; i < x.size(); ++i)
                        if (!(y[i] > k * x[i] * x[i]) || !env.contains(x[i], y[i])) return false;
                    return true;
                };
                const bool exactInside = inside(line.x, line.y);
                const std::vector<Polyline> exactParts =
                    exactInside ? std::vector<Polyline>{Polyline{line.x, line.y}}
                                : clipParts(line.x, line.y, line.closed, k, env);
                if (exactParts.empty()) continue;
                bool smoothInside = exactInside;  // of the curve accepted last, else of the line
                const auto sameParts = [&](const Polyline& c) {
                    const bool whole = inside(c.x, c.y);
                    bool ok = exactParts.size() == 1;
                    if (!whole) {
                        const std::vector<Polyline> parts = clipParts(c.x, c.y, line.closed, k, env);
                        // What clipping leaves must still cover the exact line's parts.
                        ok = parts.size() == exactParts.size() && coveredBy(exactParts, parts, axes, how.limit);
                    }
                    if (ok) smoothInside = whole;
                    return ok;
                };
                Polyline smooth = smoothFaithfully(Polyline{line.x, line.y}, line.closed, how, axes, sameParts);
                if ((line.closed || !closeAlways) && smoothInside && smooth.x.size() >= 2)
                    out.pieces.emplace_back(std::move(smooth), line.closed);
                else
                    clipIsoPiece(smooth.x, smooth.y, line.closed, closeAlways, k, env, out);
            }
        });

        for (std::size_t v = 0; v < cs.size(); ++v) {
            std::optional<std::string> label;
            if (show) label = isoLabel(q, cs[v], decimals);
            const ItemInfo info{"iso", prop, cs[v]};
            for (const auto& [piece, loop] : drawings[v].pieces) {
                canvas_.plot(piece.x, piece.y, std::nullopt, style, info);
                if (label)
                    labels_.push_back(LabelRequest{*label, style.color.value_or(colors::black), "iso-label", piece.x,
                                                   piece.y, false, loop});
            }
        }
    }

    void drawConstantLines(const LineSetting& setting, const PlotStyle& style, std::size_t p, std::size_t xProp,
                           std::size_t yProp) {
        const NumArray& d = *data_;
        std::string prop = setting.propOr();
        if (p == yProp) {
            auto values = rangeValues(setting, column(d, yProp), prop, showError_);
            if (values)
                for (double v : *values) canvas_.hline(v, style, ItemInfo{"constant", prop, v});
            return;
        }
        if (p == xProp) {
            auto values = rangeValues(setting, column(d, xProp), prop, showError_);
            if (values)
                for (double v : *values) canvas_.vline(v, style, ItemInfo{"constant", prop, v});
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
            canvas_.plot(x, y, std::nullopt, style, ItemInfo{"constant", prop, v});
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

std::string axisLabelText(std::string_view property, std::string_view unitSystem) {
    auto p = propertyIndex(property);
    if (!p) return std::string(property);
    return std::string(property) + " " + std::string(unitLabels(unitSystem)[static_cast<std::size_t>(*p)]);
}

std::string axisLabelForDisplay(const std::string& stored, std::string_view property, std::string_view unitSystem) {
    auto p = propertyIndex(property);
    if (!p) return stored;
    const std::string name(property);
    const auto i = static_cast<std::size_t>(*p);
    // The labels the program itself writes: with either system's unit, or
    // the bare name followed by the blank unit text of older versions.
    if (stored == name + " " + std::string(imperialUnits[i]) || stored == name + " " + std::string(metricUnits[i]) ||
        stored == name + "  " || stored == name)
        return axisLabelText(property, unitSystem);
    return stored;
}

std::optional<double> mapDensity(const AxisSettings& axis) {
    if (!axis.density) return std::nullopt;
    const auto rho = parseDecimal(*axis.density);
    if (!rho || !std::isfinite(*rho) || !(*rho > 0)) return std::nullopt;
    return rho;
}

std::optional<std::string> mapDensityProblem(const AxisSettings& axis) {
    if (!axis.density || axis.density->find_first_not_of(' ') == std::string::npos || mapDensity(axis))
        return std::nullopt;
    return "The site air density \"" + *axis.density +
           "\" must be a number greater than 0; the map is drawn at standard air.";
}

std::string mapTitle(const std::string& title, std::optional<double> density, std::string_view unitSystem) {
    if (!density) return title;
    std::string air = siteAirName(*density, unitSystem);
    if (title.empty()) {
        air.front() = 'A';
        return air;
    }
    return title + " (" + air + ")";
}

double CFMFactor(const NumArray& data) {
    if (data.rank() != 3 || data.dim(0) == 0 || data.dim(2) == 0) return 0.0;
    auto [m, qmax] = MapPainter::highFlowEnd(data);
    std::size_t last = data.dim(0) - 1;
    return (data(last, TotalPressure, m) - data(last, StaticPressure, m)) / (qmax * qmax);
}

namespace {

std::string unitSystemOf(const Map& record) {
    const Value* u = record.find("Units");
    return u && u->isText() ? u->asText() : std::string("Imperial");
}

// The site air density the page of the processed fan record is drawn at:
// nullopt at standard air. A "Density" that does not read is said once.
std::optional<double> pageDensity(const PlotContext& ctx, const Value* record, const ErrorSink& showError) {
    const Map* entry = record && ctx.siteAir ? entryOfPage(*record, ctx.plotIndex) : nullptr;
    const Value* axisValue = entry ? entry->find(kAxis) : nullptr;
    if (!axisValue || !axisValue->isMap()) return std::nullopt;
    const AxisSettings axis = AxisSettings::fromRecord(axisValue->asMap());
    if (const auto why = mapDensityProblem(axis)) {
        if (showError) showError(*why);
        return std::nullopt;
    }
    return mapDensity(axis);
}

// The fan of record (the processed fan or a scaled copy) at the site density.
MapAir airOf(const Map& record, std::optional<double> density) {
    MapAir air;
    if (!density) return air;
    air.density = density;
    FanSettings settings = FanSettings::fromRecord(record);
    settings.densityRatio = air.ratio = *density / standardAirDensity(unitSystemOf(record));
    if (const Value* data = record.find("data"); data && data->isArray() && data->asArray().rank() == 3)
        air.data = atSiteAir(data->asArray(), settings);
    return air;
}

std::optional<std::string> drawMap(Canvas& canvas, const PlotContext& ctx, const TagPath& fanPath,
                                   const std::optional<MapScaling>& scaling, const ErrorSink& showError,
                                   SharedLabels* shared, std::optional<double> density) {
    const Value* record = processedRecord(ctx, fanPath);
    if (!record) return std::string("The selected fan is no longer in the project.");
    const Map* entry = entryOfPage(*record, ctx.plotIndex);
    if (!entry) return std::string("The fan has no settings for this plot page.");

    if (!scaling) {
        const MapAir air = airOf(record->asMap(), density);
        return MapPainter(canvas, ctx, fanPath, record->asMap(), *entry, scaling, showError, air)
            .sharingLabels(shared)
            .draw();
    }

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
    // The scaled copy keeps the fan's entries and line values; at site air
    // it is carried there as scaled.
    const MapAir air = airOf(*scaled, density);
    return MapPainter(canvas, ctx, fanPath, *scaled, *entry, scaling, showError, air).sharingLabels(shared).draw();
}

}  // namespace

std::optional<std::string> plotInterpolation(Canvas& canvas, const PlotContext& ctx, const TagPath& fanPath,
                                             const std::optional<MapScaling>& scaling, const ErrorSink& showError) {
    const std::optional<double> density = pageDensity(ctx, processedRecord(ctx, fanPath), showError);
    return drawMap(canvas, ctx, fanPath, scaling, showError, nullptr, density);
}

void plotRawData(Canvas& canvas, const PlotContext& ctx, const TagPath& fanPath, const PlotStyle& style,
                 const ErrorSink& showError, double densityRatio) {
    const Value* record = processedRecord(ctx, fanPath);
    if (!record) return;
    const Map* entry = entryOfPage(*record, ctx.plotIndex);
    const Value* raw = record->get("rawData");
    if (!entry || !raw || !raw->isList() || raw->asList().size() != 2 || !raw->asList()[0].isText() ||
        !raw->asList()[1].isText())
        return;
    const std::string& familyKey = raw->asList()[0].asText();
    const std::string& fanKey = raw->asList()[1].asText();
    const Value* fan = findNode(*ctx.root, TagPath{fanKey, familyKey, std::string(kInputData)});
    if (!fan) {
        if (showError)
            showError("Cannot show the measured data (rawData): the input fan \"" + fanKey + "\" of \"" + familyKey +
                      "\" is no longer in the project.");
        return;
    }
    const Value* axisValue = entry->find(kAxis);
    if (!axisValue || !axisValue->isMap()) return;
    const AxisSettings axis = AxisSettings::fromRecord(axisValue->asMap());
    auto x = propertyIndex(axis.xChoiceOr());
    auto y = propertyIndex(axis.yChoiceOr());
    auto z = propertyIndex(axis.rawDataOr());
    if (!x || !y || !z) return;
    std::string unitSystem = fan->textOr("Units", "Imperial");
    int prec = displayPrecision(*z, unitSystem);
    FanSettings settings = FanSettings::fromRecord(fan->asMap());
    settings.densityRatio = densityRatio;
    for (const MapEntry* line : childEntries(*fan)) {
        const Value* data = line->value.get("data");
        if (!data || !data->isArray() || data->asArray().rank() != 2) continue;
        const NumArray& measured = data->asArray();
        // At site air the points are carried there as the map's lines are;
        // their efficiencies, which the density leaves alone, stay as measured.
        const NumArray site = densityRatio != 1.0 ? atSiteAir(measured, settings) : NumArray();
        const auto at = [&](std::size_t i, int p) {
            const bool asMeasured = densityRatio == 1.0 || p == TotalEfficiency || p == StaticEfficiency;
            return (asMeasured ? measured : site)(i, static_cast<std::size_t>(p));
        };
        std::vector<double> xs(measured.dim(0)), ys(measured.dim(0)), zs(measured.dim(0));
        for (std::size_t i = 0; i < measured.dim(0); ++i) {
            xs[i] = at(i, *x);
            ys[i] = at(i, *y);
            zs[i] = at(i, *z);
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
    const Value* axisValue = entry ? entry->find(kAxis) : nullptr;
    if (!axisValue || !axisValue->isMap()) return std::string("The fan has no settings for this plot page.");
    const AxisSettings axis = AxisSettings::fromRecord(axisValue->asMap());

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

    std::string rpmText = axis.rpmScaleOr(), sizeText = axis.diameterScaleOr();
    RangeResult speeds = decodeEntry(rpmText, std::vector<double>{0.8 * *rpm, 1.2 * *rpm});
    RangeResult sizes = decodeEntry(sizeText, std::vector<double>{0.8 * diameter, 1.2 * diameter});
    if (!speeds.hasValues()) return original("Cannot draw the scaled fans: the speeds \"" + rpmText + "\" give no values.");
    if (!sizes.hasValues()) return original("Cannot draw the scaled fans: the sizes \"" + sizeText + "\" give no values.");

    std::vector<std::pair<double, double>> scalings;
    if (axis.scaleOptionOr() == "Pairs") {
        if (sizes.values.size() < speeds.values.size())
            say("\"Pairs\" needs a size for every speed: " + std::to_string(speeds.values.size()) + " speeds but " +
                std::to_string(sizes.values.size()) + " sizes; the speeds without a size are left out.");
        for (std::size_t k = 0; k < speeds.values.size() && k < sizes.values.size(); ++k)
            scalings.emplace_back(speeds.values[k], sizes.values[k]);
    } else {
        for (double s : speeds.values)
            for (double d : sizes.values) scalings.emplace_back(s, d);
    }

    std::string mapName = axis.colormapOr();
    auto map = colorMapForChoice(mapName);
    if (!map) {
        say("Unknown colour map \"" + mapName + "\"; the scaled fans are drawn with \"Brovik\".");
        map = colorMapForChoice("Brovik");
    }

    std::vector<LegendSample> samples;
    std::vector<std::string> texts;
    std::optional<std::string> error;
    std::size_t n = scalings.size();
    SharedLabels labels;
    const std::optional<double> density = pageDensity(ctx, record, showError);
    for (std::size_t k = 0; k < n; ++k) {
        Rgba color = (*map)(static_cast<double>(k) / static_cast<double>(n));
        error = drawMap(canvas, ctx, fanPath, MapScaling{scalings[k].first, scalings[k].second, color}, showError,
                        &labels, density);
        samples.push_back(LegendSample{PlotStyle().withColor(color)});
        texts.push_back("Size " + formatShortest(scalings[k].second) + ", RPM: " + formatShortest(scalings[k].first));
        if (error) break;
    }
    if (!labels.requests.empty() && labels.x && labels.y) {
        PixelMap px{canvas.frame(), *labels.x, *labels.y};
        for (const PlacedText& t : layoutLabels(labels.requests, canvas, px, labels.curveStarts)) canvas.placeText(t);
    }
    canvas.legend(samples, texts);
    return error;
}

std::optional<std::string> replaceLineSettings(Value& root, const TagPath& fanPath, int plotIndex, const Value& lines) {
    if (!lines.isMap()) return std::string("The line settings must be a JSON object of line id to line setting.");
    for (const auto& e : lines.asMap()) {
        if (!e.value.isMap()) return "The line setting \"" + e.key + "\" must be a JSON object.";
        if (!LineSetting::fromRecord(e.value.asMap()).prop) return "The line setting \"" + e.key + "\" has no \"Prop\".";
        if (auto why = lineSettingProblem(e.value.asMap())) return "Line \"" + e.key + "\": " + *why;
    }
    Value* record = findNode(root, fanPath);
    Value* entries = record && record->isMap() ? record->get(kEntries) : nullptr;
    if (!entries || !entries->isList() || plotIndex < 1 ||
        static_cast<std::size_t>(plotIndex) > entries->asList().size() ||
        !entries->asList()[static_cast<std::size_t>(plotIndex - 1)].isMap())
        return std::string("The fan has no settings for this plot page.");
    entries->asList()[static_cast<std::size_t>(plotIndex - 1)].asMap().set(kLineSettings, lines);
    return std::nullopt;
}

std::optional<std::string> replaceMapDensity(Value& root, const TagPath& fanPath, int plotIndex, double density) {
    if (!std::isfinite(density) || !(density > 0)) return std::string("The site air density must be a number greater than 0.");
    Value* record = findNode(root, fanPath);
    Value* entries = record && record->isMap() ? record->get(kEntries) : nullptr;
    if (!entries || !entries->isList() || plotIndex < 1 ||
        static_cast<std::size_t>(plotIndex) > entries->asList().size() ||
        !entries->asList()[static_cast<std::size_t>(plotIndex - 1)].isMap())
        return std::string("The fan has no settings for this plot page.");
    Value* axis = entries->asList()[static_cast<std::size_t>(plotIndex - 1)].get(kAxis);
    if (!axis || !axis->isMap()) return std::string("The fan has no settings for this plot page.");
    axis->asMap().set("Density", formatShortest(density));
    return std::nullopt;
}

ProcessedFanPlotter processedFanPlotter(ErrorSink showError) {
    return [showError](Canvas& canvas, const PlotContext& ctx, const TagPath& path) -> std::optional<std::string> {
        const Value* record = processedRecord(ctx, path);
        if (!record) return std::nullopt;
        const Map* entry = entryOfPage(*record, ctx.plotIndex);
        const Value* axis = entry ? entry->find(kAxis) : nullptr;
        const std::string option =
            axis && axis->isMap() ? AxisSettings::fromRecord(axis->asMap()).scaleOptionOr() : std::string("Original only");
        if (option == "Original only") return plotInterpolation(canvas, ctx, path, std::nullopt, showError);
        return bubblePlot(canvas, ctx, path, showError);
    };
}

}  // namespace brovik
