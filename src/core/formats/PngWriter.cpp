#include "formats/PngWriter.h"

#include "formats/RunDeflate.h"

#include <zlib.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace brovik {
namespace {

void putBigEndian(std::string& out, std::uint32_t v) {
    const char bytes[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    out.append(bytes, 4);
}

// Appends a chunk whose data already sits at the end of out, after its
// length and type: fills in the length and appends the CRC.
void closeChunk(std::string& out, std::size_t start) {
    const std::size_t length = out.size() - start - 8;
    for (int i = 0; i < 4; ++i) out[start + i] = char(length >> (24 - 8 * i));
    const auto* typeAndData = reinterpret_cast<const Bytef*>(out.data() + start + 4);
    putBigEndian(out, static_cast<std::uint32_t>(crc32(crc32(0, nullptr, 0), typeAndData, uInt(length + 4))));
}

std::size_t openChunk(std::string& out, const char* type) {
    const std::size_t start = out.size();
    out.append(4, '\0');
    out.append(type, 4);
    return start;
}

constexpr std::uint32_t kRgb = 0xffffffu;       // the top byte of a pixel is not looked at
constexpr std::uint32_t kNoColor = 0xffffffffu;  // never a masked pixel

// The first pixel from x on whose colour differs from the one above it, or
// width. Plot rows are mostly like the row above: eight pixels are compared
// at a time where the processor allows.
int nextChange(const std::uint32_t* row, const std::uint32_t* above, int x, int width) {
#if defined(__SSE2__)
    const __m128i mask = _mm_set1_epi32(int(kRgb));
    const auto differs = [&](int at) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + at));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(above + at));
        return _mm_and_si128(_mm_xor_si128(a, b), mask);
    };
    for (; x + 8 <= width; x += 8) {
        const __m128i low = differs(x), high = differs(x + 4);
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_or_si128(low, high), _mm_setzero_si128())) == 0xffff) continue;
        const unsigned same = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi32(low, _mm_setzero_si128()))) |
                              unsigned(_mm_movemask_epi8(_mm_cmpeq_epi32(high, _mm_setzero_si128()))) << 16;
        return x + __builtin_ctz(~same) / 4;
    }
#endif
    for (; x < width; ++x)
        if ((row[x] ^ above[x]) & kRgb) return x;
    return width;
}

// The picture's colours in order of first appearance, when there are at
// most 256 of them: plots are a few line colours and their antialiased
// blends, so most of them fit and are written one byte a pixel.
class Palette {
public:
    static constexpr std::size_t kMaxColors = 256;

    // The index of a colour (masked), added if new; -1 once there would be more than 256.
    int indexOrAdd(std::uint32_t c) {
        std::size_t s = slotOf(c);
        for (; keys_[s] != kNoColor; s = (s + 1) & (kSlots - 1))
            if (keys_[s] == c) return values_[s];
        if (colors_.size() == kMaxColors) return -1;
        keys_[s] = c;
        values_[s] = static_cast<unsigned char>(colors_.size());
        colors_.push_back(c);
        return values_[s];
    }

    const std::vector<std::uint32_t>& colors() const { return colors_; }

private:
    static constexpr std::size_t kSlots = 1024;  // a power of two, four times the colours
    std::vector<std::uint32_t> keys_ = std::vector<std::uint32_t>(kSlots, kNoColor);
    std::vector<unsigned char> values_ = std::vector<unsigned char>(kSlots, 0);
    std::vector<std::uint32_t> colors_;

    static std::size_t slotOf(std::uint32_t c) { return (c * 2654435761u) >> 22; }  // top 10 bits
};

