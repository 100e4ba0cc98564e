// The decimal text and reader that the WebAssembly build shares with this one
// are held to the standard library's <charconv> here, where it is complete:
// the shortest text, the rounded digits and the strict reader must agree with
// std::to_chars and std::from_chars. bench/decimal_check repeats the first
// comparison over ten million values.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <random>
#include <string>

#include "platform/decimal/Decimal.h"
#include "tests/decimal/DecimalSamples.h"

namespace {

// Without a format or precision, to_chars writes the shortest text that reads back to the same
// double. It adds no terminating zero, so the string is cut at the returned end. The longest such
// text has 24 characters, as in -2.2250738585072014e-308, so the buffer is ample.
std::string ToChars(double value) {
    char text[64];
    const char* end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, static_cast<std::size_t>(end - text));
}

TEST(ShortestDecimal, EqualsToCharsOnEdgesAndSamplesOfEveryKind) {
    // The list holds both zeros, the smallest subnormal, the smallest normal and the largest
    // double. 9007199254740993 is 2^53 + 1, which no double holds, so the literal becomes
    // 9007199254740992. Texts are compared, not values, because 0.0 equals -0.0 and NaN does not
    // equal itself.
    const double edges[] = {0.0,
                            -0.0,
                            1.0,
                            -1.0,
                            0.1,
                            0.3,
                            1e20,
                            1e21,
                            1e-7,
                            0.001,
                            1e-5,
                            123.0,
                            5e-324,
                            2.2250738585072014e-308,
                            1.7976931348623157e308,
                            9007199254740993.0,
                            726.425870926216,
                            0.819466666666667,
                            1e15,
                            1e16,
                            1e17,
                            12345678901234567.0,
                            std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity(),
                            std::nan("")};
    for (double value : edges)
        EXPECT_EQ(platform::ShortestDecimal(value), ToChars(value)) << ToChars(value);

    decimal_samples::Samples samples(20261215);
    int mismatches = 0;
    // Samples cycles through six kinds, so 120000 draws give 20000 of each. The failures are not
    // fatal, and the loop stops after ten to keep the report readable.
    for (int i = 0; i < 120000 && mismatches < 10; ++i) {
        const double value = samples.Next();
        const std::string expected = ToChars(value);
        const std::string actual = platform::ShortestDecimal(value);
        if (actual != expected) {
            ++mismatches;
            ADD_FAILURE() << "value " << expected << " written as " << actual;
        }
    }
}

TEST(RoundedDecimalDigits, AreToCharsScientificDigitsAtEveryPrecision) {
    decimal_samples::Samples samples(7);
    for (int i = 0; i < 6000; ++i) {
        // The digits carry no sign, so only magnitudes are compared, and zero is left out.
        double value = std::fabs(samples.Next());
        if (value == 0) continue;
        // Every third value is first rounded to float. With six kinds in turn these are the random
        // bit patterns and the subnormal doubles; the latter become zero as floats and are
        // replaced by 1. A value too large for float turns into infinity and is skipped by the
        // next check.
        if (i % 3 == 0) value = static_cast<float>(value) == 0 ? 1.0f : static_cast<float>(value);
        if (!std::isfinite(value)) continue;
        // Runs through 1 to 17 digits: i = 0 gives 1, i = 16 gives 17 and i = 17 gives 1 again.
        const int precision = 1 + i % 17;
        char text[64];
        // The precision of to_chars counts digits after the point, hence one less. For 123.0 at
        // precision 3 the text is 1.23e+02, from which the digits 123 and the exponent 2 are
        // taken.
        const char* end = std::to_chars(text, text + sizeof text, value,
                                        std::chars_format::scientific, precision - 1)
                              .ptr;
        const std::string scientific(text, static_cast<std::size_t>(end - text));
        std::string digits;
        for (char c : scientific.substr(0, scientific.find('e')))
            if (c != '.') digits += c;
        const platform::DecimalDigits rounded = platform::RoundedDecimalDigits(value, precision);
        ASSERT_EQ(rounded.Digits, digits) << scientific;
        ASSERT_EQ(rounded.Exponent, std::stoi(scientific.substr(scientific.find('e') + 1)))
            << scientific;
    }
}

// Accepted exactly when from_chars reads the whole text without an error, and
// to the same value.
void ExpectSameAsFromChars(const std::string& text) {
    double expected = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), expected);
    // from_chars stops without an error at the first character it cannot use: for 12abc it reads
    // 12 and ends at the a. The end must therefore be compared as well.
    const bool accepted = error == std::errc() && end == text.data() + text.size();
    // A starting value that shows whether a refused text wrote to the output.
    double value = 12345.0;
    // A fatal failure here leaves only this helper; the calling loop goes on to the next text.
    ASSERT_EQ(platform::ReadDecimal(text, value), accepted) << '"' << text << '"';
    if (!accepted) {
        EXPECT_EQ(value, 12345.0) << "a refused text changed the value: \"" << text << '"';
    } else if (std::isnan(expected)) {
        EXPECT_TRUE(std::isnan(value)) << text;
        EXPECT_EQ(std::signbit(value), std::signbit(expected)) << text;
    } else {
        // Comparing the bytes tells 0.0 from -0.0, which == would not.
        EXPECT_EQ(std::memcmp(&value, &expected, sizeof value), 0) << text;
    }
}

TEST(ReadDecimal, AcceptsAndRefusesWhatFromCharsDoes) {
    // The long entries sit on rounding limits. The 309-digit number lies 0.1 below the midpoint
    // where rounding would go to infinity, so it reads as the largest double.
    // 2.4703282292062328e-324 is just over half the smallest subnormal and rounds up to it. The
    // last is the exact value of the double 0.1.
    const char* table[] = {
        "",
        "1",
        "-1",
        "+1",
        " 1",
        "1 ",
        "1.",
        ".5",
        "-.5",
        ".",
        "-",
        "1e",
        "1e+",
        "1e-",
        "1e5",
        "1E5",
        "1e+05",
        "2.5e-3",
        "0x10",
        "0x1p3",
        "inf",
        "-inf",
        "INF",
        "Infinity",
        "infinit",
        "nan",
        "-nan",
        "NaN(abc_1)",
        "nan(",
        "nan()",
        "nan(a b)",
        "1e400",
        "-1e400",
        "1e-400",
        "1e-310",
        "1e-324",
        "0e999999",
        "0.000",
        "00012",
        "1..2",
        "1e5.5",
        "1,5",
        "12abc",
        "0.1",
        "2.4703282292062328e-324",
        "1e99999999999999999999",
        "1e-99999999999999999999",
        "179769313486231580793728971405303415079934132710037826936173778980444968292764750946649017"
        "977587207096330286416692887910946555547851940402630657488671505820681908902000708383676273"
        "854845817711531764475730270069855571366959622842914819860834936475292719074168444365510704"
        "342711559699508093042880177904174497791.9",
        "0.1000000000000000055511151231257827021181583404541015625"};
    for (const char* text : table) ExpectSameAsFromChars(text);

    // Random texts from the characters a number is made of.
    std::mt19937 random(42);
    // The digits 0 to 5 appear twice, so digits come up more often; the letters can form inf, nan
    // and infinity.
    const std::string alphabet = "0123456789012345.eE+-infatyINF( )x_";
    for (int i = 0; i < 40000; ++i) {
        // Lengths run from 0 to 8, so the empty text comes up too.
        std::string text(random() % 9, ' ');
        for (char& c : text) c = alphabet[random() % alphabet.size()];
        ExpectSameAsFromChars(text);
    }
}

}  // namespace
