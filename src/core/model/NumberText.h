// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Number text used everywhere a number becomes text: the shortest decimal
// that reads back to the same double, and rounding half to even on the exact
// binary value of a double.

#include <optional>
#include <string>
#include <string_view>

namespace brovik {

// Shortest round-trip text with at least one decimal: 30 -> "30.0", 12.5,
// 0.30000000000000004; exponent form below 1e-4 and from 1e16 up, with a
// signed exponent of at least two digits (1e-05, 1e+16). "nan", "inf", "-inf".
std::string formatShortest(double value);

// value rounded half to even to `decimals` places, as the exact decimal
// expansion of the double rounds (2.5 -> 2, 2.675 -> 2.67), as text with
// exactly `decimals` digits after the point (none and no point for 0).
// A result that is zero carries no minus sign.
std::string formatRounded(double value, int decimals);

// The same rounding as a double (the nearest double to the rounded text).
double roundHalfEven(double value, int decimals);

// A value as it reads: the fewest decimals (at most maxDecimals) that show
// it to within 1e-9 of its magnitude, so that stepping noise is not shown
// (27.099999999999998 -> "27.1", 25.0 -> "25", 22.8 -> "22.8"); beyond
// maxDecimals it is rounded half to even to them.
std::string fewestDecimalsText(double value, int maxDecimals);
// The decimals fewestDecimalsText shows for value.
int fewestDecimals(double value, int maxDecimals);

// Reads a whole text as a double: blanks around it allowed, an optional sign
// ('+' too), decimal digits with point and exponent, or "nan", "inf",
// "infinity" in any case; out-of-range magnitudes read as infinity or zero.
// nullopt when it does not read.
std::optional<double> parseDouble(std::string_view text);

// Reads a whole text as a decimal number and nothing else: an optional sign,
// digits with an optional point (at least one digit), an optional exponent;
// blanks around it allowed. No words ("nan", "inf"), no hexadecimal, and no
// number too large for a double. nullopt when it does not read.
std::optional<double> parseDecimal(std::string_view text);

// Reads a whole text as an integer (blanks allowed around it). nullopt when it does not read.
std::optional<long long> parseInteger(std::string_view text);

}  // namespace brovik
