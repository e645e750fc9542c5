// SPDX-License-Identifier: GPL-3.0-or-later
#include "interpolation/DerivedColumns.h"

#include "fan/MotorModel.h"
#include "model/Properties.h"
#include "parallel/VectorClones.h"

namespace brovik {

FanSettings FanSettings::fromRecord(const Map& record) {
    FanSettings s;
    auto text = [&](const char* key) {
        const Value* v = record.find(key);
        return v && v->isText() ? v->asText() : std::string();
    };
    s.units = text("Units");
    s.drive = text("Motor Drive");
    s.supply = text("Frequency");
    if (const Value* v = record.find("FEI Base")) {
        if (v->isInt()) s.FEIBase = v->asInt();
        else if (v->isDouble()) s.FEIBase = static_cast<long long>(v->asDouble());
        else if (v->isBool()) s.FEIBase = v->asBool() ? 1 : 0;
    }
    return s;
}

DerivedColumns::DerivedColumns(const FanSettings& settings)
    : ch_(efficiencyConstant(settings.units)),
      motor_(MotorInputs::of(settings.units, settings.drive, settings.supply, settings.FEIBase)) {
    motor_.densityRatio = settings.densityRatio;
}

namespace {

// Total and static efficiency of one row; the property rows never overlap.
inline void efficiencies(std::size_t lines, double ch, const double* __restrict flow, const double* __restrict power,
                         const double* __restrict ps, const double* __restrict pt, double* __restrict etaT,
                         double* __restrict etaS) {
    for (std::size_t l = 0; l < lines; ++l) {
        etaT[l] = pt[l] * flow[l] / (power[l] * ch);
        etaS[l] = ps[l] * flow[l] / (power[l] * ch);
    }
}

}  // namespace

// A point's derived values read only its own row; each property's row runs
// over the lines.
BROVIK_VECTOR_CLONES void DerivedColumns::operator()(double* row, std::size_t lines) const {
    auto at = [&](int p) { return row + static_cast<std::size_t>(p) * lines; };
    const double* flow = at(VolumeFlow);
    const double* power = at(Power);
    const double* ps = at(StaticPressure);
    const double* pt = at(TotalPressure);
    efficiencies(lines, ch_, flow, power, ps, pt, at(TotalEfficiency), at(StaticEfficiency));
    motorEfficiencies(motor_, lines, 1, power, at(MotorEfficiency));
    fanEnergyIndices(motor_, lines, 1, flow, ps, pt, power, at(MotorEfficiency), at(FanEnergyIndex));
}

void recomputeDerivedColumns(NumArray& data, const FanSettings& settings) {
    if (data.rank() < 2 || data.dim(1) != kPropertyCount) return;
    const std::size_t points = data.dim(0);
    const std::size_t lines = data.rank() == 3 ? data.dim(2) : 1;
    const auto columns = static_cast<std::size_t>(kPropertyCount);
    const DerivedColumns derive(settings);
    double* d = data.data().data();
    for (std::size_t i = 0; i < points; ++i) derive(d + i * columns * lines, lines);
}

}  // namespace brovik
