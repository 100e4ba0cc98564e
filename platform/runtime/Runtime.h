// Run-time services of the program's platform that need no window system:
// number parsing and number text, pattern formatting, the application's identity.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

namespace platform {

// The number at the start of a typed text, as the window reads its text boxes:
// leading blanks skipped, "." as decimal separator whatever the locale, an
// optional exponent; reading stops at the first character that cannot continue
// the number. A text without a leading number gives 0. Values beyond the double
// range give +/-infinity (callers that need a finite number check for it).
double LeadingNumber(std::string_view text);

// Plain number text: a leading blank when the value is not negative, a minus
// sign otherwise, "." as decimal separator, no thousands separators, no trailing
// zeros. Doubles keep up to 15 significant digits, singles up to 7; values of
// magnitude 1e15 (doubles) / 1e7 (singles) and more, or under 1e-4, use an
// exponent form such as " 1.5E+20". Values between -1 and 1 keep their "0."
// (" 0.25"), which is what students expect to read.
std::string NumberText(double value);
std::string NumberText(float value);

// Round to the nearest integer, ties to the even integer (banker's rounding), as
// a floating-point value is stored into an integer. Returns false when the
// result does not fit in 32 bits (or the value is not finite).
bool RoundToInt32(double value, std::int32_t& result);

// "#,###": the digits grouped in threes with the given thousands separator, a
// leading minus sign for negative values, and the empty text for 0.
std::string FormatThousands(std::int64_t value, std::string_view separator);

// One option of a program's --help, with its newline: "  NAME VALUE", then the
// help from `column` on (at least `gap` spaces after the name), each further
// line of the help indented to `column`. A help that begins with a newline
// starts on the line below the name.
std::string OptionHelpLine(std::string_view name, std::string_view value, std::string_view help,
                           std::size_t column, std::size_t gap);

// What a command-line runner says when its runs ended with an exception:
// the memory it could not have, a thread that could not start (its stack or
// its count beyond the process's limits), or anything else, each ending with
// "no output file was changed" and no full stop.
std::string RunFailureText(const std::exception& error);

std::string ApplicationTitle();  // "Tamrix"
struct ApplicationVersion {
    int Major;
    int Minor;
    int Revision;
};
ApplicationVersion ApplicationVersionNumbers();  // 1.0.4

}  // namespace platform
