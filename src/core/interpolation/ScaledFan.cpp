// SPDX-License-Identifier: GPL-3.0-or-later
#include "interpolation/ScaledFan.h"

#include <cmath>
#include <limits>

#include "model/NumberText.h"
#include "model/Properties.h"

namespace brovik {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr std::size_t kColumns = static_cast<std::size_t>(kPropertyCount);

NumArray lineOf(const Map& record, long long index) {
    const Value* v = record.find("data");
    if (!v || !v->isArray()) throw std::out_of_range("the record holds no data array");
    const NumArray& a = v->asArray();
    if (a.rank() == 2 && a.dim(1) == kColumns) return a;
    if (a.rank() != 3 || a.dim(1) != kColumns) throw std::out_of_range("the data array is not points x 9 x lines");
    const auto lines = static_cast<long long>(a.dim(2));
    const long long l = index < 0 ? lines + index : index;
    if (l < 0 || l >= lines) throw std::out_of_range("no line " + std::to_string(index) + " in the data array");
    NumArray line({a.dim(0), kColumns});
    for (std::size_t i = 0; i < a.dim(0); ++i)
        for (std::size_t p = 0; p < kColumns; ++p) line(i, p) = a(i, p, static_cast<std::size_t>(l));
    return line;
}

double numberOf(const Value* v) {
    if (!v) return kNaN;
    if (v->isNumber()) return v->toDouble();
    if (v->isText()) return parseDouble(v->asText()).value_or(kNaN);
    return kNaN;
}

}  // namespace

void scaleBySpeed(const double* in, std::size_t inStride, double f, double f2, double f3, double noiseGain,
                  double* out, std::size_t outStride) {
    auto from = [&](int p) { return in[static_cast<std::size_t>(p) * inStride]; };
    auto to = [&](int p) -> double& { return out[static_cast<std::size_t>(p) * outStride]; };
    const double pt = from(TotalPressure);
    const double ptScaled = pt * f2;
    to(VolumeFlow) = from(VolumeFlow) * f;
    to(TotalPressure) = ptScaled;
    to(StaticPressure) = ptScaled - (pt - from(StaticPressure)) * f2;
    to(Power) = from(Power) * f3;
    to(Noise) = from(Noise) + noiseGain;
}

scaledFan::scaledFan(const Map& record, long long index) : data(lineOf(record, index)) {
    const FanSettings s = FanSettings::fromRecord(record);
    units = s.units;
    drive = s.drive;
    supply = s.supply;
    FEIBase = s.FEIBase;
}

scaledFan::scaledFan(NumArray line, FanSettings settings)
    : data(std::move(line)),
      units(std::move(settings.units)),
      drive(std::move(settings.drive)),
      supply(std::move(settings.supply)),
      FEIBase(settings.FEIBase) {}

NumArray scaledFan::scaleRPM(double RPMi, const std::vector<double>& RPMn) const {
    const std::size_t points = data.dim(0), K = RPMn.size();
    NumArray out({points, kColumns, K}, 0.0);
    for (std::size_t k = 0; k < K; ++k) {
        const double f = RPMn[k] / RPMi;
        const double f2 = std::pow(f, 2.0), f3 = std::pow(f, 3.0);
        const double noiseGain = 50.0 * std::log10(f);
        for (std::size_t i = 0; i < points; ++i)
            scaleBySpeed(data.data().data() + i * kColumns, 1, f, f2, f3, noiseGain, &out(i, 0, k), K);
    }
    recomputeDerivedColumns(out, FanSettings{units, drive, supply, FEIBase});
    return out;
}

bubbleScale::bubbleScale(const Map& record) : data(record) {
    const FanSettings s = FanSettings::fromRecord(data);
    units = s.units;
    drive = s.drive;
    supply = s.supply;
    FEIBase = s.FEIBase;
    rpm = numberOf(data.find("Measured RPM"));
    diameter = numberOf(data.find("Diameter"));
}

const Map& bubbleScale::bubble(double RPMn, double Dn) {
    if (std::isnan(rpm)) throw ScalingError(kNoMeasuredRpmMessage);
    if (rpm == 0.0) throw ScalingError(kZeroMeasuredRpmMessage);
    if (std::isnan(diameter) || diameter == 0.0) throw ScalingError(kNoDiameterMessage);
    Value* v = data.find("data");
    if (!v || !v->isArray() || v->asArray().rank() != 3 || v->asArray().dim(1) != kColumns) return data;
    NumArray& a = v->asArray();
    const double n = RPMn / rpm, d = Dn / diameter;
    const double flowGain = n * std::pow(d, 3.0);
    const double pressureGain = std::pow(n, 2.0) * std::pow(d, 2.0);
    const double powerGain = std::pow(n, 3.0) * std::pow(d, 5.0);
    const double noiseGain = 50.0 * std::log10(n) + 70.0 * std::log10(d);
    for (std::size_t i = 0; i < a.dim(0); ++i) {
        for (std::size_t l = 0; l < a.dim(2); ++l) {
            a(i, VolumeFlow, l) *= flowGain;
            a(i, TotalPressure, l) *= pressureGain;
            a(i, StaticPressure, l) *= pressureGain;
            a(i, Power, l) *= powerGain;
            a(i, Noise, l) += noiseGain;
        }
    }
    recomputeDerivedColumns(a, FanSettings{units, drive, supply, FEIBase});
    return data;
}

const Map& bubbleScale::bubble(const Value& RPMn, const Value& Dn) {
    const double n = numberOf(&RPMn), d = numberOf(&Dn);
    if (std::isnan(n) && !(RPMn.isNumber()))
        throw ScalingError("Cannot scale the fan: the speed " + (RPMn.isText() ? "\"" + RPMn.asText() + "\"" : "given") +
                           " is not a number.");
    if (std::isnan(d) && !(Dn.isNumber()))
        throw ScalingError("Cannot scale the fan: the diameter " + (Dn.isText() ? "\"" + Dn.asText() + "\"" : "given") +
                           " is not a number.");
    return bubble(n, d);
}

}  // namespace brovik
