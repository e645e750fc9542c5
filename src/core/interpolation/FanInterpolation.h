// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// fanInterpolation: turns the measured lines of one input fan into one
// processed fan. interpolateFlow resamples every line onto the same number of
// points spaced evenly in volume flow; interpolateAngles interpolates across
// the lines, point by point, at evenly stepped blade angles or speeds and
// recomputes the derived columns; getData hands back the processed-fan record.
//
// An engine serves one fan of one run and is then dropped. It reads the fan
// record and never changes it. It checks nothing beyond what the arithmetic
// needs: a line that the chosen interpolant cannot take throws
// InterpolantError (checkFan in InterpolationRun.h tells the user beforehand).

#include <string>
#include <string_view>
#include <vector>

#include "interpolation/Interpolant.h"
#include "model/Value.h"

namespace brovik {

// The properties that are resampled and interpolated; the others are derived.
inline constexpr int kInterpolatedProperties[] = {0, 1, 2, 4, 5};

// The line values between first and last at the given step: first + k * d for
// k = 0 ... m-1 with m = ceil((last - first) / step) and d = (first + step) -
// first, closed by last. A last value within 1e-9 of a step of `last` becomes
// `last`. Empty when m <= 0 (first equals last, or the step points away from
// last); a step of 0 with first != last, or a step that is not finite, gives
// the empty vector too (the caller refuses those beforehand).
std::vector<double> steppedLineValues(double first, double last, double step);

class fanInterpolation {
public:
    // data: the input fan record (kept by reference; it must outlive the engine).
    // rawData: [family key, fan key], handed on to the processed record.
    explicit fanInterpolation(const Map& data, std::vector<std::string> rawData = {});

    // NoV points per line, along the flow by the 1-D interpolant of kind method.
    void interpolateFlow(std::size_t NoV, InterpolantKind method, bool findZeroPressure = true,
                         bool findZeroFlow = true);
    void interpolateFlow(std::size_t NoV, std::string_view method, bool findZeroPressure = true,
                         bool findZeroFlow = true);
    // Lines at the given step between the first and the last measured line.
    void interpolateAngles(double steps, InterpolantKind method);
    void interpolateAngles(double steps, std::string_view method);

    // The processed-fan record ("e", "data", "Interpolation Angles", "Input Angles",
    // "Units", "Motor Drive", "Frequency", "Measured RPM", "Diameter", "Entries",
    // "FEI Base", "rawData"). The rvalue form moves the arrays out.
    Map getData() const&;
    Map getData() &&;

    std::vector<std::string> rawData;
    std::string units;
    std::string drive;
    std::string supply;
    long long FEIBase = 1;
    std::vector<double> angles;
    NumArray interpolatedFlowData;  // NoV x 9 x lines
    std::vector<double> intAngles;
    NumArray intData;  // NoV x 9 x len(intAngles)

private:
    Map makeRecord(NumArray data, std::vector<double> lineValues) const;

    const Map& data_;
};

}  // namespace brovik
