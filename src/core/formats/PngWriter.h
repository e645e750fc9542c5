#pragma once
// PNG of an opaque picture, written for speed: plots are mostly flat colour,
// so every row is filtered against the row above ("Up": a pixel like the one
// above becomes zero), only the pixels unlike the one above are looked at,
// and the zeros are deflated as runs (RunDeflate.h) instead of trying every
// filter per row and searching hard for matches. A picture of at most 256
// colours (black lines and their antialiased greys, say) is written with a
// palette, one byte a pixel instead of three. The result is a standard 8-bit
// indexed or RGB PNG (ISO/IEC 15948) any reader opens, with every pixel as
// given.

#include <cstdint>
#include <string>

namespace brovik {

// pixels: height rows of width 32-bit values 0xffRRGGBB (the top byte is
// ignored), each row starting stride values after the one before.
std::string encodePngRgb(const std::uint32_t* pixels, int width, int height, std::size_t stride);

}  // namespace brovik
