// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// PNG of an opaque picture: the rows unfiltered, deflated by libdeflate at
// zlib's default level (plots compress at least as well as with zlib's
// default and adaptive filters). A picture of at most 256 colours (black
// lines and their antialiased greys, say) is written with a palette, one
// byte a pixel instead of three. The result is a standard 8-bit indexed or
// RGB PNG (ISO/IEC 15948) any reader opens, with every pixel as given.

#include <cstdint>
#include <string>

namespace brovik {

// pixels: height rows of width 32-bit values 0xffRRGGBB (the top byte is
// ignored), each row starting stride values after the one before.
// dotsPerMetre, when 1 or more, is written as the picture's resolution (pHYs).
std::string encodePngRgb(const std::uint32_t* pixels, int width, int height, std::size_t stride,
                         double dotsPerMetre = 0);

}  // namespace brovik
