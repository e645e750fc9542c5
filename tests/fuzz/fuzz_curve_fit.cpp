// SPDX-License-Identifier: GPL-3.0-or-later
// Curve fits run on numbers that come from workbooks: any points (repeated,
// tiny or huge steps, NaN, infinities), any degree and smoothness must give
// curves or a SplineError, never a crash.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "curves/SmoothingSpline.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    if (size < 4) return 0;
    static const char* const kinds[] = {"Linear", "Quadratic", "Cubic"};
    const char* kind = kinds[bytes[0] % 3];
    const bool closeIt = (bytes[1] & 1) != 0;
    const double tolerance = bytes[2] % 99;
    const long long cut = bytes[3] % 16;
    bytes += 4;
    size -= 4;
    std::vector<double> x, y;
    for (std::size_t off = 0; off + 16 <= size && x.size() < 300; off += 16) {
        double a, b;
        std::memcpy(&a, bytes + off, 8);
        std::memcpy(&b, bytes + off + 8, 8);
        x.push_back(a);
        y.push_back(b);
    }
    if (closeIt && !x.empty()) x.back() = x.front();
    try {
        brovik::CurveMap curves = brovik::computeSpline(x, y, {cut}, kind, tolerance, 20);
        for (const auto& c : curves) {
            if (c.x.size() != 20 || c.y.size() != 20) __builtin_trap();
        }
    } catch (const brovik::SplineError&) {
    }
    return 0;
}
