// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The envelope of a fan's family of curves in a pair of axes: the outline
// through the first line, the last points of every line, the last line
// backwards and the first points of every line backwards. Iso-lines are
// clipped to it so that no drawn line leaves the family, and open iso-lines
// are closed along it.

#include <cstddef>
#include <vector>

#include "model/Value.h"
#include "plotting/Clip.h"

namespace brovik {

class Envelope {
public:
    // data: the processed fan array, points x 9 properties x lines. Points
    // with a not-a-number coordinate are left out of the outline.
    Envelope(const NumArray& data, std::size_t xprop, std::size_t yprop);

    bool empty() const { return x_.size() < 3; }
    // The closed outline; its last point repeats the first.
    Polyline outline() const;
    // Inside or on the outline.
    bool contains(double x, double y) const;
    // The pieces of the polyline that lie inside; each has two points or more.
    // Without an outline (fewer than three points) the polyline is kept whole.
    std::vector<Polyline> clip(const std::vector<double>& x, const std::vector<double>& y) const;
    // The way along the outline from the point of the outline nearest to
    // (fromX, fromY) to the one nearest to (toX, toY), the shorter of the two
    // ways in coordinates scaled by the outline's spans; both ends included.
    Polyline pathBetween(double fromX, double fromY, double toX, double toY) const;

private:
    std::vector<double> x_, y_;  // vertices, the outline closes from the last to the first
    double x0_ = 0, slabWidth_ = 1, spanX_ = 1, spanY_ = 1;
    std::vector<std::vector<std::size_t>> slabs_;  // edges whose x range meets each slab

    std::size_t slabOf(double x) const;
    void crossings(double ax, double ay, double bx, double by, std::vector<double>& ts) const;
    // Edge index and parameter of the point of the outline nearest to (px, py).
    std::pair<std::size_t, double> nearest(double px, double py) const;
};

}  // namespace brovik
