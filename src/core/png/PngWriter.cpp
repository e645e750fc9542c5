// SPDX-License-Identifier: GPL-3.0-or-later
#include "png/PngWriter.h"

#include <libdeflate.h>
#include <zlib.h>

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

// The picture's rows as the PNG holds them, each behind its filter byte 0
// ("None"): palette indices or RGB bytes. Unfiltered rows deflate best for
// plots (flat areas, lines and colour-map gradients repeat along the rows
// and from row to row alike; "Up" and adaptive filters made files 3 to 30 %
// larger). With a palette, its colours are gathered on the way; false once
// there are more than 256.
bool filteredRows(const std::uint32_t* pixels, int width, int height, std::size_t stride, Palette* palette,
                  std::string& out) {
    const std::size_t rowBytes = 1 + (palette ? 1 : 3) * std::size_t(width);
    out.assign(std::size_t(height) * rowBytes, '\0');
    char* to = out.data();
    for (int y = 0; y < height; ++y) {
        const std::uint32_t* row = pixels + std::size_t(y) * stride;
        *to++ = 0;
        if (!palette) {
            for (int x = 0; x < width; ++x) {
                *to++ = char(row[x] >> 16);
                *to++ = char(row[x] >> 8);
                *to++ = char(row[x]);
            }
            continue;
        }
        std::uint32_t last = kNoColor;
        char index = 0;
        for (int x = 0; x < width; ++x) {
            const std::uint32_t c = row[x] & kRgb;
            if (c != last) {
                last = c;
                const int i = palette->indexOrAdd(c);
                if (i < 0) return false;
                index = static_cast<char>(i);
            }
            *to++ = index;
        }
    }
    return true;
}

// The zlib stream of the filtered rows at zlib's default level (6), through
// libdeflate, which compresses as well as zlib and faster.
std::string zlibStream(const std::string& raw) {
    struct Compressor {
        libdeflate_compressor* c = libdeflate_alloc_compressor(6);
        ~Compressor() { libdeflate_free_compressor(c); }
    } compressor;
    if (!compressor.c) throw std::bad_alloc();
    std::string out(libdeflate_zlib_compress_bound(compressor.c, raw.size()), '\0');
    const std::size_t n = libdeflate_zlib_compress(compressor.c, raw.data(), raw.size(), out.data(), out.size());
    out.resize(n);
    return out;
}

}  // namespace

std::string encodePngRgb(const std::uint32_t* pixels, int width, int height, std::size_t stride,
                         double dotsPerMetre) {
    if (width <= 0 || height <= 0) throw std::invalid_argument("a PNG needs at least one pixel");
    // The image data first, with a palette while the colours fit in one
    // (the usual plot); a picture of more colours is done again as RGB.
    std::string raw;
    Palette palette;
    const bool indexed = filteredRows(pixels, width, height, stride, &palette, raw);
    if (!indexed) {
        raw.clear();
        filteredRows(pixels, width, height, stride, nullptr, raw);
    }
    std::string idat("\0\0\0\0IDAT", 8);
    idat += zlibStream(raw);
    std::string().swap(raw);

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
    if (dotsPerMetre >= 1 && dotsPerMetre < 4e9) {
        // The resolution, the same on both axes; unit 1: the metre.
        chunk = openChunk(out, "pHYs");
        const auto ppm = static_cast<std::uint32_t>(dotsPerMetre + 0.5);
        putBigEndian(out, ppm);
        putBigEndian(out, ppm);
        out += '\x01';
        closeChunk(out, chunk);
    }
    chunk = out.size();
    out += idat;
    closeChunk(out, chunk);
    closeChunk(out, openChunk(out, "IEND"));
    return out;
}

}  // namespace brovik
