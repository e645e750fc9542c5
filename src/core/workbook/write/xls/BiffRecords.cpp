// SPDX-License-Identifier: GPL-3.0-or-later
#include "workbook/write/xls/BiffRecords.h"

#include <algorithm>
#include <cmath>

namespace brovik::workbook::write::xls {

// Empty text counts as fitting, so it is written with flag byte 0.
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
        // The range test is negated so that NaN fails it too, and it comes first because casting
        // an out-of-range double to int32 is undefined.
        if (!(x >= -kIntLimit && x < kIntLimit) || x != std::floor(x)) return std::nullopt;
        return static_cast<std::uint32_t>(static_cast<std::int32_t>(x)) << 2;
    };
    auto asUpperBits = [](double x) -> std::optional<std::uint32_t> {
        std::uint64_t bits;
        std::memcpy(&bits, &x, 8);
        // The low 32 bits are dropped and the next two hold the RK flags, so all 34 must be zero.
        if (bits & 0x3FFFFFFFFull) return std::nullopt;
        return static_cast<std::uint32_t>(bits >> 32);
    };
    if (auto i = asInt(v)) return *i | 2u;
    if (auto f = asUpperBits(v)) return *f;
    const double scaled = v * 100;
    // Flag 2 marks an integer and 1 a value scaled by 100: 0.1 becomes 10, then 10 << 2 | 3 = 43.
    // The product may be rounded, so it counts only if dividing by 100 gives v back.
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

}  // namespace brovik::workbook::write::xls
