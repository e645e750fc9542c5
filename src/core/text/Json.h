// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// JSON text for the command-line tool: the tree written with maps in
// insertion order, numeric arrays as nested lists, NaN as null, infinities as
// "inf"/"-inf", doubles in shortest round-trip form with a decimal point or
// exponent; and a strict reader for the records the tool takes as files.

#include <string>
#include <string_view>

#include "model/Error.h"
#include "model/Value.h"

namespace brovik {

struct JsonError : Error {
    using Error::Error;
};

// indent < 0 writes one line; otherwise pretty-prints with that many blanks.
std::string toJson(const Value& value, int indent = -1);

// Objects become maps (keys in text order), arrays lists, numbers without a
// fraction or exponent integers, others doubles. Throws JsonError.
Value parseJson(std::string_view text);

// A JSON number text of a double as toJson writes it (24.0, 1e-05, null, "inf").
std::string jsonNumber(double value);

}  // namespace brovik
