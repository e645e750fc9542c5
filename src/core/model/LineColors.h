// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The colour each property's lines start with. Each property has its own
// colour of the Okabe-Ito palette, which readers with any common
// colour-vision deficiency tell apart.

#include <string>

namespace brovik {

// The colour of a new line of the property ("#rrggbb"): black for the
// family's curves, a palette colour for every other property.
std::string defaultLineColor(const std::string& property);

}  // namespace brovik
