#include "formats/XlsWriterRecords.h"

#include <algorithm>
#include <cmath>

namespace brovik::xls::biff {

std::u16string toUtf16(std::string_view s) {
    std::u16string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        std::uint32_t cp;
        std::size_t len;
        if (c < 0x80) {
            cp = c;
            len = 1;
        } else if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F;
            len = 2;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F;
            len = 3;
        } else if ((c & 0xF8) == 0xF0) {
            cp = c & 0x07;
            len = 4;
        } else {
            out.push_back(u'\uFFFD');
            ++i;
            continue;
        }
        bool ok = i + len <= s.size();
        for (std::size_t k = 1; ok && k < len; ++k) {
            unsigned char d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80) ok = false;
            else cp = (cp << 6) | (d & 0x3F);
        }
        static constexpr std::uint32_t kMinForLength[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (ok && (cp < kMinForLength[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
        if (!ok) {
            out.push_back(u'\uFFFD');
            ++i;
            continue;
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += len;
    }
    return out;
}

bool fitsOneByte(const std::u16string& s) {
    return std::all_of(s.begin(), s.end(), [](char16_t c) { return c < 0x100; });
}

void writeBof(RecordWriter& w, std::uint16_t substream) {
    w.begin(kBof);
    w.u16(0x0600);  // BIFF8
    w.u16(substream);
    w.u16(0x0DBB);  // build
    w.u16(0x07CC);  // build year
    w.u32(0);       // file history
    w.u32(0x00000006);  // lowest BIFF version that can read everything
    w.end();
}

std::optional<std::uint32_t> rkValue(double v) {
    constexpr double kIntLimit = 536870912.0;  // 2^29
    auto asInt = [](double x) -> std::optional<std::uint32_t> {
        if (!(x >= -kIntLimit && x < kIntLimit) || x != std::floor(x)) return std::nullopt;
        return static_cast<std::uint32_t>(static_cast<std::int32_t>(x)) << 2;
    };
    auto asUpperBits = [](double x) -> std::optional<std::uint32_t> {
        std::uint64_t bits;
        std::memcpy(&bits, &x, 8);
        if (bits & 0x3FFFFFFFFull) return std::nullopt;
        return static_cast<std::uint32_t>(bits >> 32);
    };
    if (auto i = asInt(v)) return *i | 2u;
    if (auto f = asUpperBits(v)) return *f;
    const double scaled = v * 100;
    if (auto i = asInt(scaled); i && static_cast<double>(static_cast<std::int32_t>(*i) >> 2) / 100 == v)
        return *i | 3u;
    if (auto f = asUpperBits(scaled)) {
        std::uint64_t bits = static_cast<std::uint64_t>(*f) << 32;
        double back;
        std::memcpy(&back, &bits, 8);
        if (back / 100 == v) return *f | 1u;
    }
    return std::nullopt;
}

}  // namespace brovik::xls::biff
