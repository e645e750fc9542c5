// SPDX-License-Identifier: GPL-3.0-or-later
#include "selection/SiteAir.h"

#include <cmath>

#include "model/NumberText.h"
#include "model/Properties.h"
#include "selection/SelectionError.h"

namespace brovik {

namespace {
constexpr double kFeetToMetres = 0.3048;
}

double standardAirDensity(std::string_view unitSystem) { return unitSystem == "Imperial" ? 0.075 : 1.2; }

std::optional<double> siteAirDensity(std::string_view unitSystem, double altitude, double temperature) {
    const bool imperial = unitSystem == "Imperial";
    const double h = imperial ? altitude * kFeetToMetres : altitude;
    const double celsius = imperial ? (temperature - 32.0) * 5.0 / 9.0 : temperature;
    const double base = 1.0 - 2.25577e-5 * h;
    const double kelvin = 273.15 + celsius;
    if (!std::isfinite(base) || !(base > 0.0) || !std::isfinite(kelvin) || !(kelvin > 0.0)) return std::nullopt;
    const double rho = standardAirDensity(unitSystem) * std::pow(base, 5.25588) * 293.15 / kelvin;
    if (!std::isfinite(rho) || !(rho > 0.0)) return std::nullopt;
    return rho;
}

double SiteAir::ratio(std::string_view unitSystem) const {
    if (standard()) return 1.0;
    if (density && (altitude || temperature))
        throw SelectionError("Give the site air either as a density or as altitude and temperature, not both.");
    double rho = 0;
    if (density) {
        rho = *density;
    } else {
        if (!altitude || !temperature)
            throw SelectionError("The site air needs both the altitude and the air temperature.");
        const auto computed = siteAirDensity(unitSystem, *altitude, *temperature);
        if (!computed) throw SelectionError("The altitude and temperature give no air density.");
        rho = *computed;
    }
    if (!std::isfinite(rho) || !(rho > 0.0)) throw SelectionError("The air density must be a number greater than 0.");
    return rho / standardAirDensity(unitSystem);
}

double soundPowerDensityTerm(double densityRatio) {
    return densityRatio == 1.0 ? 0.0 : 20.0 * std::log10(densityRatio);
}

NumArray atSiteAir(const NumArray& data, const FanSettings& settings) {
    NumArray out = data;
    const double r = settings.densityRatio;
    if ((out.rank() != 2 && out.rank() != 3) || out.dim(1) != static_cast<std::size_t>(kPropertyCount)) return out;
    const double noise = soundPowerDensityTerm(r);
    // Point i's row of property p holds its lines one after the other.
    const std::size_t lines = out.rank() == 3 ? out.dim(2) : 1;
    double* d = out.data().data();
    for (std::size_t i = 0; i < out.dim(0); ++i) {
        const auto row = [&](int p) { return d + (i * kPropertyCount + static_cast<std::size_t>(p)) * lines; };
        for (std::size_t l = 0; l < lines; ++l) {
            row(StaticPressure)[l] *= r;
            row(TotalPressure)[l] *= r;
            row(Power)[l] *= r;
            row(Noise)[l] += noise;
        }
    }
    recomputeDerivedColumns(out, settings);
    return out;
}

std::string siteAirName(double density, std::string_view unitSystem) {
    return "air of " + formatShortest(density) + (unitSystem == "Imperial" ? " lb/ft3" : " kg/m3");
}

}  // namespace brovik
