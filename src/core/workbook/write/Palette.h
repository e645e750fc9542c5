// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The default palette of the Excel 97-2003 format, which both workbook
// formats' fills are chosen from.

#include <array>
#include <cstdint>

namespace brovik::workbook::write {

// Palette indices of the default (BIFF8) palette used by the exports.
namespace colour {
inline constexpr std::uint8_t White = 1;
inline constexpr std::uint8_t Silver = 22;       // C0C0C0
inline constexpr std::uint8_t LightYellow = 43;  // FFFF99
inline constexpr std::uint8_t Lime = 50;         // 99CC00
inline constexpr std::uint8_t Orange = 53;       // FF6600
}  // namespace colour

// The RGB value (0xRRGGBB) of a palette index 8..63 of the default palette.
std::uint32_t defaultPaletteColour(int index);

// The default palette, indices 8..63.
extern const std::array<std::uint32_t, 56> kDefaultPalette;

}  // namespace brovik::workbook::write
