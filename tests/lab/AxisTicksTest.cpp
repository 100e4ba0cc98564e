// The lab's tick chooser on a table of ranges a run can give a chart: round
// steps, axis ends on ticks that hold the data, compact counts, no axis below
// zero for a quantity that cannot be negative, and labels that fit.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "lab/AxisTicks.h"

namespace {

// Runs lab::ChooseTicks over a table of data ranges with the labels expected for each, and
// lab::FitTicks over several axis lengths with a made-up label width. Each table row becomes an
// AxisOptions and one call; its labels are compared first, then rules that hold for the whole
// table, such as the tick count, the end ticks and the form of the step. Ranges at the limits of
// double stand in a test of their own, where no labels are expected. The tests share no state, so
// a row can be added or moved freely.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Range {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* name;
    // NaN in both, or min above max as in 1 to 0, stands for a chart with no data.
    double min, max;
    bool whole, nonNegative;
    // Upper end of the axis when there is nothing to show: 30000 with the empty range 1 to 0 gives
    // 0 to 30k. A non-negative quantity whose data all lie below zero, -3 to -1, gets the same
    // treatment and ends at 1.
    double emptyMax;
    std::vector<std::string> labels;  // what the axis says, tick by tick
};

class TickTable : public testing::TestWithParam<Range> {};

TEST_P(TickTable, RoundTicksThatHoldTheData) {
    const Range& r = GetParam();
    lab::AxisOptions options;
    options.WholeNumbers = r.whole;
    options.NonNegative = r.nonNegative;
    options.EmptyMax = r.emptyMax;
    const lab::AxisTicks ticks = lab::ChooseTicks(r.min, r.max, 6, options);
    // Comparing the whole list fixes the number of ticks, their places and their text at once; the
    // checks after it catch a row whose expected labels break a rule themselves.
    EXPECT_EQ(ticks.Labels, r.labels);
    // These two are ASSERTs because front() and back() below are undefined on an empty vector.
    ASSERT_EQ(ticks.Values.size(), ticks.Labels.size());
    ASSERT_GE(ticks.Values.size(), 2u);
    EXPECT_LE(ticks.Values.size(), 6u);
    EXPECT_EQ(ticks.Values.front(), ticks.Min);
    // Looser than the check on the first tick: the last one may differ from Max by a few units in
    // the last place.
    EXPECT_DOUBLE_EQ(ticks.Values.back(), ticks.Max);
    // The step is 1, 2, 2.5 or 5 times a power of ten, whole for counts.
    const double mantissa = ticks.Step / std::pow(10.0, std::floor(std::log10(ticks.Step)));
    // A step of 0.05 has a log10 of about -1.3, floored to -2, so the mantissa is 0.05 / 0.01 = 5.
    // The tolerance absorbs the rounding of that division.
    EXPECT_TRUE(std::abs(mantissa - 1) < 1e-9 || std::abs(mantissa - 2) < 1e-9 ||
                std::abs(mantissa - 2.5) < 1e-9 || std::abs(mantissa - 5) < 1e-9)
        << ticks.Step;
    if (r.whole) {
        // The mantissa 2.5 stays allowed for counts as long as the step itself is whole: 250000
        // passes, 2.5 would not.
        EXPECT_EQ(ticks.Step, std::round(ticks.Step));
    }
    if (r.nonNegative) {
        EXPECT_GE(ticks.Min, 0.0);
    }
    // Leaves out the empty ranges, which have no data to hold; comparisons with NaN would fail
    // whatever the axis.
    if (std::isfinite(r.min) && std::isfinite(r.max) && r.min <= r.max) {
        // For a non-negative quantity reaching below zero the bound is 0, not the data's minimum:
        // -0.16 gives max(0, -0.16) = 0, which together with the check above forces Min to be
        // exactly 0.
        EXPECT_LE(ticks.Min, std::max(r.nonNegative ? 0.0 : r.min, r.min));
        EXPECT_GE(ticks.Max, r.max);
        // Not much wider than data it can tell apart: at most a step beyond each side.
        if (r.max - r.min > 1e-6 * std::abs(r.max)) {
            // The guard skips single points and 1 to 1 + 1e-15, whose axis has to be far wider
            // than the data. The extra 0.0001 of a step leaves room for rounding.
            EXPECT_LE(ticks.Max - ticks.Min, (r.max - r.min) + 2.0001 * ticks.Step);
        }
    }
}

