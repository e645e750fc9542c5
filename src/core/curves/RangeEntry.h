// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Range texts: "(start,end,step)" with the words "min" and "max" standing for
// the data's extremes, or a plain comma-separated list of numbers.

#include <string>
#include <string_view>
#include <vector>

#include "model/Value.h"

namespace brovik {

inline constexpr const char* kRangeErrorText = "Error, cannot read input.";

struct RangeResult {
    enum class Kind { Values, Error, Absent };
    Kind kind = Kind::Absent;
    std::vector<double> values;  // for Values (may be empty: the range yields nothing)
    std::string error;           // for Error, when there is more to say than kRangeErrorText

    bool hasValues() const { return kind == Kind::Values && !values.empty(); }
    // Why the text was refused: a range that stands for too many values says
    // so with the count; anything else is unreadable.
    std::string message() const { return error.empty() ? std::string(kRangeErrorText) : error; }
};

// A range never yields more values than this.
inline constexpr double kMaxRangeValues = 100000;

// The most decimals written in the numbers of a range text: its step for
// "(start,end,step)", else any listed number ("(min,max,0.25)" -> 2,
// "20, 22.5" -> 1). Words ("min", "max") and exponents count 0.
int rangeTextDecimals(std::string_view text);

// data's least and greatest elements stand for "min" and "max" (a NaN
// element makes them NaN).
RangeResult decodeEntry(std::string_view text, const std::vector<double>& data);
RangeResult decodeEntry(std::string_view text, const NumArray& data);

}  // namespace brovik