// The IDAT data of the picture, its rows filtered against the row above
// ("Up"; the first against zeros, as the format defines): a pixel like the
// one above is zero, so only the others are looked at. With a palette, its
// colours are gathered on the way; false once there are more than 256.
bool deflatedRows(const std::uint32_t* pixels, int width, int height, std::size_t stride, Palette* palette,
                  std::string& out) {
    const std::size_t bytesPerPixel = palette ? 1 : 3;
    RunDeflater deflater(out);
    // The rows' bytes go to the deflater as runs: the zeros between two
    // pixels unlike the ones above are one run, found without looking at them.
    std::vector<unsigned char> indices(palette ? std::size_t(width) : 0);  // of the row above, then of this one
    for (int y = 0; y < height; ++y) {
        const std::uint32_t* row = pixels + std::size_t(y) * stride;
        const std::uint32_t* above = y ? row - stride : nullptr;
        deflater.writeRun(2, 1);  // Up
        std::uint32_t last = kNoColor;
        int index = 0;
        const auto indexOf = [&](int x) {
            const std::uint32_t c = row[x] & kRgb;
            if (c != last) {
                last = c;
                index = palette->indexOrAdd(c);
            }
            return index;
        };
        if (!above) {
            for (int x = 0; x < width; ++x) {
                if (palette) {
                    if (indexOf(x) < 0) return false;
                    indices[x] = static_cast<unsigned char>(index);
                    deflater.writeRun(indices[x], 1);
                } else {
                    deflater.writeRun(static_cast<unsigned char>(row[x] >> 16), 1);
                    deflater.writeRun(static_cast<unsigned char>(row[x] >> 8), 1);
                    deflater.writeRun(static_cast<unsigned char>(row[x]), 1);
                }
            }
            continue;
        }
        int done = 0;  // the pixels before are written
        for (int x = nextChange(row, above, 0, width); x < width; x = nextChange(row, above, x + 1, width)) {
            deflater.writeRun(0, bytesPerPixel * std::size_t(x - done));
            done = x + 1;
            if (palette) {
                if (indexOf(x) < 0) return false;
                deflater.writeRun(static_cast<unsigned char>(index - indices[x]), 1);
                indices[x] = static_cast<unsigned char>(index);
            } else {
                deflater.writeRun(static_cast<unsigned char>((row[x] >> 16) - (above[x] >> 16)), 1);
                deflater.writeRun(static_cast<unsigned char>((row[x] >> 8) - (above[x] >> 8)), 1);
                deflater.writeRun(static_cast<unsigned char>(row[x] - above[x]), 1);
            }
        }
        deflater.writeRun(0, bytesPerPixel * std::size_t(width - done));
    }
    deflater.finish();
    return true;
}

}  // namespace

std::string encodePngRgb(const std::uint32_t* pixels, int width, int height, std::size_t stride) {
    if (width <= 0 || height <= 0) throw std::invalid_argument("a PNG needs at least one pixel");
    // The image data first, with a palette while the colours fit in one
    // (the usual plot); a picture of more colours is done again as RGB.
    std::string idat("\0\0\0\0IDAT", 8);
    // Plots deflate to a few percent of their bytes; the string grows when not.
    idat.reserve(std::size_t(width) * std::size_t(height) / 16 + 4096);
    Palette palette;
    const bool indexed = deflatedRows(pixels, width, height, stride, &palette, idat);
    if (!indexed) {
        idat.resize(8);
        deflatedRows(pixels, width, height, stride, nullptr, idat);
    }

    std::string out("\x89PNG\r\n\x1a\n", 8);
    std::size_t chunk = openChunk(out, "IHDR");
    putBigEndian(out, std::uint32_t(width));
    putBigEndian(out, std::uint32_t(height));
    // 8 bits, indexed colour (3) or RGB (2), deflate, standard filters, no interlace
    out.append(indexed ? "\x08\x03\x00\x00\x00" : "\x08\x02\x00\x00\x00", 5);
    closeChunk(out, chunk);
    if (indexed) {
        chunk = openChunk(out, "PLTE");
        for (std::uint32_t c : palette.colors()) {
            const char rgb[3] = {char(c >> 16), char(c >> 8), char(c)};
            out.append(rgb, 3);
        }
        closeChunk(out, chunk);
    }
    chunk = out.size();
    out += idat;
    closeChunk(out, chunk);
    closeChunk(out, openChunk(out, "IEND"));
    return out;
}

}  // namespace brovik