// The ranges the first look at the lab found, and the edge cases around them.
INSTANTIATE_TEST_SUITE_P(
    Ranges, TickTable,
    testing::Values(
        Range{"EnergyTrace",
              -24.97,
              14.8,
              false,
              false,
              1,
              {"\u221230", "\u221220", "\u221210", "0", "10", "20"}},
        Range{"Acceptance", 0.1154, 0.2816, false, true, 1, {"0.1", "0.15", "0.2", "0.25", "0.3"}},
        Range{"AcceptanceOfAFewMoves",
              0,
              5e-5,
              false,
              true,
              1,
              {"0", "1\u00d710\u207b\u2075", "2\u00d710\u207b\u2075", "3\u00d710\u207b\u2075",
               "4\u00d710\u207b\u2075", "5\u00d710\u207b\u2075"}},
        Range{"Radius", 0.25, 19.75, false, true, 1, {"0", "5", "10", "15", "20"}},
        Range{"EnergyPerSpin",
              -2.016,
              -1.661,
              false,
              false,
              1,
              {"\u22122.1", "\u22122", "\u22121.9", "\u22121.8", "\u22121.7", "\u22121.6"}},
        Range{"PairCorrelationBelowZero", -0.16, 3.2, false, true, 1, {"0", "1", "2", "3", "4"}},
        Range{"SusceptibilityBelowZero",
              -0.569,
              12,
              false,
              true,
              1,
              {"0", "2.5", "5", "7.5", "10", "12.5"}},
        Range{"EmptyChart", kNaN, kNaN, false, false, 1, {"0", "0.2", "0.4", "0.6", "0.8", "1"}},
        Range{"EmptyStepAxisShowsTheRun", 1, 0, true, true, 30000, {"0", "10k", "20k", "30k"}},
        Range{"StepsInThousands",
              0,
              500000,
              true,
              true,
              1,
              {"0", "100k", "200k", "300k", "400k", "500k"}},
        Range{"StepsInMillions",
              0,
              1.2e6,
              true,
              true,
              1,
              {"0", "0.25M", "0.5M", "0.75M", "1M", "1.25M"}},
        Range{"FewSweeps", 1, 7, true, true, 1, {"0", "2", "4", "6", "8"}},
        Range{"Sweeps", 1, 2000, true, true, 1, {"0", "500", "1000", "1500", "2000"}},
        Range{"OnePoint", 3, 3, false, false, 1, {"2.6", "2.8", "3", "3.2", "3.4"}},
        Range{"OnePointAtZero", 0, 0, false, false, 1, {"\u22121", "\u22120.5", "0", "0.5", "1"}},
        Range{"OneCount", 5, 5, true, true, 1, {"4", "5", "6"}},
        Range{"Negative",
              -5,
              -1,
              false,
              false,
              1,
              {"\u22125", "\u22124", "\u22123", "\u22122", "\u22121"}},
        Range{"Tiny",
              1e-12,
              3e-12,
              false,
              false,
              1,
              {"1\u00d710\u207b\u00b9\u00b2", "1.5\u00d710\u207b\u00b9\u00b2",
               "2\u00d710\u207b\u00b9\u00b2", "2.5\u00d710\u207b\u00b9\u00b2",
               "3\u00d710\u207b\u00b9\u00b2"}},
        Range{"Huge",
              1e20,
              3e20,
              false,
              false,
              1,
              {"1\u00d710\u00b2\u2070", "1.5\u00d710\u00b2\u2070", "2\u00d710\u00b2\u2070",
               "2.5\u00d710\u00b2\u2070", "3\u00d710\u00b2\u2070"}},
        Range{"NarrowAroundOne",
              0.99995,
              1.00005,
              false,
              false,
              1,
              {"0.99995", "0.999975", "1", "1.000025", "1.00005"}},
        Range{"BelowRounding", 1, 1 + 1e-15, false, false, 1, {"0.9", "0.95", "1", "1.05", "1.1"}},
        Range{"NonNegativeAllNegative",
              -3,
              -1,
              false,
              true,
              1,
              {"0", "0.2", "0.4", "0.6", "0.8", "1"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Ticks, TheWholeDoubleRangeStaysFinite) {
    const double most = std::numeric_limits<double>::max();
    const double infinity = std::numeric_limits<double>::infinity();
    // The width of the first range overflows to infinity although both ends are finite, two ranges
    // have an infinite end, and the last is a single point with no larger double above it.
    const std::pair<double, double> ranges[] = {
        {-most, most}, {0.0, infinity}, {-infinity, 1.0}, {most, most}};
    for (const auto& [low, high] : ranges) {
        const lab::AxisTicks ticks = lab::ChooseTicks(low, high, 6, {});
        EXPECT_TRUE(std::isfinite(ticks.Min) && std::isfinite(ticks.Max)) << low << " " << high;
        EXPECT_LT(ticks.Min, ticks.Max);
        EXPECT_LE(ticks.Values.size(), 6u);
    }
}

// Labels of 8 units per character on an axis of the given length, 12 apart:
// the most ticks whose labels do not touch.
TEST(Ticks, FitTicksLeavesRoomForEveryLabel) {
    // size() counts bytes, so this matches characters only for ASCII labels: "0.25M" measures 40.
    const auto width = [](const std::string& label) { return 8.0 * label.size(); };
    lab::AxisOptions steps;
    steps.WholeNumbers = true;
    for (const double length : {60.0, 150.0, 300.0, 1200.0}) {
        const lab::AxisTicks ticks = lab::FitTicks(0, 1234567, steps, length, 12, width);
        double widest = 0;
        for (const std::string& label : ticks.Labels) widest = std::max(widest, width(label));
        ASSERT_GE(ticks.Values.size(), 2u);
        // Two ticks are the fewest an axis may have, so they are exempt even if their labels are
        // too wide. At length 60 a third tick would leave each 20, and 8 after the gap, room for
        // one character.
        if (ticks.Values.size() > 2) {
            // Each tick gets an equal share of the length: five ticks on 300 get 60 each, so the
            // widest label may take 48, six characters.
            EXPECT_LE(widest + 12, length / ticks.Values.size()) << length;
        }
        EXPECT_GE(ticks.Max, 1234567);
    }
    // More room, more ticks.
    EXPECT_LT(lab::FitTicks(0, 1234567, steps, 150, 12, width).Values.size(),
              lab::FitTicks(0, 1234567, steps, 1200, 12, width).Values.size());
}

}  // namespace
