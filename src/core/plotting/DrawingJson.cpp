// SPDX-License-Identifier: GPL-3.0-or-later
#include "plotting/DrawingJson.h"

#include <algorithm>
#include <cmath>

#include "plotting/LabelLayout.h"

namespace brovik {

namespace {

// The range an axis shows: the fixed one, else the drawn data's (from 0, or
// from the least positive value on a logarithmic axis).
AxisRange shownRange(const std::optional<std::pair<double, double>>& fixed, const std::vector<double>& drawn,
                     bool log) {
    AxisRange r;
    r.log = log;
    if (fixed) {
        r.lower = fixed->first;
        r.upper = fixed->second;
    } else {
        double hi = 0;
        for (double v : drawn)
            if (std::isfinite(v)) hi = std::max(hi, v);
        r.lower = 0;
        r.upper = hi > 0 ? hi : 1;
    }
    if (log) r.lower = leastPositive(drawn).value_or(r.lower > 0 ? r.lower : 1.0);
    if (!(r.upper > r.lower)) r.upper = r.lower + 1;
    return r;
}

Value axisOf(const AxisRange& r) {
    Map m;
    m.set("range", NumArray::vector({r.lower, r.upper}));
    m.set("log", r.log);
    return m;
}

Map lineItem(const std::vector<double>& x, const std::vector<double>& y, const PlotStyle& style, const ItemInfo& info,
             const std::string& fallbackRole) {
    Map m;
    m.set("kind", "line");
    m.set("role", info.role.empty() ? fallbackRole : info.role);
    m.set("x", NumArray::vector(x));
    m.set("y", NumArray::vector(y));
    m.set("color", hexOf(style.color.value_or(kDefaultColor)));
    m.set("style", style.lineStyle.value_or(LineStyle::Solid) == LineStyle::Dashed ? "Dashed" : "Solid");
    m.set("width", style.lineWidth.value_or(kDefaultLineWidth));
    if (!info.property.empty()) m.set("property", info.property);
    if (info.value) m.set("value", *info.value);
    return m;
}

Map textItem(const RecordingCanvas& canvas, const PixelMap& px, const std::string& role, const std::string& text,
             double x, double y, double rotation) {
    Map m;
    m.set("kind", "text");
    m.set("role", role);
    m.set("x", x);
    m.set("y", y);
    m.set("text", text);
    if (rotation != 0) m.set("rotation", rotation);
    const LabelBox b = boxOf(canvas, px, text, x, y);
    m.set("box", NumArray::vector({b.left, b.top, b.right, b.bottom}));
    return m;
}

}  // namespace

Value drawingDocument(const RecordingCanvas& canvas) {
    std::vector<double> xs, ys;
    for (const auto& c : canvas.curves) {
        xs.insert(xs.end(), c.x.begin(), c.x.end());
        ys.insert(ys.end(), c.y.begin(), c.y.end());
    }
    for (const auto& p : canvas.pointSets) {
        xs.insert(xs.end(), p.x.begin(), p.x.end());
        ys.insert(ys.end(), p.y.begin(), p.y.end());
    }
    PixelMap px;
    px.frame = canvas.frame();
    px.x = shownRange(canvas.axisLimits.x, xs, px.frame.xlog);
    px.y = shownRange(canvas.axisLimits.y, ys, px.frame.ylog);

    Map doc;
    doc.set("title", canvas.titleText);
    doc.set("xlabel", canvas.xlabel);
    doc.set("ylabel", canvas.ylabel);
    doc.set("x", axisOf(px.x));
    doc.set("y", axisOf(px.y));
    doc.set("size", NumArray::vector({canvas.pictureWidth, canvas.pictureHeight}));
    // The plot area in pixels of the picture: left, top, right, bottom.
    doc.set("frame", NumArray::vector({px.frame.left, px.frame.top, px.frame.left + px.frame.width,
                                       px.frame.top + px.frame.height}));
    List items;
    for (const auto& c : canvas.curves) {
        items.emplace_back(lineItem(c.x, c.y, c.style, c.info, "curve"));
        if (c.label)
            items.emplace_back(textItem(canvas, px, c.label->atEnd ? "curve-label" : "line-label", c.label->text,
                                        c.label->x, c.label->y, c.label->rotation));
    }
    for (const auto& p : canvas.pointSets) {
        Map m;
        m.set("kind", "points");
        m.set("role", "measured");
        m.set("x", NumArray::vector(p.x));
        m.set("y", NumArray::vector(p.y));
        items.emplace_back(std::move(m));
        for (const auto& mark : p.marks)
            if (!mark.text.empty()) items.emplace_back(textItem(canvas, px, "point-label", mark.text, mark.x, mark.y, 0));
    }
    for (const auto& [kind, lines] : {std::pair{"hline", &canvas.hlines}, std::pair{"vline", &canvas.vlines}}) {
        for (const auto& l : *lines) {
            Map m;
            m.set("kind", kind);
            m.set("role", l.info.role.empty() ? "constant" : l.info.role);
            m.set("at", l.at);
            m.set("color", hexOf(l.style.color.value_or(kDefaultColor)));
            if (!l.info.property.empty()) m.set("property", l.info.property);
            items.emplace_back(std::move(m));
        }
    }
    for (const auto& t : canvas.texts) items.emplace_back(textItem(canvas, px, t.role, t.text, t.x, t.y, 0));
    doc.set("items", Value(std::move(items)));
    return doc;
}

}  // namespace brovik
