// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The air at the customer's site. Lab data, processed fans and catalogs are
// at standard air; at a site of density rho the same fan at the same speed
// and flow develops pressures and draws power in proportion r = rho / rho_std,
// keeps its efficiencies, and radiates 20 log10 r dB more sound power.

#include <optional>
#include <string>
#include <string_view>

#include "interpolation/DerivedColumns.h"
#include "model/Value.h"

namespace brovik {

// 1.2 kg/m3 for Metric, 0.075 lb/ft3 for "Imperial".
double standardAirDensity(std::string_view unitSystem);

// The density of the air at an altitude and air temperature by the standard
// atmosphere, p / p0 = (1 - 2.25577e-5 h[m])^5.25588 and
// rho = rho_std (p / p0) 293.15 / (273.15 + T[degC]); altitude and temperature
// in m and degC (Metric) or ft and degF ("Imperial"), the density in the unit
// system's unit. nullopt where the formula gives no positive density.
std::optional<double> siteAirDensity(std::string_view unitSystem, double altitude, double temperature);

// What the user gave for the site air: nothing (standard air), a density, or
// altitude and temperature; read in one unit system.
struct SiteAir {
    std::optional<double> density;
    std::optional<double> altitude;
    std::optional<double> temperature;

    bool standard() const { return !density && !altitude && !temperature; }
    // r = rho / rho_std. Throws SelectionError for a density that is not a
    // positive number, altitude without temperature or the reverse, or both
    // ways at once.
    double ratio(std::string_view unitSystem) const;
};

// The sound power level change of a density ratio: 20 log10 r dB (0 at r = 1).
double soundPowerDensityTerm(double densityRatio);

// A processed fan's points x 9 x lines (or a line's points x 9) at site air
// of density ratio settings.densityRatio: pressures and power times r, noise
// plus 20 log10 r, the derived columns recomputed there (FEI by the site-air
// rule).
NumArray atSiteAir(const NumArray& data, const FanSettings& settings);

// How maps and catalogs name the air they are at: "air of 0.0675 lb/ft3"
// ("kg/m3" for Metric), the density in its shortest round-trip text.
std::string siteAirName(double density, std::string_view unitSystem);

}  // namespace brovik
