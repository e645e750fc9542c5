// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The derived columns of interpolated and scaled lines. Derived properties are
// never interpolated or scaled: they are recomputed from flow, pressures and
// power once a line's primary columns are known.

#include <string>

#include "fan/MotorModel.h"
#include "model/Value.h"

namespace brovik {

// What the motor efficiency and fan energy index of a line depend on.
struct FanSettings {
    std::string units;   // "Imperial" or any other value (Metric)
    std::string drive;   // "V-Belt" or any other value (direct)
    std::string supply;  // "60 Hz", "50 Hz", ...
    long long FEIBase = 1;
    // Air density over standard air; the fan energy index depends on it.
    double densityRatio = 1.0;

    // "Units", "Motor Drive", "Frequency" and "FEI Base" of a fan or processed-fan record.
    static FanSettings fromRecord(const Map& record);
};

// Recomputes, on every line of data (points x 9, or points x 9 x lines):
// total and static efficiency in percent from pressure x flow / (power x ch),
// then the motor efficiency and, from it, the fan energy index.
void recomputeDerivedColumns(NumArray& data, const FanSettings& settings);

// The same for one point's row of a points x 9 x lines block (9 x lines
// values, property by property), for code that builds the block row by row.
class DerivedColumns {
public:
    explicit DerivedColumns(const FanSettings& settings);
    void operator()(double* row, std::size_t lines) const;

private:
    double ch_;
    MotorInputs motor_;
};

}  // namespace brovik
