// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Records a user writes by hand (the JSON files of brovik-cli) are checked
// more strictly than stored ones: a key the reader does not know, or a choice
// no list holds, is refused instead of silently giving way to a default, and
// the message names the nearest known key or choice, as a typo usually is
// one. Stored projects keep what they hold: these checks are for records
// handed in, never for records read back from a project.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/Value.h"

namespace brovik {

// The name of `known` nearest to `name` when it is near enough to be a
// likely typo (letters differing in case, a few letters left out, added or
// swapped); nullopt when none is.
std::optional<std::string> nearestName(std::string_view name, const std::vector<std::string>& known);

// The first key of record that `known` does not hold, as the user's
// message: `Unknown key "Performance Step" in the interpolation options; did
// you mean "Performance Steps"?`. `what` names the record. nullopt when every
// key is known.
std::optional<std::string> unknownKeyMessage(const Map& record, const std::vector<std::string>& known,
                                             std::string_view what);

// The message for a value of a choice key that is none of the choices:
// `"Bogus" is not a valid choice for "Close" (Automatic, Always, Along Limits).`
// with the nearest choice named when there is one.
std::string unknownChoiceMessage(std::string_view key, std::string_view value, const std::vector<std::string>& choices);

}  // namespace brovik
