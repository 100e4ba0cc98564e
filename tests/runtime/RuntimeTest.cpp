// The run-time services that turn typed text into numbers and numbers into
// text: each behaviour is one table of ordinary and hostile cases.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>

#include "platform/runtime/Runtime.h"
#include "tests/support/ScratchFolder.h"

namespace {

using platform::FormatThousands;
using platform::LeadingNumber;
using platform::NumberText;
using platform::RoundToInt32;

// Passes tables of inputs through the number and text services: a row pairs an input with the
// exact answer, and a failed row is reported while the loop goes on. LeadingNumber reads a number
// from the start of a text and NumberText writes one, so one test feeds the output of the second
// to the first. The locale test changes the locale of the whole process and restores it at its
// end. The last tests pin the layout of option help and the application's identity.
struct LeadingCase {
    const char* text;
    double expected;
};

// Blanks in front are skipped, then the longest start that forms a number counts. "1e+" gives 1
// because an exponent without digits is dropped, and "0x1A" gives 0 because reading stops at the
// x. A text with no number at its start gives 0, as does one behind a no-break space, which is not
// skipped.
TEST(LeadingNumber, ReadsTheNumberAtTheStartOfTheText) {
    const LeadingCase cases[] = {
        {"2.5e3", 2500},
        {"12abc", 12},
        {"  7", 7},
        {"", 0},
        {"-", 0},
        {".5", 0.5},
        {"1e", 1},
        {"1e+", 1},
        {"1E-2", 0.01},
        {"-3.25", -3.25},
        {"+4", 4},
        {"\t 40", 40},
        {"40.5", 40.5},
        {"100 K", 100},
        {"abc", 0},
        {".", 0},
        {"-.", 0},
        {"-.5", -0.5},
        {"5.", 5},
        {"1.2.3", 1.2},
        {"1,5", 1},
        {"0x1A", 0},
        {"2e3e4", 2000},
        {"1e-", 1},
        {"- 5", 0},
        {"--5", 0},
        {"e5", 0},
        {"500001", 500001},
        {"30000", 30000},
        {"007", 7},
        {"1 2", 1},
        {"\xC2\xA0"
         "5",
         0},
        {"inf", 0},
        {"nan", 0},
        {"1e-400", 0},
        {"0.1", 0.1},
        {"123456789012345678901234567890", 123456789012345678901234567890.0},
    };
    for (const LeadingCase& c : cases) {
        // The comparison is exact, so "0.1" must give the very double the compiler makes of 0.1.
        // It cannot tell -0.0 from 0.0, hence the separate test for minus zero.
        EXPECT_EQ(LeadingNumber(c.text), c.expected) << "text \"" << c.text << "\"";
    }
}

TEST(LeadingNumber, OverflowGivesInfinityOfTheRightSign) {
    EXPECT_EQ(LeadingNumber("1e999"), std::numeric_limits<double>::infinity());
    EXPECT_EQ(LeadingNumber("-1e999"), -std::numeric_limits<double>::infinity());
}

TEST(LeadingNumber, MinusZeroReadsAsPlainZero) {
    EXPECT_FALSE(std::signbit(LeadingNumber("-0")));
    EXPECT_FALSE(std::signbit(LeadingNumber("-0.0e5")));
}

TEST(LeadingNumber, StopsAtAnEmbeddedNulAndNeverReadsPastTheView) {
    // The length 5 counts the NUL; without it the string would end there. The literal is split
    // because \0 followed by 34 would be one octal escape.
    const std::string withNul(
        "12\0"
        "34",
        5);
    EXPECT_EQ(LeadingNumber(withNul), 12);
    // A view that ends inside a longer buffer: the digits beyond it are not read.
    const char buffer[] = "12345";
    EXPECT_EQ(LeadingNumber(std::string_view(buffer, 2)), 12);
    // The view holds "1e", an exponent without digits, so 1 is right; 100000 would mean the 5
    // beyond it was read.
    EXPECT_EQ(LeadingNumber(std::string_view("1e5", 2)), 1);
}

TEST(LeadingNumber, LongAndHostileTextsAreReadWithoutHarm) {
    EXPECT_EQ(LeadingNumber(std::string(100000, ' ') + "3"), 3);
    // 5000 nines exceed the largest double, about 1.8e308, and the next text is 1e-5001, which
    // underflows to 0. The last exponent has too many digits for a built-in integer.
    EXPECT_EQ(LeadingNumber(std::string(5000, '9')), std::numeric_limits<double>::infinity());
    EXPECT_EQ(LeadingNumber("0." + std::string(5000, '0') + "1"), 0);
    EXPECT_EQ(LeadingNumber("1e" + std::string(5000, '9')),
              std::numeric_limits<double>::infinity());
    EXPECT_EQ(LeadingNumber(std::string(1, '\xff') + "9"), 0);
}

// A German locale, where "," is the decimal separator: the installed one, or
// one compiled from the system's locale sources into a private folder.
bool UseGermanLocale(const std::filesystem::path& privateFolder) {
    // A failed setlocale returns null and changes nothing, so a false result of this function
    // means the locale is as before.
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr) return true;
    const std::string command = "localedef -i de_DE -f UTF-8 '" +
                                (privateFolder / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return false;
    // LOCPATH matters only while setlocale loads the locale; removing it sends later calls back to
    // the usual places.
    setenv("LOCPATH", privateFolder.c_str(), 1);
    const bool ok = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    unsetenv("LOCPATH");
    return ok;
}

// Qt sets the process locale from the user's environment at start-up; the
// decimal separator must stay "." all the same.
TEST(LeadingNumber, AndNumberTextIgnoreTheProcessLocale) {
    // Copied into a string because a later setlocale may overwrite the text behind the returned
    // pointer.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    testing_support::ScratchFolder folder;
    if (!UseGermanLocale(folder.host())) {
        GTEST_SKIP() << "no German locale and no locale sources to build one";
    }
    char buffer[32];
    // Without this check the lines below could pass with the C locale still in force.
    std::snprintf(buffer, sizeof buffer, "%.1f", 2.5);
    ASSERT_STREQ(buffer, "2,5") << "the locale in force does use a decimal comma";
    EXPECT_EQ(LeadingNumber("2.5"), 2.5);
    EXPECT_EQ(LeadingNumber("2,5"), 2);
    EXPECT_EQ(NumberText(2.5), " 2.5");
    EXPECT_EQ(NumberText(2.5f), " 2.5");
    EXPECT_EQ(NumberText(-1234567.25), "-1234567.25");
    std::setlocale(LC_ALL, previous.c_str());
}

struct DoubleTextCase {
    double value;
    const char* expected;
};

// The first character is the sign's place, a blank or a minus. Rounding comes before the choice of
// form: 999999999999999.9 rounds to a number of sixteen digits and so shows as 1E+15, while
// 123456789012345 stays plain.
TEST(NumberText, DoublesKeepFifteenSignificantDigits) {
    const DoubleTextCase cases[] = {
        {0, " 0"},
        {-0.0, " 0"},
        {1, " 1"},
        {-1, "-1"},
        {0.25, " 0.25"},
        {-0.25, "-0.25"},
        {100, " 100"},
        {2500, " 2500"},
        {0.1, " 0.1"},
        {1.0 / 3.0, " 0.333333333333333"},
        {2.0 / 3.0, " 0.666666666666667"},
        {-2269.8161234, "-2269.8161234"},
        {123456789012345, " 123456789012345"},
        {999999999999999.9, " 1E+15"},
        {1e15, " 1E+15"},
        {1.5e20, " 1.5E+20"},
        {-1.5e20, "-1.5E+20"},
        {1e100, " 1E+100"},
        {0.0001, " 0.0001"},
        {0.00012345, " 0.00012345"},
        {0.00001, " 1E-05"},
        {-1.25e-7, "-1.25E-07"},
        {5e-324, " 4.94065645841247E-324"},
        {1.7976931348623157e308, " 1.79769313486232E+308"},
        {0.1 + 0.2, " 0.3"},
        {std::numeric_limits<double>::infinity(), " Infinity"},
        {-std::numeric_limits<double>::infinity(), "-Infinity"},
        {std::numeric_limits<double>::quiet_NaN(), " NaN"},
    };
    for (const DoubleTextCase& c : cases) {
        EXPECT_EQ(NumberText(c.value), c.expected) << "value " << c.value;
    }
}

struct FloatTextCase {
    float value;
    const char* expected;
};

// A float must not be widened to double on the way: 0.1f would then show as 0.100000001490116.
// Eight digits are too many, so 12345678 becomes 1.234568E+07.
TEST(NumberText, SinglesKeepSevenSignificantDigits) {
    const FloatTextCase cases[] = {
        {0.0f, " 0"},
        {0.1f, " 0.1"},
        {1.0f / 3.0f, " 0.3333333"},
        {0.5f, " 0.5"},
        {-0.4925f, "-0.4925"},
        {1234567.0f, " 1234567"},
        {9999999.0f, " 9999999"},
        {12345678.0f, " 1.234568E+07"},
        {5.9604645e-08f, " 5.960464E-08"},
        {3.4028235e38f, " 3.402823E+38"},
        {-std::numeric_limits<float>::infinity(), "-Infinity"},
    };
    for (const FloatTextCase& c : cases) {
        EXPECT_EQ(NumberText(c.value), c.expected) << "value " << c.value;
    }
}

// What a text shows, read back, is the value to the digits shown.
TEST(NumberText, ReadsBackThroughTheLeadingNumberParser) {
    for (double value : {1.0 / 7.0, -2269.816, 6.02214076e23, 1.380649e-23, 565.685424949238}) {
        const double back = LeadingNumber(NumberText(value));
        // Fifteen digits leave a relative error of at most 5e-15, within the 1e-14 allowed.
        // LeadingNumber skips the blank that NumberText puts before positive values.
        EXPECT_NEAR(back, value, std::fabs(value) * 1e-14) << NumberText(value);
    }
}

struct RoundCase {
    double value;
    bool fits;
    std::int32_t expected;
};

// The range is tested after rounding. 2147483647.4 rounds down and fits; 2147483647.5 is a tie
// whose even neighbour, 2147483648, is too large. 0.49999999999999994 catches rounding done by
// adding 0.5, since that sum is already 1.
TEST(RoundToInt32, RoundsHalfToEvenAndRefusesWhatDoesNotFit) {
    const RoundCase cases[] = {
        {0.5, true, 0},
        {1.5, true, 2},
        {2.5, true, 2},
        {-0.5, true, 0},
        {-1.5, true, -2},
        {-2.5, true, -2},
        {40.5, true, 40},
        {41.5, true, 42},
        {28.95792, true, 29},
        {65.99712, true, 66},
        {2.4999999999999996, true, 2},
        {0.49999999999999994, true, 0},
        {-0.49999999999999994, true, 0},
        {2147483647.0, true, 2147483647},
        {2147483647.4, true, 2147483647},
        {2147483647.5, false, 0},
        {-2147483648.0, true, -2147483647 - 1},
        {-2147483648.5, true, -2147483647 - 1},
        {-2147483648.6, false, 0},
        {1e300, false, 0},
        {std::numeric_limits<double>::infinity(), false, 0},
        {-std::numeric_limits<double>::infinity(), false, 0},
        {std::numeric_limits<double>::quiet_NaN(), false, 0},
    };
    for (const RoundCase& c : cases) {
        // No row expects 12345, so a write to result on a refusal is noticed.
        std::int32_t result = 12345;
        EXPECT_EQ(RoundToInt32(c.value, result), c.fits) << "value " << c.value;
        if (c.fits) {
            EXPECT_EQ(result, c.expected) << "value " << c.value;
        } else {
            EXPECT_EQ(result, 12345) << "a refused value leaves the result alone: " << c.value;
        }
    }
}

struct ThousandsCase {
    std::int64_t value;
    const char* separator;
    const char* expected;
};

// Zero gives an empty text, not "0". The sign does not count as a digit, so -999 gets no
// separator. The magnitude of INT64_MIN does not fit int64_t, so plain negation would overflow.
TEST(FormatThousands, GroupsDigitsInThreesWithTheGivenSeparator) {
    const ThousandsCase cases[] = {
        {0, ",", ""},
        {7, ",", "7"},
        {999, ",", "999"},
        {1000, ",", "1,000"},
        {566, ",", "566"},
        {1281424, ",", "1,281,424"},
        {1281424, ".", "1.281.424"},
        {1281424, "\xC2\xA0",
         "1\xC2\xA0"
         "281\xC2\xA0"
         "424"},
        {-1234, ",", "-1,234"},
        {-999, ",", "-999"},
        {100000, "'", "100'000"},
        {INT64_MAX, ",", "9,223,372,036,854,775,807"},
        {INT64_MIN, ",", "-9,223,372,036,854,775,808"},
    };
    for (const ThousandsCase& c : cases) {
        EXPECT_EQ(FormatThousands(c.value, c.separator), c.expected) << "value " << c.value;
    }
}

TEST(OptionHelpLine, AlignsTheHelpAndIndentsItsFurtherLines) {
    struct Case {
        const char* name;
        const char* value;
        const char* help;
        const char* expected;
    };
    // Help starts at column 12, passed below: "  --box A" has 9 characters and gets 3 blanks, "
    // --seed N" has 10 and gets 2. Further lines are indented by 12.
    const Case cases[] = {
        {"--box", "A", "edge", "  --box A   edge\n"},
        {"--time", "", "speed", "  --time    speed\n"},
        // A name reaching the column keeps the gap of two spaces.
        {"--temperatures", "LIST", "list", "  --temperatures LIST  list\n"},
        {"--seed", "N", "first\nsecond", "  --seed N  first\n            second\n"},
        // A help beginning with a newline starts under the column, with no padding.
        {"--generator", "NAME", "\nprogram", "  --generator NAME\n            program\n"},
        {"--x", "", "", "  --x\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::OptionHelpLine(c.name, c.value, c.help, 12, 2), c.expected) << c.name;
}

TEST(ApplicationIdentity, IsTamrixVersionOneZeroFour) {
    EXPECT_EQ(platform::ApplicationTitle(), "Tamrix");
    const platform::ApplicationVersion version = platform::ApplicationVersionNumbers();
    EXPECT_EQ(version.Major, 1);
    EXPECT_EQ(version.Minor, 0);
    EXPECT_EQ(version.Revision, 4);
}

}  // namespace
