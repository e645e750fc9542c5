#pragma once
// The derived columns of interpolated and scaled lines. Derived properties are
// never interpolated or scaled: they are recomputed from flow, pressures and
// power once a line's primary columns are known.

#include <string>

#include "model/Value.h"

namespace brovik {

// What the motor efficiency and fan energy index of a line depend on.
struct FanSettings {
    std::string units;   // "Imperial" or any other value (Metric)
    std::string drive;   // "V-Belt" or any other value (direct)
    std::string supply;  // "60 Hz", "50 Hz", ...
    long long FEIBase = 1;

    // "Units", "Motor Drive", "Frequency" and "FEI Base" of a fan or processed-fan record.
    static FanSettings fromRecord(const Map& record);
};

// Recomputes, on every line of data (points x 9, or points x 9 x lines):
// total and static efficiency in percent from pressure x flow / (power x ch),
// then the motor efficiency and, from it, the fan energy index.
void recomputeDerivedColumns(NumArray& data, const FanSettings& settings);

}  // namespace brovik
