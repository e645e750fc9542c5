// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Iso-line extraction: the points of a fan's family of curves where one
// property takes a given value, at most one per crossing of a curve, ordered
// into a chain, closed into a loop when the chain's ends lie close, and cut
// into pieces where the chain jumps. The result is what computeSpline takes.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "model/Error.h"
#include "model/Value.h"

namespace brovik {

// Ordered points and the chain positions that start a new piece.
struct ContourPoints {
    std::vector<double> x;
    std::vector<double> y;
    std::vector<long long> split;
    std::vector<bool> closed;  // one per piece where the method knows it (Exact)
};

// A "Precision" that cannot be read as a number.
struct ContourError : Error {
    using Error::Error;
};

// Sensitivity of the chain's closing and cutting, by property index.
inline constexpr std::array<double, 9> quantSens = {1, 5, 5, 5, 3, 5, 5, 5, 10};

// Reads a "Precision" text; ContourError when it is no number.
double readPrecision(std::string_view text);

// One point index per run of consecutive indices: the one whose distance to
// the iso-value is smallest (the first of equal ones). distance holds
// |D[i, quantity, l] - value| for every point i of the line.
std::vector<std::size_t> cleanPoints(const std::vector<std::size_t>& indices, const std::vector<double>& distance);

// Orders the points by greedy nearest neighbour from the point with the
// smallest x, closes the chain ("Always", or ends within sensitivity * mean
// step) and cuts it where a step exceeds the one before by more than
// sensitivity * mean step. connect: "Automatic", "Always" or "Along Limits".
ContourPoints sortPoints(const std::vector<double>& x, const std::vector<double>& y, double sensitiviy = 3,
                         std::string_view connect = "Automatic");

// The iso-line of property `quantity` at contourValue in the processed fan
// array data (points x 9 x lines), in the coordinates xprop / yprop; th is the
// band half-width in the unit of the property.
ContourPoints findContours(const NumArray& data, std::size_t quantity, std::size_t xprop, std::size_t yprop,
                           double contourValue, double th, std::string_view connect);
ContourPoints findContours(const NumArray& data, std::size_t quantity, std::size_t xprop, std::size_t yprop,
                           double contourValue, std::string_view th, std::string_view connect);

// The iso-line engine as the performance map makes it, one per line setting.
// It keeps no state; every call stands alone.
class contours {
public:
    ContourPoints findContours(const NumArray& data, std::size_t quantity, std::size_t xprop, std::size_t yprop,
                               double contourValue, std::string_view th, std::string_view connect) const {
        return brovik::findContours(data, quantity, xprop, yprop, contourValue, th, connect);
    }
    std::vector<std::size_t> cleanPoints(const std::vector<std::size_t>& indices,
                                         const std::vector<double>& distance) const {
        return brovik::cleanPoints(indices, distance);
    }
    ContourPoints sortPoints(const std::vector<double>& x, const std::vector<double>& y, double sensitiviy = 3,
                             std::string_view connect = "Automatic") const {
        return brovik::sortPoints(x, y, sensitiviy, connect);
    }
};

}  // namespace brovik
