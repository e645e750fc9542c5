// SPDX-License-Identifier: GPL-3.0-or-later
#include "plotting/ColorMaps.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <utility>

namespace brovik {
namespace {

#include "plotting/ColorMaps.tables.inc"

// Holds the colour tables and hands out ColorMap views of them. The byte tables are widened once
// into opaque Rgba arrays of static lifetime, which matters because a ColorMap keeps only a span
// and a string view, not a copy. A window choice is translated through kChoices into a published
// name and then looked up by colorMapByName.
template <std::size_t N>
std::array<Rgba, N> toRgba(const std::array<std::array<std::uint8_t, 3>, N>& bytes) {
    std::array<Rgba, N> out{};
    for (std::size_t i = 0; i < N; ++i) out[i] = Rgba{bytes[i][0], bytes[i][1], bytes[i][2], 255};
    return out;
}

const auto kPlasma = toRgba(k_plasma);
const auto kCool = toRgba(k_cool);
const auto kHot = toRgba(k_hot);
const auto kJet = toRgba(k_jet);
const auto kOcean = toRgba(k_ocean);
const auto kGray = toRgba(k_gray);
const auto kTab20 = toRgba(k_tab20);

// The order here is the order colorMapChoices returns. Each second name must be one colorMapByName
// knows, or the choice yields nullopt.
const std::pair<std::string_view, std::string_view> kChoices[] = {
    {"Brovik", "plasma"}, {"Cool", "cool"}, {"Hot", "hot"},         {"Jet", "jet"},
    {"Ocean", "ocean"},   {"Grey", "gray"}, {"Vintage", "tab20"},
};

}  // namespace

Rgba ColorMap::operator()(double fraction) const {
    // The empty test also protects front() and back() below, which need at least one entry.
    if (std::isnan(fraction) || table_.empty()) return Rgba{0, 0, 0, 0};
    const double n = static_cast<double>(table_.size());
    double scaled = fraction * n;
    if (scaled < 0) return table_.front();
    // Must come before the cast, since converting an infinite or too large double to an integer is
    // undefined. With 20 entries, 0.5 picks entry 10, while 1.0 scales to 20 and gives entry 19.
    if (scaled >= n) return table_.back();
    return table_[static_cast<std::size_t>(scaled)];
}

std::optional<ColorMap> colorMapByName(std::string_view name) {
    if (name == "plasma") return ColorMap("plasma", kPlasma);
    if (name == "cool") return ColorMap("cool", kCool);
    if (name == "hot") return ColorMap("hot", kHot);
    if (name == "jet") return ColorMap("jet", kJet);
    if (name == "ocean") return ColorMap("ocean", kOcean);
    if (name == "gray" || name == "grey") return ColorMap("gray", kGray);
    if (name == "tab20") return ColorMap("tab20", kTab20);
    return std::nullopt;
}

const std::vector<std::string_view>& colorMapChoices() {
    static const std::vector<std::string_view> names = [] {
        std::vector<std::string_view> v;
        for (const auto& c : kChoices) v.push_back(c.first);
        return v;
    }();
    return names;
}

std::optional<ColorMap> colorMapForChoice(std::string_view choice) {
    for (const auto& c : kChoices)
        if (c.first == choice) return colorMapByName(c.second);
    return std::nullopt;
}

ColorMap plasmaMap() { return ColorMap("plasma", kPlasma); }

}  // namespace brovik
