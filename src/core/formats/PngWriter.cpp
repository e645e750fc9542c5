#include "formats/PngWriter.h"

#include <zlib.h>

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

// The picture's colours in order of first appearance, when there are at
// most 256 of them: plots are a few line colours and their antialiased
// blends, so most of them fit and are written one byte a pixel.
class Palette {
public:
    static constexpr std::size_t kMaxColors = 256;

    // Adds the colours of a row; false once there are more than 256.
    bool addRow(const std::uint32_t* row, int width) {
        std::uint32_t last = kEmpty;
        for (int x = 0; x < width; ++x) {
            const std::uint32_t c = row[x] & 0xffffffu;
            if (c == last) continue;
            last = c;
            if (indexOf(c) < 0) {
                if (colors_.size() == kMaxColors) return false;
                insert(c);
            }
        }
        return true;
    }

    void indexRow(const std::uint32_t* row, int width, unsigned char* out) const {
        std::uint32_t last = kEmpty;
        unsigned char index = 0;
        for (int x = 0; x < width; ++x) {
            const std::uint32_t c = row[x] & 0xffffffu;
            if (c != last) {
                last = c;
                index = static_cast<unsigned char>(indexOf(c));
            }
            out[x] = index;
        }
    }

    const std::vector<std::uint32_t>& colors() const { return colors_; }

private:
    static constexpr std::uint32_t kEmpty = 0xffffffffu;  // no colour: the top byte is masked off
    static constexpr std::size_t kSlots = 1024;           // a power of two, four times the colours
    std::vector<std::uint32_t> keys_ = std::vector<std::uint32_t>(kSlots, kEmpty);
    std::vector<unsigned char> values_ = std::vector<unsigned char>(kSlots, 0);
    std::vector<std::uint32_t> colors_;

    static std::size_t slotOf(std::uint32_t c) { return (c * 2654435761u) >> 22; }  // top 10 bits

    int indexOf(std::uint32_t c) const {
        for (std::size_t s = slotOf(c);; s = (s + 1) & (kSlots - 1)) {
            if (keys_[s] == c) return values_[s];
            if (keys_[s] == kEmpty) return -1;
        }
    }

    void insert(std::uint32_t c) {
        std::size_t s = slotOf(c);
        while (keys_[s] != kEmpty) s = (s + 1) & (kSlots - 1);
        keys_[s] = c;
        values_[s] = static_cast<unsigned char>(colors_.size());
        colors_.push_back(c);
    }
};

}  // namespace

std::string encodePngRgb(const std::uint32_t* pixels, int width, int height, std::size_t stride) {
    if (width <= 0 || height <= 0) throw std::invalid_argument("a PNG needs at least one pixel");
    Palette palette;
    bool indexed = true;
    const std::size_t rowSize = std::size_t(width) * sizeof(std::uint32_t);
    // A row like the one above (most rows of a plot) adds no colour and is
    // all zeros once filtered.
    const auto sameAsAbove = [&](int y) {
        return y > 0 && std::memcmp(pixels + std::size_t(y) * stride, pixels + std::size_t(y - 1) * stride, rowSize) == 0;
    };
    for (int y = 0; y < height && indexed; ++y)
        if (!sameAsAbove(y)) indexed = palette.addRow(pixels + std::size_t(y) * stride, width);
    const std::size_t bytesPerPixel = indexed ? 1 : 3;
    const std::size_t rowBytes = 1 + bytesPerPixel * std::size_t(width);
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

    z_stream z{};
    if (deflateInit(&z, Z_BEST_SPEED) != Z_OK) throw std::runtime_error("zlib could not start");
    chunk = openChunk(out, "IDAT");
    const std::size_t dataStart = out.size();
    // Plots deflate to a few percent of their bytes; the buffer grows when not.
    const std::size_t raw = rowBytes * std::size_t(height);
    out.resize(dataStart + raw / 16 + 4096);
    auto room = [&] {
        z.next_out = reinterpret_cast<Bytef*>(out.data() + dataStart + z.total_out);
        z.avail_out = uInt(out.size() - dataStart - z.total_out);
    };
    room();

    std::vector<unsigned char> previous(rowBytes - 1, 0), current(rowBytes - 1), filtered(rowBytes);
    for (int y = 0; y < height; ++y) {
        const std::uint32_t* row = pixels + std::size_t(y) * stride;
        filtered[0] = 2;  // Up; the first row is taken against zeros, as the format defines
        if (sameAsAbove(y)) {
            std::memset(filtered.data() + 1, 0, rowBytes - 1);  // previous stays the row above
        } else {
            if (indexed) {
                palette.indexRow(row, width, current.data());
            } else {
                for (int x = 0; x < width; ++x) {
                    current[3 * x] = static_cast<unsigned char>(row[x] >> 16);
                    current[3 * x + 1] = static_cast<unsigned char>(row[x] >> 8);
                    current[3 * x + 2] = static_cast<unsigned char>(row[x]);
                }
            }
            for (std::size_t i = 0; i < current.size(); ++i)
                filtered[i + 1] = static_cast<unsigned char>(current[i] - previous[i]);
            previous.swap(current);
        }
        z.next_in = filtered.data();
        z.avail_in = uInt(rowBytes);
        const int flush = y + 1 == height ? Z_FINISH : Z_NO_FLUSH;
        for (;;) {
            const int status = deflate(&z, flush);
            if (status == Z_STREAM_ERROR) {
                deflateEnd(&z);
                throw std::runtime_error("zlib failed");
            }
            if (flush == Z_FINISH ? status == Z_STREAM_END : z.avail_in == 0) break;
            if (z.avail_out == 0) {
                out.resize(out.size() + out.size() / 2);
                room();
            }
        }
    }
    const std::size_t written = z.total_out;
    deflateEnd(&z);
    out.resize(dataStart + written);
    closeChunk(out, chunk);

    closeChunk(out, openChunk(out, "IEND"));
    return out;
}

}  // namespace brovik
