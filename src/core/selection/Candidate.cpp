// SPDX-License-Identifier: GPL-3.0-or-later
#include "selection/Candidate.h"

#include <limits>

#include "selection/SiteAir.h"

namespace brovik {

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
}  // namespace

Candidate::Candidate() : value(kNaN), weight(kNaN), speedRatio(kNaN) {
    properties.fill(kNaN);
    atStandardAir.fill(kNaN);
}

double Candidate::density() const { return densityRatio * standardAirDensity(units); }

}  // namespace brovik
