// Run-time services without a window system: the leading-number parser, plain
// number text, "#,###" grouping, rounding and the application's identity.
// Nothing here may depend on the user's locale: Qt sets it from the
// environment at start-up, so printf/strtod without an explicit locale are avoided.
#include "platform/runtime/Runtime.h"

#include <locale.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>
#include <system_error>
#include <utility>

#include "platform/decimal/Decimal.h"

namespace platform {

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// strtod in the "C" locale, whatever locale the process runs in.
double ParseInCLocale(const std::string& accepted) {
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t{});
    return strtod_l(accepted.c_str(), nullptr, cLocale);
}

// The decimal digits of a finite, non-zero magnitude rounded to `precision`
// significant digits, without trailing zeros, and its decimal exponent
// (value = 0.d1d2d3... x 10^(exponent + 1)).
void SignificantDigits(double magnitude, int precision, std::string& digits, int& exponent) {
    DecimalDigits rounded = RoundedDecimalDigits(magnitude, precision);
    digits = std::move(rounded.Digits);
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    exponent = rounded.Exponent;
}

template <typename T>
std::string FormatPlain(T value, int precision, int largeExponent) {
    if (std::isnan(value)) return " NaN";
    if (std::isinf(value)) return value < 0 ? "-Infinity" : " Infinity";
    // Negative zero reads as zero: a student should never see "-0".
    if (value == 0) return " 0";

    std::string out = value < 0 ? "-" : " ";
    std::string digits;
    int exponent = 0;
    SignificantDigits(std::fabs(value), precision, digits, exponent);

    if (exponent >= largeExponent || exponent < -4) {
        out += digits[0];
        if (digits.size() > 1) {
            out += '.';
            out.append(digits, 1, std::string::npos);
        }
        out += exponent < 0 ? "E-" : "E+";
        const int magnitude = exponent < 0 ? -exponent : exponent;
        if (magnitude < 10) out += '0';
        out += std::to_string(magnitude);
        return out;
    }
    if (exponent < 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-exponent - 1), '0');
        out += digits;
        return out;
    }
    const std::size_t integerDigits = static_cast<std::size_t>(exponent) + 1;
    if (digits.size() <= integerDigits) {
        out += digits;
        out.append(integerDigits - digits.size(), '0');
    } else {
        out.append(digits, 0, integerDigits);
        out += '.';
        out.append(digits, integerDigits, std::string::npos);
    }
    return out;
}

}  // namespace

double LeadingNumber(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) ++i;

    std::string accepted;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) accepted.push_back(text[i++]);

    bool anyDigit = false;
    while (i < text.size() && IsDigit(text[i])) {
        accepted.push_back(text[i++]);
        anyDigit = true;
    }
    if (i < text.size() && text[i] == '.') {
        accepted.push_back(text[i++]);
        while (i < text.size() && IsDigit(text[i])) {
            accepted.push_back(text[i++]);
            anyDigit = true;
        }
    }
    if (!anyDigit) return 0.0;

    // The exponent belongs to the number only when at least one digit follows
    // the "e" and its sign: "1e" and "1e+" read as 1.
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
        if (j < text.size() && IsDigit(text[j])) {
            accepted.append(text.substr(i, j - i));
            while (j < text.size() && IsDigit(text[j])) accepted.push_back(text[j++]);
        }
    }
    const double value = ParseInCLocale(accepted);
    return value == 0.0 ? 0.0 : value;  // "-0" reads as 0
}

std::string NumberText(double value) {
    return FormatPlain(value, std::numeric_limits<double>::digits10, 15);
}

std::string NumberText(float value) {
    return FormatPlain(value, std::numeric_limits<float>::digits10 + 1, 7);
}

bool RoundToInt32(double value, std::int32_t& result) {
    if (!std::isfinite(value)) return false;
    double whole = std::floor(value);
    const double fraction = value - whole;  // exact: both are within one binade
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(whole, 2.0) != 0.0)) whole += 1.0;
    if (whole < -2147483648.0 || whole > 2147483647.0) return false;
    result = static_cast<std::int32_t>(whole);
    return true;
}

std::string FormatThousands(std::int64_t value, std::string_view separator) {
    if (value == 0) return std::string();
    // The magnitude as unsigned, so that the most negative value has one too.
    std::uint64_t magnitude = value < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(value)
                                        : static_cast<std::uint64_t>(value);
    const std::string digits = std::to_string(magnitude);
    std::string out = value < 0 ? "-" : "";
    for (std::size_t k = 0; k < digits.size(); ++k) {
        if (k > 0 && (digits.size() - k) % 3 == 0) out.append(separator);
        out.push_back(digits[k]);
    }
    return out;
}

std::string OptionHelpLine(std::string_view name, std::string_view value, std::string_view help,
                           std::size_t column, std::size_t gap) {
    std::string line = "  " + std::string(name) + (value.empty() ? "" : " ") + std::string(value);
    if (!help.empty() && help.front() != '\n')
        line += std::string(line.size() + gap > column ? gap : column - line.size(), ' ');
    for (char c : help) line += c == '\n' ? "\n" + std::string(column, ' ') : std::string(1, c);
    return line + "\n";
}

std::string ApplicationTitle() {
    return "Tamrix";
}

ApplicationVersion ApplicationVersionNumbers() {
    return ApplicationVersion{1, 0, 4};
}

std::string RunFailureText(const std::exception& error) {
    if (dynamic_cast<const std::bad_alloc*>(&error))
        return "the system could not give the memory the runs need; no output file was changed";
    if (const auto* system = dynamic_cast<const std::system_error*>(&error);
        system && system->code() == std::errc::resource_unavailable_try_again)
        return std::string("a thread for the runs could not start (") + error.what() +
               "): the process has reached its limit on memory, which each thread's stack takes "
               "(ulimit -v), or on threads (ulimit -u); give fewer --threads. No output file was "
               "changed";
    return std::string("the runs could not go on: ") + error.what() +
           "; no output file was changed";
}

}  // namespace platform
