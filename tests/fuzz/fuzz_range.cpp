// SPDX-License-Identifier: GPL-3.0-or-later
// Range texts come straight from the user: any text must decode to values,
// the failure text or nothing, without crashing or running away.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "curves/RangeEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(bytes), size);
    static const std::vector<double> data = {12.3, 31.7, -4.0, 1e300};
    static const std::vector<double> withNaN = {1.0, std::nan("")};
    for (const auto* d : {&data, &withNaN}) {
        brovik::RangeResult r = brovik::decodeEntry(text, *d);
        if (r.kind != brovik::RangeResult::Kind::Values && !r.values.empty()) std::abort();
        if (r.values.size() > 100000 && text.find('(') != std::string_view::npos &&
            text.find(')') != std::string_view::npos)
            std::abort();
    }
    return 0;
}
