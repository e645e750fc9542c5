// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Colours of the plots: the RGBA value, its "#rrggbb" text and the window's
// named colours.

#include <optional>
#include <string>
#include <string_view>

namespace brovik {

// A colour as red, green, blue (0..255) and alpha (255 opaque).
struct Rgba {
    int r = 0, g = 0, b = 0, a = 255;
    friend bool operator==(const Rgba&, const Rgba&) = default;
};

// "#rrggbb" (or "#rrggbbaa") to a colour; nullopt when the text is no such colour.
std::optional<Rgba> rgbaFromHex(std::string_view text);
// "#rrggbb" (alpha left out).
std::string hexOf(const Rgba& c);

// The window's named colours that the plots use.
namespace colors {
inline constexpr Rgba black{0, 0, 0, 255};
inline constexpr Rgba white{255, 255, 255, 255};
inline constexpr Rgba orange{0xff, 0xaa, 0x20, 255};   // "orange": the selected line or point
inline constexpr Rgba bglight{0xF3, 0xF3, 0xF3, 255};  // "bglight": the figure background
}  // namespace colors

}  // namespace brovik
