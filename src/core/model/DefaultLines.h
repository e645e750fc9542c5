// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The line settings a freshly processed fan starts with, so that its maps
// show something at once: on every page the family's curves with their
// values, and on the "Power", "Efficiency" and "Noise" pages iso-lines of the
// page's property at rounded steps that suit the fan's own range (power at a
// 1-2-5 step, total efficiency every 5 %, noise every 5 dB; FEI every 0.1 is
// offered switched off). Each property has its own colour of the Okabe-Ito
// palette, which readers with any common colour-vision deficiency tell apart.

#include <string>
#include <vector>

#include "model/LineColors.h"
#include "model/Value.h"

namespace brovik {

// The smallest of 1, 2 and 5 times a power of ten that is at least `least`.
double niceStep(double least);

// The line settings (line id -> line setting) of page plotIndex (1 to 4) of a
// processed fan with the data array `data` (points x 9 x lines) whose lines
// have the values `lineValues` (blade angles or speeds).
Map defaultLineSettings(int plotIndex, const NumArray& data, const std::vector<double>& lineValues,
                        const std::string& interpolationProperty);

}  // namespace brovik
