// The generator's start-up sequence and the contents of the lookup tables.
#include <gtest/gtest.h>

#include <cmath>

#include "gas/GasSpecies.h"
#include "gas/GasState.h"
#include "gas/RunParameters.h"
#include "gas/Simulation.h"

namespace {

TEST(GasStartUp, SetsGeneratorAndConfigurationLimitMessage) {
    gas::GasState state;
    gas::InitializeGasState(state);
    EXPECT_EQ(state.RandState, 20000);
    EXPECT_EQ(state.RandMultiplier, 25);
    EXPECT_EQ(state.RandModulus, 16777216);
    // 16777216 is 2^24, so its reciprocal is exact in float and can be compared with equality.
    EXPECT_EQ(state.RandScale, 1.0f / 16777216.0f);
    EXPECT_EQ(state.ConfigLimitMessage,
              "The entered value for the number of configurations exceeds 500,000, so the "
              "number of configurations has been set to 500,000.");
    EXPECT_EQ(state.ConfigLimitTitle, "Number of Configurations Too Large");
}

TEST(NextUniform, FirstFourDrawsAfterStartUp) {
    gas::GasState state;
    gas::InitializeGasState(state);
    // Each value is 25 times the one before, modulo 2^24, starting from 20000. The third shows the
    // wrap: 12500000 * 25 = 312500000, less 18 * 16777216, leaves 10510112.
    const std::int32_t expected[] = {500000, 12500000, 10510112, 11094560};
    for (std::int32_t value : expected) {
        const float u = gas::NextUniform(state);
        EXPECT_EQ(state.RandLast, value);
        EXPECT_EQ(state.RandState, value);
        // A whole number below 2^24 fits a float exactly and dividing by a power of two keeps it
        // exact, so the cast loses nothing.
        EXPECT_EQ(u, static_cast<float>(value / 16777216.0));
    }
}

TEST(NextUniform, StaysInUnitIntervalAndNeverReachesZero) {
    gas::GasState state;
    gas::InitializeGasState(state);
    // With the rule seen in the four draws above, zero cannot occur: 20000 is 32 * 625 and the odd
    // factor 25 never adds a factor of two, so the state stays a nonzero multiple of 32. The
    // sequence repeats after 65536 draws, so this loop goes round it 16 times.
    for (int i = 0; i < 1 << 20; ++i) {
        const float u = gas::NextUniform(state);
        ASSERT_GT(u, 0.0f);
        ASSERT_LT(u, 1.0f);
    }
}

// Parameters as a run would derive them for the given species and box.
gas::RunParameters ParametersFor(gas::GasState& state, const char* box, int species = 0) {
    gas::InitializeGasState(state);
    const gas::ReadResult read = gas::ReadRunParameters(state, "100", box, "100", species, {});
    // Not fatal, because the fatal checks can only be used in functions that return void.
    EXPECT_TRUE(read.Accepted) << read.Refusal;
    return read.Parameters;
}

// True from this callback means carry on.
bool NeverStop() {
    return true;
}

TEST(LookupTables, DefaultBoxShapesAndDistances) {
    gas::GasState state;
    const gas::RunParameters parameters = ParametersFor(state, "40");
    // A 40-angstrom box is 400 grid steps of 0.1, and its diagonal, 400 * sqrt(2) = 565.7, rounds
    // to this count. Both tables have two entries more, with indices 0 to 567.
    ASSERT_EQ(parameters.TableCount, 566);
    ASSERT_TRUE(gas::BuildTables(state, parameters, NeverStop));
    EXPECT_EQ(state.EnergyTable.size(), 568u);
    ASSERT_EQ(state.DistanceTable.extent, 568);
    const auto& d = state.DistanceTable;
    EXPECT_EQ(d(3, 4), 5);
    EXPECT_EQ(d(1, 1), 1);
    EXPECT_EQ(d(566, 566), 800);
    EXPECT_EQ(d(0, 0), 0);
    // The last row and column stay zero, which is why the distance check below stops at 566.
    for (std::int32_t k = 0; k < 568; ++k) {
        EXPECT_EQ(d(567, k), 0) << "k " << k;
        EXPECT_EQ(d(k, 567), 0) << "k " << k;
    }
    // Every other cell is the nearest whole distance (no sum of squares is a
    // tie) and the table is symmetric.
    for (std::int32_t j = 0; j <= 566; ++j)
        for (std::int32_t k = 0; k <= 566; ++k) {
            ASSERT_LE(std::fabs(d(j, k) - std::hypot(j, k)), 0.5) << j << "," << k;
            ASSERT_EQ(d(j, k), d(k, j));
        }
}

TEST(LookupTables, HeliumEnergiesAroundTheWell) {
    gas::GasState state;
    // The parameters are worked out before BuildTables is entered, so the state has been
    // initialized by the time the tables are filled.
    ASSERT_TRUE(gas::BuildTables(state, ParametersFor(state, "40"), NeverStop));
    const auto& e = state.EnergyTable;
    // An index counts tenths of an angstrom: the energy changes sign between 2.5 and 2.6 and is
    // lowest at 2.9.
    EXPECT_NEAR(e[25], 10.27, 0.005);
    EXPECT_NEAR(e[26], -1.77, 0.005);
    EXPECT_NEAR(e[29], -10.219, 0.0005);
    for (std::size_t i = 2; i < e.size(); ++i)
        if (i != 29) {
            EXPECT_GT(e[i], e[29]) << "i " << i;
        }
    EXPECT_GT(e[1], 1e17);
    EXPECT_LT(e[1], 1e19);
    EXPECT_LT(e[567], 0.0);
    EXPECT_GT(e[567], -1e-3);
}

TEST(LookupTables, EnergyAtZeroDistanceIsZeroForEverySpecies) {
    for (int species = 0; species < static_cast<int>(gas::SpeciesTable.size()); ++species) {
        gas::GasState state;
        ASSERT_TRUE(gas::BuildTables(state, ParametersFor(state, "40", species), NeverStop));
        EXPECT_EQ(state.EnergyTable[0], 0.0) << gas::SpeciesTable[species].ListText;
        // The neighbouring entry shows that the zero belongs to distance 0 alone and the table was
        // really filled.
        EXPECT_NE(state.EnergyTable[1], 0.0) << gas::SpeciesTable[species].ListText;
    }
}

TEST(LookupTables, SmallestBox) {
    gas::GasState state;
    const gas::RunParameters parameters = ParametersFor(state, "1");
    // 10 grid steps * sqrt(2) = 14.1, so 14, and the tables have 16 entries a side.
    EXPECT_EQ(parameters.TableCount, 14);
    ASSERT_TRUE(gas::BuildTables(state, parameters, NeverStop));
    EXPECT_EQ(state.EnergyTable.size(), 16u);
    EXPECT_EQ(state.DistanceTable.extent, 16);
    EXPECT_EQ(state.DistanceTable(14, 14), 20);
    EXPECT_EQ(state.DistanceTable(15, 3), 0);
}

TEST(LookupTables, RebuildReplacesThePreviousRunsTables) {
    gas::GasState state;
    ASSERT_TRUE(gas::BuildTables(state, ParametersFor(state, "40"), NeverStop));
    // The second box is smaller, so tables that only ever grew would still show 568. Here 100 *
    // sqrt(2) = 141.4 gives a count of 141 and a size of 143.
    ASSERT_TRUE(gas::BuildTables(state, ParametersFor(state, "10", 7), NeverStop));
    EXPECT_EQ(state.DistanceTable.extent, 143);
    EXPECT_EQ(state.EnergyTable.size(), 143u);
    EXPECT_EQ(state.DistanceTable(141, 141), 199);
}

}  // namespace
