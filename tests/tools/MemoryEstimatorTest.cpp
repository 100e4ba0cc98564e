// The lookup-table memory estimate: its figures, its exact text and the boxes
// too large for it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tools/MemoryEstimator.h"

namespace {

std::string Message(const std::string& energy, const std::string& distance,
                    const std::string& total) {
    return "The simulation using the current parameters will require (in kilobytes): \r\r"
           "For Energy Array:    " +
           energy + "\rFor Distance Array:  " + distance +
           "\r\r\rTotal Estimated Minimum kilobytes of Memory Needed: " + total;
}

TEST(MemoryEstimator, FiguresAndMessageForTypedBoxSizes) {
    struct Case {
        const char* typed;
        std::int64_t n;
        const char* commaEnergy;
        const char* commaDistance;
        const char* commaTotal;
        const char* periodDistance;
        const char* periodTotal;
    };
    // For 40, n is 565.69 rounded to 566; energy is 4.528, so 5, and distance is 320356 x 0.004 =
    // 1281.4, so 1,281. A zero figure is shown as no text at all: for 1, n is 14 and the energy
    // 0.112 rounds to zero. Text without a leading number counts as 0, and trailing words are
    // ignored.
    const Case cases[] = {
        {"40", 566, "5", "1,281", "1,286", "1.281", "1.286"},
        {"100", 1414, "11", "7,998", "8,009", "7.998", "8.009"},
        {"10", 141, "1", "80", "81", "80", "81"},
        {"1", 14, "", "1", "1", "1", "1"},
        {"", 0, "", "", "", "", ""},
        {"letters", 0, "", "", "", "", ""},
        {"40.4", 571, "5", "1,304", "1,309", "1.304", "1.309"},
        {" 40 angstroms", 566, "5", "1,281", "1,286", "1.281", "1.286"},
        {"-40", -566, "-5", "1,281", "1,276", "1.281", "1.276"},
        // n squared leaves 32 bits here; the figures are still the true ones.
        {"3277", 46344, "371", "8,591,065", "8,591,436", "8.591.065", "8.591.436"},
        {"100000", 1414214, "11,314", "8,000,004,951", "8,000,016,265", "8.000.004.951",
         "8.000.016.265"},
        {"214748364", 3037000488, "24,296,004", "36,893,487,856,448,953", "36,893,487,880,744,957",
         "36.893.487.856.448.953", "36.893.487.880.744.957"},
    };
    for (const Case& c : cases) {
        const auto comma = tools::EstimateMemory(c.typed, ",");
        ASSERT_TRUE(comma.computed) << c.typed;
        EXPECT_EQ(comma.diagonal, c.n) << c.typed;
        // The total adds the two figures already rounded, so it agrees with the lines above it in
        // the message.
        EXPECT_EQ(comma.totalKB, comma.energyKB + comma.distanceKB);
        EXPECT_EQ(comma.message, Message(c.commaEnergy, c.commaDistance, c.commaTotal)) << c.typed;

        std::string periodEnergy = c.commaEnergy;
        // Only the separator differs between the two settings, so the expected energy text is made
        // by swapping it.
        for (char& ch : periodEnergy) ch = ch == ',' ? '.' : ch;
        const auto period = tools::EstimateMemory(c.typed, ".");
        EXPECT_EQ(period.message, Message(periodEnergy, c.periodDistance, c.periodTotal))
            << c.typed;
    }
}

TEST(MemoryEstimator, MessageHasSevenLinesWithPaddedLabels) {
    const auto estimate = tools::EstimateMemory("40", ",");
    // Starts with one empty line and adds another at each carriage return, so the six returns in
    // the message make seven lines.
    std::vector<std::string> lines(1);
    for (char ch : estimate.message) {
        ASSERT_NE(ch, '\n');
        if (ch == '\r') {
            lines.emplace_back();
        } else {
            lines.back() += ch;
        }
    }
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0].back(), ' ');
    EXPECT_EQ(lines[2].find("1"), std::string::npos) << "energy 5 has no 1";
    // Both labels are padded to 21 characters, which puts the two figures in the same column.
    EXPECT_EQ(lines[2].substr(21), "5");
    EXPECT_EQ(lines[3].substr(21), "1,281");
    EXPECT_TRUE(lines[1].empty() && lines[4].empty() && lines[5].empty());
}

TEST(MemoryEstimator, TooLargeForAnyFigureGetsAClearMessage) {
    // The table above still accepts 214748364, where n is 3037000488. One more gives 3037000502,
    // whose square no longer fits in a signed 64-bit integer. 1e999 is too large even for a
    // double.
    for (const char* typed : {"1e12", "-1e12", "1e999", "214748365", "9e300"}) {
        const auto estimate = tools::EstimateMemory(typed, ",");
        EXPECT_FALSE(estimate.computed) << typed;
        EXPECT_NE(estimate.message.find("too large"), std::string::npos) << typed;
        EXPECT_EQ(estimate.message.find("Total Estimated"), std::string::npos) << typed;
    }
}

// Wherever n squared fits in 32 bits, the figures are the double-precision
// products n x 0.008 and n x n x 0.004 rounded half to even, as the tables
// themselves are sized.
TEST(MemoryEstimator, AgreesWithDoublePrecisionFormulaOverThe32BitRange) {
    // Box sizes that land on each n: n / 14.14213562 is close enough to give n.
    int checked = 0;
    // 46340 is the last n whose square, 2147395600, fits in a signed 32-bit integer, so the
    // multiplication below cannot overflow.
    for (std::int64_t n = -46340; n <= 46340; ++n) {
        const double box = static_cast<double>(n) / (10.0 * 1.414213562);
        char text[64];
        // Seventeen significant digits let a double survive the trip through text unchanged.
        std::snprintf(text, sizeof text, "%.17g", box);
        const auto estimate = tools::EstimateMemory(text, ",");
        ASSERT_TRUE(estimate.computed);
        if (estimate.diagonal != n) continue;  // a neighbouring n; its own box covers it
        const std::int32_t n32 = static_cast<std::int32_t>(n);
        const std::int32_t square = n32 * n32;
        ASSERT_EQ(estimate.energyKB, std::llrint(n32 * 0.008)) << n;
        // llrint rounds halves to even in the default mode: n = 25 gives 625 x 0.004 = 2.5, which
        // becomes 2.
        ASSERT_EQ(estimate.distanceKB, std::llrint(square * 0.004)) << n;
        ++checked;
    }
    // The loop has 92681 values of n; this bound keeps skipped ones from emptying the test
    // unnoticed.
    EXPECT_GT(checked, 90000);
}

}  // namespace
