// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Takes a map's entries one by one as they are made, so that a large map
// (an interpolation run of many fans) can be written out without all of it
// in memory at once.

#include <cstddef>
#include <string_view>

#include "model/Value.h"

namespace brovik {

class EntrySink {
public:
    virtual ~EntrySink() = default;
    // The next entry; the value may be dropped once the call returns.
    virtual void entry(std::string_view key, const Value& value) = 0;
    // The next entry is a map of `count` entries: they are the next `count`
    // entries handed over (entry or beginMap), before the outer map goes on.
    virtual void beginMap(std::string_view key, std::size_t count) = 0;
};

}  // namespace brovik
