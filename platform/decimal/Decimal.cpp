// Shortest and rounded decimal text, and the strict decimal reader. printf's
// "%.*e" and strtod are correctly rounded in the C libraries this builds on
// (glibc, musl), so the shortest digits are found by asking which precision
// reads back, without tables of powers of ten of our own.
#include "platform/decimal/Decimal.h"

#include <locale.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace platform {
namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualIgnoringCase(std::string_view text, std::string_view lower) {
    if (text.size() != lower.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (Lower(text[i]) != lower[i]) return false;
    return true;
}

// strtod in the "C" locale, whatever locale the process runs in.
double ParseInCLocale(const std::string& text) {
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t{});
    return strtod_l(text.c_str(), nullptr, cLocale);
}

// The value of digits d1 d2 ... dn with d1 at 10^exponent.
double ValueOf(const std::string& digits, int exponent) {
    return ParseInCLocale(digits + "e" +
                          std::to_string(exponent - static_cast<int>(digits.size()) + 1));
}

// The digits one unit higher (or lower) in the last place, exponent adjusted
// when the count of digits changes; empty when lowering reaches zero.
DecimalDigits Neighbour(DecimalDigits d, bool up) {
    std::string& s = d.Digits;
    std::size_t i = s.size();
    if (up) {
        while (i > 0 && s[i - 1] == '9') s[--i] = '0';
        if (i == 0) {
            s.insert(s.begin(), '1');
            ++d.Exponent;
        } else {
            ++s[i - 1];
        }
    } else {
        while (i > 0 && s[i - 1] == '0') s[--i] = '9';
        if (i == 0) return {};
        --s[i - 1];
        if (s[0] == '0') {
            s.erase(s.begin());
            --d.Exponent;
        }
    }
    return d;
}

// The closest decimal of `precision` digits that reads back to magnitude, if
// there is one. The correctly rounded one is the closest; when it falls just
// outside the values that round to magnitude, only its neighbour across the
// magnitude can still be inside (below a power of two, where the interval is
// lopsided).
bool ShortestCandidate(double magnitude, int precision, DecimalDigits& found) {
    DecimalDigits d = RoundedDecimalDigits(magnitude, precision);
    const double back = ValueOf(d.Digits, d.Exponent);
    if (back == magnitude) {
        found = d;
        return true;
    }
    d = Neighbour(d, back < magnitude);
    if (d.Digits.empty() || ValueOf(d.Digits, d.Exponent) != magnitude) return false;
    found = d;
    return true;
}

std::string FixedForm(const std::string& digits, int exponent) {
    const int n = static_cast<int>(digits.size());
    if (exponent >= n - 1)
        return digits + std::string(static_cast<std::size_t>(exponent - n + 1), '0');
    if (exponent >= 0)
        return digits.substr(0, static_cast<std::size_t>(exponent) + 1) + "." +
               digits.substr(static_cast<std::size_t>(exponent) + 1);
    return "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
}

std::string ExponentForm(const std::string& digits, int exponent) {
    std::string out(1, digits[0]);
    if (digits.size() > 1) out += "." + digits.substr(1);
    out += exponent < 0 ? "e-" : "e+";
    const int magnitude = exponent < 0 ? -exponent : exponent;
    if (magnitude < 10) out += '0';
    return out + std::to_string(magnitude);
}

}  // namespace

DecimalDigits RoundedDecimalDigits(double magnitude, int precision) {
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, "%.*e", precision - 1, magnitude);
    // Only the digits are taken, so a locale's decimal separator cannot matter.
    DecimalDigits d;
    const char* c = buffer;
    for (; *c != '\0' && *c != 'e' && *c != 'E'; ++c)
        if (IsDigit(*c)) d.Digits.push_back(*c);
    if (*c != '\0') d.Exponent = std::atoi(c + 1);
    return d;
}

std::string ShortestDecimal(double value) {
    const char* sign = std::signbit(value) ? "-" : "";
    if (std::isnan(value)) return std::string(sign) + "nan";
    if (std::isinf(value)) return std::string(sign) + "inf";
    if (value == 0) return std::string(sign) + "0";
    const double magnitude = std::fabs(value);

    // Whether some decimal of p digits reads back grows with p (one of p digits
    // is also one of p + 1), so the fewest digits are found by bisection;
    // 17 digits always read back.
    int low = 1, high = 17, bestPrecision = 0;
    DecimalDigits best;
    while (low < high) {
        const int middle = (low + high) / 2;
        DecimalDigits candidate;
        if (ShortestCandidate(magnitude, middle, candidate)) {
            best = candidate;
            bestPrecision = middle;
            high = middle;
        } else {
            low = middle + 1;
        }
    }
    if (bestPrecision != low) ShortestCandidate(magnitude, low, best);
    std::string& digits = best.Digits;
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

    const std::string fixed = FixedForm(digits, best.Exponent);
    const std::string exponent = ExponentForm(digits, best.Exponent);
    if (fixed.size() > exponent.size()) return sign + exponent;
    // A whole number in fixed form is written with all of its digits, as
    // printf's "%.0f" writes it, not padded with zeros after the fewest.
    if (best.Exponent >= static_cast<int>(digits.size())) {
        const DecimalDigits whole = RoundedDecimalDigits(magnitude, best.Exponent + 1);
        return sign + FixedForm(whole.Digits, whole.Exponent);
    }
    return sign + fixed;
}

bool ReadDecimal(std::string_view text, double& value) {
    std::size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative) ++i;
    const std::string_view rest = text.substr(i);
    if (EqualIgnoringCase(rest, "inf") || EqualIgnoringCase(rest, "infinity")) {
        value = negative ? -HUGE_VAL : HUGE_VAL;
        return true;
    }
    if (rest.size() >= 3 && EqualIgnoringCase(rest.substr(0, 3), "nan")) {
        std::string_view tail = rest.substr(3);
        if (!tail.empty()) {
            // nan(n-char-sequence): letters, digits and underscores in parentheses.
            if (tail.front() != '(' || tail.back() != ')') return false;
            for (char c : tail.substr(1, tail.size() - 2))
                if (!IsDigit(c) && !(Lower(c) >= 'a' && Lower(c) <= 'z') && c != '_') return false;
        }
        value = negative ? -std::nan("") : std::nan("");
        return true;
    }

    bool anyDigit = false, nonZero = false;
    auto digits = [&] {
        while (i < text.size() && IsDigit(text[i])) {
            anyDigit = true;
            nonZero = nonZero || text[i] != '0';
            ++i;
        }
    };
    digits();
    if (i < text.size() && text[i] == '.') {
        ++i;
        digits();
    }
    if (!anyDigit) return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
        if (j >= text.size() || !IsDigit(text[j])) return false;
        while (j < text.size() && IsDigit(text[j])) ++j;
        i = j;
    }
    if (i != text.size()) return false;

    const double read = ParseInCLocale(std::string(text));
    if (std::isinf(read) || (read == 0 && nonZero)) return false;
    value = read;
    return true;
}

}  // namespace platform
