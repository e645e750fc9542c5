// SPDX-License-Identifier: GPL-3.0-or-later
// The update service's answer is outside input: whatever bytes arrive, the
// download address is either absent or an https address.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "updates/UpdateCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view answer(reinterpret_cast<const char*>(data), size);
    const auto url = brovik::downloadAddress(answer);
    if (url && !brovik::isHttpsAddress(*url)) std::abort();
    return 0;
}
