#include "interpolation/DerivedColumns.h"

#include "fan/fanFamily.h"
#include "model/Properties.h"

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

void recomputeDerivedColumns(NumArray& data, const FanSettings& settings) {
    if (data.rank() < 2 || data.dim(1) != kPropertyCount) return;
    const std::size_t points = data.dim(0);
    const std::size_t lines = data.rank() == 3 ? data.dim(2) : 1;
    const auto columns = static_cast<std::size_t>(kPropertyCount);
    const double ch = efficiencyConstant(settings.units);
    const MotorModel model(settings.units, settings.drive, settings.supply, settings.FEIBase);

    // Point by point in place: a point's derived values read only its own row.
    double* d = data.data().data();
    for (std::size_t i = 0; i < points; ++i) {
        double* row = d + i * columns * lines;
        for (std::size_t l = 0; l < lines; ++l) {
            auto at = [&](int p) -> double& { return row[static_cast<std::size_t>(p) * lines + l]; };
            const double flow = at(VolumeFlow), power = at(Power);
            const double ps = at(StaticPressure), pt = at(TotalPressure);
            at(TotalEfficiency) = pt * flow / (power * ch);
            at(StaticEfficiency) = ps * flow / (power * ch);
            const double eta = model.motorEfficiency(power);
            at(MotorEfficiency) = eta;
            at(FanEnergyIndex) = model.fanEnergyIndex(flow, ps, pt, power, eta);
        }
    }
}

}  // namespace brovik
