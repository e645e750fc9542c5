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

}  // namespace

std::string encodePngRgb(const std::uint32_t* pixels, int width, int height, std::size_t stride) {
    if (width <= 0 || height <= 0) throw std::invalid_argument("a PNG needs at least one pixel");
    const std::size_t rowBytes = 1 + 3 * std::size_t(width);
    std::string out("\x89PNG\r\n\x1a\n", 8);

    std::size_t chunk = openChunk(out, "IHDR");
    putBigEndian(out, std::uint32_t(width));
    putBigEndian(out, std::uint32_t(height));
    out.append("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, deflate, standard filters, no interlace
    closeChunk(out, chunk);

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
        for (int x = 0; x < width; ++x) {
            current[3 * x] = static_cast<unsigned char>(row[x] >> 16);
            current[3 * x + 1] = static_cast<unsigned char>(row[x] >> 8);
            current[3 * x + 2] = static_cast<unsigned char>(row[x]);
        }
        filtered[0] = 2;  // Up; the first row is taken against zeros, as the format defines
        for (std::size_t i = 0; i < current.size(); ++i)
            filtered[i + 1] = static_cast<unsigned char>(current[i] - previous[i]);
        previous.swap(current);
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
