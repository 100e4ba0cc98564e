// Exact decimal text of binary floating point, and its strict reading, built on
// the C library's correctly rounded printf and strtod, so that every standard
// library this code is compiled against (including ones without floating-point
// <charconv>) writes and reads the same digits.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// The text std::to_chars(first, last, value) writes: the fewest significant
// digits that read back to the same double (the closest of them to the value),
// in fixed or exponent form ("1e+20", "1.5e-07"), whichever is shorter, fixed
// on a tie; "inf", "-inf", "nan", "-0" as to_chars writes them.
std::string ShortestDecimal(double value);

// The significant digits of a finite, non-zero magnitude rounded to
// `precision` digits (ties to even), and the decimal exponent of the first:
// 1234.5 at precision 3 gives "123" and 3. These are the digits and exponent
// of std::to_chars(..., std::chars_format::scientific, precision - 1).
struct DecimalDigits {
    std::string Digits;
    int Exponent = 0;
};
DecimalDigits RoundedDecimalDigits(double magnitude, int precision);

// What std::from_chars(first, last, value) accepts as a whole text in its
// general format: an optional "-", digits with an optional "." and exponent,
// or inf, infinity, nan, nan(chars) in any letter case. No blanks, no "+", no
// hexadecimal. A finite text whose value lies beyond the double range
// (overflow, or non-zero digits that round to zero) is refused, as from_chars
// refuses it. Returns false, and leaves value alone, when refused.
bool ReadDecimal(std::string_view text, double& value);

}  // namespace platform
