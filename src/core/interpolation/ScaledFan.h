// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The fan laws. scaledFan carries one line to other speeds; bubbleScale
// carries a whole processed fan to another speed and size. Both recompute the
// derived columns (efficiencies, motor efficiency, FEI) from the scaled flow,
// pressures and power.
//
// Noise follows the fan laws for sound power: +50 log10 of the speed ratio and
// +70 log10 of the size ratio, in dB.

#include <string>
#include <vector>

#include "interpolation/DerivedColumns.h"
#include "model/Error.h"
#include "model/Value.h"

namespace brovik {

// The fan laws on one point at speed ratio f (f2 = f^2, f3 = f^3, noiseGain =
// 50 log10 f): flow by f, total pressure by f2, static pressure as the scaled
// total less the scaled velocity pressure, power by f3, noise + noiseGain.
// Property p of the point is read at in[p * inStride] and written at
// out[p * outStride]; derived columns are not touched.
void scaleBySpeed(const double* in, std::size_t inStride, double f, double f2, double f3, double noiseGain,
                  double* out, std::size_t outStride);

class scaledFan {
public:
    // record holds "data", "Units", "Motor Drive", "Frequency" and "FEI Base".
    // A points x 9 x lines "data" gives line `index` (0 the first, -1 the last);
    // a points x 9 "data" is used as it is. Throws std::out_of_range for a missing
    // line or array.
    scaledFan(const Map& record, long long index);
    scaledFan(NumArray line, FanSettings settings);

    // The line at speed RPMi scaled to each speed of RPMn: points x 9 x len(RPMn),
    // slice k at RPMn[k]. Flow by the speed ratio f, total pressure by f^2, static
    // pressure as the scaled total pressure less the scaled velocity pressure,
    // power by f^3, noise + 50 log10(f).
    NumArray scaleRPM(double RPMi, const std::vector<double>& RPMn) const;

    NumArray data;  // points x 9
    std::string units;
    std::string drive;
    std::string supply;
    long long FEIBase = 1;
};

// A processed fan that cannot be scaled (no usable reference speed or size);
// what() is the message the plot shows.
struct ScalingError : Error {
    using Error::Error;
};

class bubbleScale {
public:
    // Deep-copies the processed-fan record; the record itself is never changed.
    explicit bubbleScale(const Map& record);

    // Scales every line of the copy to speed RPMn and size Dn in place and returns
    // the copy: flow by n d^3, both pressures by n^2 d^2, power by n^3 d^5, noise
    // + 50 log10(n) + 70 log10(d), with n = RPMn / rpm and d = Dn / diameter.
    // Throws ScalingError when rpm or diameter is zero or not a number. The copy is
    // scaled in place, so an engine serves one call.
    const Map& bubble(double RPMn, double Dn);
    // The same with the speed and size as numbers or their texts; a text that is
    // no number throws ScalingError.
    const Map& bubble(const Value& RPMn, const Value& Dn);

    Map data;
    std::string units;
    std::string drive;
    std::string supply;
    long long FEIBase = 1;
    double rpm;       // "Measured RPM" as a number (NaN when empty or not a number)
    double diameter;  // "Diameter" as a number
};

// The messages of ScalingError.
inline constexpr const char* kNoMeasuredRpmMessage =
    "Cannot scale the fan: its Measured RPM is empty or not a number.";
inline constexpr const char* kZeroMeasuredRpmMessage = "Cannot scale the fan: its Measured RPM is 0.";
inline constexpr const char* kNoDiameterMessage = "Cannot scale the fan: its Diameter is 0 or not a number.";

}  // namespace brovik
