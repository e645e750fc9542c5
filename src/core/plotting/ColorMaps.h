// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The published colour maps the plots use (plasma, cool, hot, jet, ocean, a
// grey ramp black to white, and the 20-colour qualitative tab20), sampled the
// way the published maps are: a fraction f in [0, 1] picks table entry
// floor(f * N), with f = 1 giving the last entry; fractions below 0 or above 1
// give the first or last entry; not-a-number gives fully transparent black.

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "plotting/Colors.h"

namespace brovik {

class ColorMap {
public:
    ColorMap(std::string_view name, std::span<const Rgba> table) : name_(name), table_(table) {}

    std::string_view name() const { return name_; }
    std::size_t size() const { return table_.size(); }
    Rgba operator()(double fraction) const;
    // Table entry i (0 <= i < size()).
    Rgba entry(std::size_t i) const { return table_[i]; }

private:
    std::string_view name_;
    std::span<const Rgba> table_;
};

// By the published name: "plasma", "cool", "hot", "jet", "ocean", "gray"
// (also "grey"), "tab20". nullopt for any other name.
std::optional<ColorMap> colorMapByName(std::string_view name);

// The main window's colour-map choices in their order: "Brovik" (plasma),
// "Cool", "Hot", "Jet", "Ocean", "Grey", "Vintage" (tab20).
const std::vector<std::string_view>& colorMapChoices();
// The map a choice stands for; nullopt for a name not among the choices.
std::optional<ColorMap> colorMapForChoice(std::string_view choice);

// plasma, the map of measured-point annotations.
ColorMap plasmaMap();

}  // namespace brovik
