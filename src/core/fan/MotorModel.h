// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The motor efficiency and fan energy index of a fan's points. Both depend on
// a few choices of the family (unit system, drive, supply, FEI base), taken
// here as plain numbers so that the interpolation, the fan laws and the import
// share one model without any record behind it.

#include <cstddef>
#include <string_view>

namespace brovik {

// What the motor and reference-fan models need to know about a family.
struct MotorInputs {
    bool imperial = false;   // "Imperial" units; anything else is metric
    bool belt = false;       // "V-Belt" drive; anything else is direct
    int supplyHz = 0;        // 60, 50, or 0 for any other supply (no motor model)
    bool totalBase = false;  // FEI base 5: total pressure; otherwise static pressure
    // Air density over standard air (1.2 kg/m3, 0.075 lb/ft3). The reference
    // fan's pressure offset P0 scales with it (AMCA 208, reference fan shaft
    // power); the motor model does not depend on it.
    double densityRatio = 1.0;

    // From the texts and the FEI base as stored in a family record.
    static MotorInputs of(std::string_view units, std::string_view drive, std::string_view supply,
                          long long feiBase);
};

// Motor efficiency (a fraction) at the given shaft power.
double motorEfficiency(const MotorInputs& in, double power);

// Fan energy index of a point whose motor efficiency is known.
double fanEnergyIndex(const MotorInputs& in, double flow, double staticPressure, double totalPressure, double power,
                      double motorEfficiency);

// Both over whole columns: element i of each input is read at index i * stride
// (1 for a plain array, 9 for a column of a points x 9 line) and written to
// out[i]. Every value equals the single-point functions' result.
void motorEfficiencies(const MotorInputs& in, std::size_t count, std::size_t stride, const double* power,
                       double* out);
void fanEnergyIndices(const MotorInputs& in, std::size_t count, std::size_t stride, const double* flow,
                      const double* staticPressure, const double* totalPressure, const double* power,
                      const double* motorEfficiency, double* out);

}  // namespace brovik
