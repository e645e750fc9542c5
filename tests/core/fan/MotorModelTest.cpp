// SPDX-License-Identifier: GPL-3.0-or-later
// The motor and reference-fan models over whole columns.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>
#include <limits>
#include <vector>

#include "fan/MotorModel.h"

using namespace brovik;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// The model written point by point with the scalar library functions.
double scalarMotorEfficiency(const MotorInputs& in, double p) {
    const double tc = in.imperial ? 2.2 : 1.64, eff = in.imperial ? 0.7457 : 1.0;
    const double ny = in.belt ? 0.96 * std::pow(p / (p + tc), 0.05) : 1.0;
    const double h = p / ny, x = std::log10(h * eff);
    double c[5] = {0, 0, 0, 0, 0};
    if (in.supplyHz == 60) {
        const double limit = in.imperial ? 250.0 : 185.0;
        if (h < limit) c[0] = -0.003812, c[1] = 0.025834, c[2] = -0.072577, c[3] = 0.125559, c[4] = 0.850274;
        else c[4] = 0.962;
    } else if (in.supplyHz == 50) {
        const double low = in.imperial ? 1.0 : 0.75, high = in.imperial ? 270.0 : 200.0;
        if (h < low) c[1] = 0.076356, c[2] = 0.048236, c[3] = 0.210903, c[4] = 0.860998;
        else if (h <= high) c[1] = 0.000773, c[2] = -0.018951, c[3] = 0.092984, c[4] = 0.837025;
        else c[4] = 0.96;
    }
    return ny * (c[0] * x * x * x * x + c[1] * x * x * x + c[2] * x * x + c[3] * x + c[4]);
}

}  // namespace

// Columns of every length around the block and lane sizes, with and without
// a stride, against the single-point functions (bit for bit) and against the
// scalar library functions (within a few units in the last place).
TEST(MotorModel, ColumnsMatchSinglePointsAndTheScalarModel) {
    const MotorInputs models[] = {
        MotorInputs::of("Imperial", "Direct", "60 Hz", 1), MotorInputs::of("Imperial", "V-Belt", "50 Hz", 5),
        MotorInputs::of("Metric", "V-Belt", "60 Hz", 1), MotorInputs::of("Metric", "Direct", "50 Hz", 5)};
    for (const MotorInputs& in : models) {
        for (std::size_t count : {1u, 3u, 4u, 63u, 64u, 65u, 131u}) {
            SCOPED_TRACE("count " + std::to_string(count) + (in.belt ? " belt" : " direct"));
            const std::size_t stride = count % 2 ? 9 : 1;
            std::vector<double> power(count * stride, kNaN), flow(count * stride), ps(count * stride),
                pt(count * stride), eta(count), fei(count);
            for (std::size_t i = 0; i < count; ++i) {
                power[i * stride] = 0.2 + 3.7 * static_cast<double>(i);  // across the motor size limits
                flow[i * stride] = 500.0 + 97.0 * static_cast<double>(i);
                ps[i * stride] = 0.5 + 0.01 * static_cast<double>(i);
                pt[i * stride] = ps[i * stride] + 0.2;
            }
            motorEfficiencies(in, count, stride, power.data(), eta.data());
            std::vector<double> etaStrided(count * stride);
            for (std::size_t i = 0; i < count; ++i) etaStrided[i * stride] = eta[i];
            fanEnergyIndices(in, count, stride, flow.data(), ps.data(), pt.data(), power.data(), etaStrided.data(),
                             fei.data());
            for (std::size_t i = 0; i < count; ++i) {
                const std::size_t at = i * stride;
                EXPECT_EQ(eta[i], motorEfficiency(in, power[at]));
                EXPECT_EQ(fei[i], fanEnergyIndex(in, flow[at], ps[at], pt[at], power[at], eta[i]));
                EXPECT_NEAR(eta[i], scalarMotorEfficiency(in, power[at]), 1e-14);
            }
        }
    }
}

// Missing, zero, negative and infinite powers come out as the scalar
// library functions make them (missing or infinite where those are).
TEST(MotorModel, SpecialValuesAsTheScalarFunctions) {
    const double power[] = {kNaN, 0.0, -1.0, kInf, -kInf, 1e-300, 1e300, 10.0};
    const std::size_t n = std::size(power);
    for (const MotorInputs& in : {MotorInputs::of("Imperial", "V-Belt", "60 Hz", 1),
                                  MotorInputs::of("Metric", "Direct", "50 Hz", 1)}) {
        double eta[std::size(power)];
        motorEfficiencies(in, n, 1, power, eta);
        for (std::size_t i = 0; i < n; ++i) {
            SCOPED_TRACE("P=" + std::to_string(power[i]) + (in.belt ? " belt" : " direct"));
            const double expected = scalarMotorEfficiency(in, power[i]);
            if (std::isnan(expected)) EXPECT_TRUE(std::isnan(eta[i]));
            else if (std::isinf(expected)) EXPECT_EQ(eta[i], expected);
            else EXPECT_NEAR(eta[i], expected, 1e-14 * std::max(1.0, std::fabs(expected)));
        }
    }
}
