#include "interpolation/DerivedColumns.h"

#include <vector>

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
    const double ch = efficiencyConstant(settings.units);
    // Element (i, p, l) of either layout.
    auto at = [&](std::size_t i, int p, std::size_t l) -> double& {
        return data.data()[(i * kPropertyCount + static_cast<std::size_t>(p)) * lines + l];
    };

    for (std::size_t l = 0; l < lines; ++l) {
        for (std::size_t i = 0; i < points; ++i) {
            const double flow = at(i, VolumeFlow, l);
            const double power = at(i, Power, l);
            at(i, TotalEfficiency, l) = at(i, TotalPressure, l) * flow / (power * ch);
            at(i, StaticEfficiency, l) = at(i, StaticPressure, l) * flow / (power * ch);
        }
    }

    Map arguments{{"File Name", ""},
                  {"Drive", settings.drive},
                  {"Frequency", settings.supply},
                  {"Units", settings.units},
                  {"FEI Base", static_cast<long long>(settings.FEIBase)}};
    const fanFamily family(arguments);
    NumArray line({points, static_cast<std::size_t>(kPropertyCount)});
    for (std::size_t l = 0; l < lines; ++l) {
        for (std::size_t i = 0; i < points; ++i)
            for (int p = 0; p < kPropertyCount; ++p) line(i, static_cast<std::size_t>(p)) = at(i, p, l);
        const std::vector<double> eta = family.motorEfficency(line);
        for (std::size_t i = 0; i < points; ++i) {
            line(i, MotorEfficiency) = eta[i];
            at(i, MotorEfficiency, l) = eta[i];
        }
        const std::vector<double> fei = family.FEI(line);
        for (std::size_t i = 0; i < points; ++i) at(i, FanEnergyIndex, l) = fei[i];
    }
}

}  // namespace brovik
