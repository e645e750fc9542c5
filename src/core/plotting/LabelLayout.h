// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Places the labels of a map so that no two overlap, none leaves the plot
// area (where it would cover the axes' tick labels) and none hides the first
// point of a curve. Curve-end labels go first: each keeps to the end of its
// curve, moving back along it only when the end is taken. Then every value
// of the iso-lines gets a label on its longest piece that has room, and only
// then do its other pieces get one each; a piece shorter than three widths of
// its label gets none. A label tries positions along its piece and takes the
// free one farthest from the labels already placed. A label without a free
// place is dropped; its line stays drawn.

#include <string>
#include <utility>
#include <vector>

#include "plotting/Canvas.h"
#include "plotting/Clip.h"

namespace brovik {

struct LabelRequest {
    std::string text;
    Rgba color;
    std::string role;             // "curve-label", "iso-label"
    std::vector<double> x, y;     // the line the label belongs to, in data units
    bool atEnd = false;           // a curve-end label
    bool closed = false;          // the line is a loop: any place along it will do
};

// A placed label's box in pixels of the picture.
struct LabelBox {
    double left = 0, top = 0, right = 0, bottom = 0;
    bool overlaps(const LabelBox& o) const {
        return left < o.right && o.left < right && top < o.bottom && o.top < bottom;
    }
};

// Data units to pixels of the picture and back, for the axes as drawn.
struct PixelMap {
    PlotFrame frame;
    AxisRange x, y;
    double px(double v) const;
    double py(double v) const;
    double dataX(double px) const;
    double dataY(double py) const;
};

// The box of a text centred on (x, y) in data units.
LabelBox boxOf(const Canvas& canvas, const PixelMap& map, const std::string& text, double x, double y);

// keepFree: points in data units (the curves' first points) no label may cover.
std::vector<PlacedText> layoutLabels(const std::vector<LabelRequest>& requests, const Canvas& canvas,
                                     const PixelMap& map, const std::vector<std::pair<double, double>>& keepFree = {});

}  // namespace brovik
