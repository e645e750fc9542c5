// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/LineColors.h"

namespace brovik {

namespace {

// Okabe-Ito: vermillion, blue, bluish green, reddish purple.
constexpr const char* kPowerColor = "#D55E00";
constexpr const char* kEfficiencyColor = "#0072B2";
constexpr const char* kStaticEfficiencyColor = "#56B4E9";
constexpr const char* kNoiseColor = "#009E73";
constexpr const char* kFeiColor = "#CC79A7";
constexpr const char* kOtherColor = "#E69F00";

}  // namespace

std::string defaultLineColor(const std::string& property) {
    if (property == "Power") return kPowerColor;
    if (property == "Total Efficiency") return kEfficiencyColor;
    if (property == "Static Efficiency") return kStaticEfficiencyColor;
    if (property == "Noise") return kNoiseColor;
    if (property == "FEI") return kFeiColor;
    if (property == "Blade Angle" || property == "RPM") return "#000000";
    return kOtherColor;
}

}  // namespace brovik
