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
    const auto columns = static_cast<std::size_t>(kPropertyCount);
    const double ch = efficiencyConstant(settings.units);
    std::vector<double>& d = data.data();

    // Efficiencies in place; motor efficiency and FEI are computed point by point,
    // so every line goes through one call: the lines stacked one below the other,
    // holding the columns those two read (flow, pressures, power).
    NumArray stacked({points * lines, columns});
    for (std::size_t i = 0; i < points; ++i) {
        double* row = &d[i * columns * lines];
        for (std::size_t l = 0; l < lines; ++l) {
            const double flow = row[VolumeFlow * lines + l];
            const double power = row[Power * lines + l];
            row[TotalEfficiency * lines + l] = row[TotalPressure * lines + l] * flow / (power * ch);
            row[StaticEfficiency * lines + l] = row[StaticPressure * lines + l] * flow / (power * ch);
            for (int p : {VolumeFlow, StaticPressure, Power, TotalPressure})
                stacked(l * points + i, static_cast<std::size_t>(p)) = row[static_cast<std::size_t>(p) * lines + l];
        }
    }
    Map arguments{{"File Name", ""},
                  {"Drive", settings.drive},
                  {"Frequency", settings.supply},
                  {"Units", settings.units},
                  {"FEI Base", static_cast<long long>(settings.FEIBase)}};
    const fanFamily family(arguments);
    const std::vector<double> eta = family.motorEfficency(stacked);
    for (std::size_t r = 0; r < points * lines; ++r) stacked(r, MotorEfficiency) = eta[r];
    const std::vector<double> fei = family.FEI(stacked);

    for (std::size_t i = 0; i < points; ++i) {
        for (std::size_t l = 0; l < lines; ++l) {
            const std::size_t r = l * points + i;
            d[(i * columns + MotorEfficiency) * lines + l] = eta[r];
            d[(i * columns + FanEnergyIndex) * lines + l] = fei[r];
        }
    }
}

}  // namespace brovik
