#pragma once
// Range texts: "(start,end,step)" with the words "min" and "max" standing for
// the data's extremes, or a plain comma-separated list of numbers.

#include <string_view>
#include <vector>

#include "model/Value.h"

namespace brovik {

inline constexpr const char* kRangeErrorText = "Error, cannot read input.";

struct RangeResult {
    enum class Kind { Values, Error, Absent };
    Kind kind = Kind::Absent;
    std::vector<double> values;  // for Values (may be empty: the range yields nothing)

    bool hasValues() const { return kind == Kind::Values && !values.empty(); }
};

// data's least and greatest elements stand for "min" and "max" (a NaN
// element makes them NaN).
RangeResult decodeEntry(std::string_view text, const std::vector<double>& data);
RangeResult decodeEntry(std::string_view text, const NumArray& data);

}  // namespace brovik
