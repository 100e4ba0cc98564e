// Reading a run's input texts: the limits, the derived quantities and the
// refusals of inputs the run cannot take.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gas/GasState.h"
#include "gas/RunParameters.h"

namespace {

// Feeds input texts to ReadRunParameters and checks what it returns against what it leaves in the
// GasState. The tests that read inputs start from a freshly initialised state, change fields of a
// valid default input and go through one helper, which collects limit notices in a list so that
// their number and wording can be checked. Accepted inputs must fill both the state and the
// returned parameters, while refused ones must leave an earlier run's values in place. The last
// test checks the table-memory arithmetic from which the largest box follows.
struct Notices {
    std::vector<std::pair<std::string, std::string>> seen;
    // The callback holds a pointer to this object, so the Notices must stay alive and in place for
    // as long as the callback may be called.
    gas::ConfigLimitNotice callback() {
        return [this](const std::string& prompt, const std::string& title) {
            seen.emplace_back(prompt, title);
        };
    }
};

// The defaults form an accepted run, so a test that changes one field sees the effect of that
// field alone. The refusal table fills the members by position, so their order matters.
struct Inputs {
    const char* configurations = "30000";
    const char* box = "40";
    const char* temperature = "100";
    int species = 0;
};

gas::ReadResult Read(gas::GasState& state, const Inputs& in, Notices& notices) {
    return gas::ReadRunParameters(state, in.configurations, in.box, in.temperature, in.species,
                                  notices.callback());
}

TEST(ReadRunParameters, StartUpDefaults) {
    gas::GasState state;
    gas::InitializeGasState(state);
    Notices notices;
    const gas::ReadResult read = Read(state, {}, notices);
    ASSERT_TRUE(read.Accepted);
    EXPECT_TRUE(notices.seen.empty());
    EXPECT_EQ(state.ConfigCount, 30000);
    EXPECT_EQ(state.Temperature, 100.0);
    EXPECT_EQ(state.InvTemperature, 0.01);
    // Lengths are held in tenths of an angstrom, so a box of 40 becomes 400.
    EXPECT_EQ(state.BoxLength, 400);
    // With spacing 29, 14 columns fit at 0 to 377 and 7 rows at 0 to 174, and 14 x 7 = 98.
    EXPECT_EQ(state.ParticleCount, 98);
    const gas::RunParameters& p = read.Parameters;
    EXPECT_EQ(p.LatticeSpacing, 29);
    EXPECT_EQ(p.MaxStep, 100);
    // The extent is the box's diagonal, 400 x 1.414213562. Rounded to a whole number it gives the
    // table count, 566.
    EXPECT_DOUBLE_EQ(p.TableExtent, 565.6854248);
    EXPECT_EQ(p.TableCount, 566);
    EXPECT_EQ(p.Potential.FourEpsilon, 40.88);
    EXPECT_DOUBLE_EQ(p.Potential.Sigma6, 294.929514414144);
    EXPECT_DOUBLE_EQ(p.Potential.Sigma12, p.Potential.Sigma6 * p.Potential.Sigma6);
}

TEST(ReadRunParameters, SpeciesSetLatticeSpacingAndParticleCount) {
    struct Case {
        int species;
        std::int32_t spacing;
        std::int32_t particles;  // in the 40-angstrom box
    };
    // The counts fit columns across the whole 400 and rows across half of it. For spacing 38 that
    // is 11 columns at 0 to 380 and 6 rows at 0 to 190, so 66 particles.
    const Case cases[] = {
        {0, 29, 98},  // He: 7 rows of 14
        {1, 38, 66},  // Ar: 6 rows of 11
        {7, 66, 28},  // CCl4: 5.88 x 11.224 = 65.997: 4 rows of 7
    };
    for (const Case& c : cases) {
        gas::GasState state;
        gas::InitializeGasState(state);
        Notices notices;
        Inputs in;
        in.species = c.species;
        const gas::ReadResult read = Read(state, in, notices);
        ASSERT_TRUE(read.Accepted);
        EXPECT_EQ(read.Parameters.LatticeSpacing, c.spacing) << c.species;
        EXPECT_EQ(state.ParticleCount, c.particles) << c.species;
    }
}

TEST(ReadRunParameters, NumberOfConfigurationsTexts) {
    struct Case {
        const char* text;
        std::int32_t count;
        std::size_t notices;
    };
    // A leading number is enough and the rest of the text is ignored. Ties round to even, so 1.5
    // and 2.5 both give 2. The limit applies to the rounded count: 500000.4 becomes 500000 without
    // a notice, while 500000.6 becomes 500001 and is cut back with one.
    const Case cases[] = {
        {"500001", 500000, 1},   {"500000", 500000, 0},   {"2147483647", 500000, 1},
        {"2.5e3", 2500, 0},      {"12abc", 12, 0},        {"  7", 7, 0},
        {"1.5", 2, 0},           {"2.5", 2, 0},           {"1", 1, 0},
        {"500000.4", 500000, 0}, {"500000.6", 500000, 1},
    };
    for (const Case& c : cases) {
        gas::GasState state;
        gas::InitializeGasState(state);
        Notices notices;
        Inputs in;
        in.configurations = c.text;
        const gas::ReadResult read = Read(state, in, notices);
        ASSERT_TRUE(read.Accepted) << c.text << ": " << read.Refusal;
        EXPECT_EQ(state.ConfigCount, c.count) << c.text;
        // This has to be an ASSERT, because the lines below index the first notice.
        ASSERT_EQ(notices.seen.size(), c.notices) << c.text;
        if (c.notices) {
            EXPECT_EQ(notices.seen[0].first, state.ConfigLimitMessage);
            EXPECT_EQ(notices.seen[0].second, "Number of Configurations Too Large");
        }
    }
}

// Counts that do not fit in 32 bits were once refused while 2,147,483,647 ran
// the limit: every count above the limit now gets the notice and runs it.
TEST(ReadRunParameters, CountsBeyond32BitsNowRunTheLimitInsteadOfBeingRefused) {
    // The texts start one past the largest 32-bit integer and end beyond the range of a double.
    // The limit must therefore be applied before the count is narrowed to 32 bits, since
    // converting an out-of-range floating value to an integer is undefined.
    for (const char* text : {"2147483648", "2147483647.5", "9999999999", "1e300", "1e999"}) {
        gas::GasState state;
        gas::InitializeGasState(state);
        Notices notices;
        Inputs in;
        in.configurations = text;
        const gas::ReadResult read = Read(state, in, notices);
        ASSERT_TRUE(read.Accepted) << text << ": " << read.Refusal;
        EXPECT_EQ(state.ConfigCount, 500000) << text;
        ASSERT_EQ(notices.seen.size(), 1u) << text;
        EXPECT_EQ(notices.seen[0].second, "Number of Configurations Too Large") << text;
    }
}

TEST(ReadRunParameters, BoxTextsRoundTiesToEven) {
    struct Case {
        const char* text;
        std::int32_t boxLength;
    };
    // The text is rounded to whole angstroms before it is scaled to tenths: 40.5 becomes 40 and
    // then 400, not 405, and 41.5 becomes 42 and then 420. 0.6 is accepted because it rounds up to
    // 1.
    const Case cases[] = {{"40.5", 400}, {"41.5", 420},  {"0.6", 10},
                          {"1", 10},     {"40abc", 400}, {"1638", 16380}};
    for (const Case& c : cases) {
        gas::GasState state;
        gas::InitializeGasState(state);
        Notices notices;
        Inputs in;
        in.box = c.text;
        const gas::ReadResult read = Read(state, in, notices);
        ASSERT_TRUE(read.Accepted) << c.text << ": " << read.Refusal;
        EXPECT_EQ(state.BoxLength, c.boxLength) << c.text;
        // The expected value is an integer quotient, so the smallest box, 10, gives a largest step
        // of 2.
        EXPECT_EQ(read.Parameters.MaxStep, c.boxLength / 4) << c.text;
    }
}

TEST(ReadRunParameters, LowTemperaturesRunAtOneTenthKelvin) {
    // Unlike the other two texts, an empty or unreadable temperature is not refused. It is raised
    // to the minimum together with zero, negative and overflowing negative values, which also
    // keeps the inverse temperature finite.
    for (const char* text : {"0.05", "0", "-10", "", "cold", "-1e999"}) {
        gas::GasState state;
        gas::InitializeGasState(state);
        Notices notices;
        Inputs in;
        in.temperature = text;
        ASSERT_TRUE(Read(state, in, notices).Accepted) << text;
        EXPECT_EQ(state.Temperature, 0.1) << text;
        EXPECT_EQ(state.InvTemperature, 10.0) << text;
    }
}

TEST(ReadRunParameters, RefusedInputsNameTheFieldAndChangeNothing) {
    const std::string configurationRange =
        "Number of Configurations: enter a whole number from 1 to 500,000 (larger numbers run "
        "500,000 configurations).";
    const std::string boxRange = "Box Size: enter a number of angstroms from 1 to 1,638.";
    const std::string systemList = "System: choose one of He, Ar, Xe, H2, N2, O2, CH4, CCl4.";
    // Figures of the estimator for n = round(16390 x 1.414213562) = 23179:
    // 185 kB + round(23179^2 x 0.004) = 2,149,064 kB.
    const std::string box1639 =
        "Box Size: the lookup tables for a box of 1,639 angstroms need about 2,149 megabytes "
        "(2,149,249 kilobytes) of memory, more than the 2,147 megabytes a run may use. Enter a "
        "number of angstroms from 1 to 1,638.";
    const std::vector<std::pair<Inputs, std::string>> cases = {
        {{"0", "40", "100", 0}, configurationRange},
        {{"", "40", "100", 0}, configurationRange},
        {{"abc", "40", "100", 0}, configurationRange},
        {{"0.5", "40", "100", 0}, configurationRange},
        {{"-5", "40", "100", 0}, configurationRange},
        {{"100", "0.5", "100", 0}, boxRange},
        {{"100", "0", "100", 0}, boxRange},
        {{"100", "", "100", 0}, boxRange},
        {{"100", "-40", "100", 0}, boxRange},
        {{"100", "3e9", "100", 0}, boxRange},
        {{"100", "214748365", "100", 0}, boxRange},
        {{"100", "1639", "100", 0}, box1639},
        // Checked before the clamp: a refused run shows no clamp message.
        {{"600000", "1639", "100", 0}, box1639},
        {{"100", "40", "100", -1}, systemList},
        {{"100", "40", "100", 8}, systemList},
    };
    for (const auto& [in, message] : cases) {
        gas::GasState state;
        gas::InitializeGasState(state);
        Notices notices;
        // The first read gives the state values that differ from those in the cases. With "100"
        // and a box of 1639, for example, a count stored before the box was checked would show as
        // 100 instead of 30000.
        ASSERT_TRUE(Read(state, {}, notices).Accepted);  // an earlier run's values
        const gas::ReadResult read = Read(state, in, notices);
        EXPECT_FALSE(read.Accepted) << in.configurations << " / " << in.box;
        EXPECT_EQ(read.Refusal, message) << in.configurations << " / " << in.box;
        // Both reads share this list, so it also shows that the 600,000 case was refused without a
        // limit notice.
        EXPECT_TRUE(notices.seen.empty());
        EXPECT_EQ(state.ConfigCount, 30000);
        EXPECT_EQ(state.BoxLength, 400);
        EXPECT_EQ(state.ParticleCount, 98);
        EXPECT_EQ(state.Temperature, 100.0);
    }
}

TEST(TableMemory, AgreesWithTheEstimatorsFigures) {
    struct Case {
        double box;
        std::int64_t n, energyKB, distanceKB, totalKB;
    };
    // A kilobyte is 1,000 bytes here and the total adds the two rounded parts. For a box of 40, n
    // = 566: 566 x 8 bytes rounds to 5 kB and 566 x 566 x 4 bytes to 1281 kB, together 1286. The
    // box is not rounded first, so 40.4 gives 571 and not 566.
    const Case cases[] = {
        {40, 566, 5, 1281, 1286},
        {100, 1414, 11, 7998, 8009},
        {10, 141, 1, 80, 81},
        {1, 14, 0, 1, 1},
        {0, 0, 0, 0, 0},
        {40.4, 571, 5, 1304, 1309},
        // Beyond where the estimator's 32-bit square overflows.
        {5000, 70711, 566, 20000182, 20000748},
    };
    for (const Case& c : cases) {
        const gas::TableMemory memory = gas::TableMemoryFor(c.box);
        EXPECT_EQ(memory.n, c.n) << c.box;
        EXPECT_EQ(memory.EnergyKB, c.energyKB) << c.box;
        EXPECT_EQ(memory.DistanceKB, c.distanceKB) << c.box;
        EXPECT_EQ(memory.TotalKB, c.totalKB) << c.box;
        // The byte count is exact, unlike the kilobyte figures. The case's n is 64 bits wide
        // because 70711 squared, about 5.0e9, does not fit in 32.
        EXPECT_EQ(memory.Bytes, c.n * 8 + c.n * c.n * 4) << c.box;
    }
    // The accepted limit must be the last whole box under the ceiling. A box of 1638 has n = 23165
    // and needs 2,146,654,220 bytes, and one of 1639 needs 2,149,249,596, so the ceiling must lie
    // between them.
    EXPECT_EQ(gas::LargestAcceptedBox(), 1638);
    EXPECT_LE(gas::TableMemoryFor(1638).Bytes, gas::kTableMemoryCeiling);
    EXPECT_GT(gas::TableMemoryFor(1639).Bytes, gas::kTableMemoryCeiling);
}

}  // namespace
