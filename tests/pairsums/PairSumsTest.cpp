// The pair sums on every path this machine runs, each forced in turn: computed
// distances against the distance table's cells, and every step's two sums, the
// final energy and the result line against plain table look-ups, bit for bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "gas/Experiment.h"
#include "gas/GasSpecies.h"
#include "gas/GasState.h"
#include "gas/PairSums.h"
#include "gas/RunParameters.h"
#include "gas/Simulation.h"
#include "tests/support/PreparedGas.h"

namespace gas {
// Failure messages name the path.
void PrintTo(PairSumPath path, std::ostream* out) {
    *out << PairSumPathName(path);
}
}  // namespace gas

namespace {

bool NeverStop() {
    return true;
}

using PreparedRun = testing_support::PreparedGas;

void Prepare(PreparedRun& run, const char* box, const char* temperature, int species) {
    testing_support::PrepareGas(run, "1", box, temperature, species);
}

std::int32_t Folded(std::int32_t a, std::int32_t b, std::int32_t boxLength, bool minimumImage) {
    const std::int32_t d = std::abs(a - b);
    return minimumImage ? std::min(d, boxLength - d) : d;
}

// A pair energy the plain way: two checked look-ups.
double PairEnergy(const gas::GasState& s, std::int32_t x1, std::int32_t y1, std::int32_t x2,
                  std::int32_t y2, bool minimumImage = false) {
    const std::int32_t dx = Folded(x1, x2, s.BoxLength, minimumImage);
    const std::int32_t dy = Folded(y1, y2, s.BoxLength, minimumImage);
    EXPECT_LT(dx, s.DistanceTable.extent);
    EXPECT_LT(dy, s.DistanceTable.extent);
    return s.EnergyTable.at(static_cast<std::size_t>(s.DistanceTable(dx, dy)));
}

struct Sums {
    double old = 0;
    double trial = 0;
};

Sums PlainSums(const gas::GasState& s, std::int32_t m, std::int32_t ox, std::int32_t oy,
               std::int32_t nx, std::int32_t ny, bool minimumImage = false) {
    Sums sums;
    for (std::int32_t l = 1; l <= s.ParticleCount; ++l) {
        if (l == m) continue;
        sums.old += PairEnergy(s, ox, oy, s.PosX.at(l), s.PosY.at(l), minimumImage);
        sums.trial += PairEnergy(s, nx, ny, s.PosX.at(l), s.PosY.at(l), minimumImage);
    }
    return sums;
}

double PlainTotal(const gas::GasState& s, bool minimumImage = false) {
    double total = 0;
    for (std::int32_t k = 1; k < s.ParticleCount; ++k)
        for (std::int32_t l = k + 1; l <= s.ParticleCount; ++l)
            total +=
                PairEnergy(s, s.PosX.at(k), s.PosY.at(k), s.PosX.at(l), s.PosY.at(l), minimumImage);
    return total;
}

// One Monte Carlo step written straight from the rules; returns its two sums.
Sums PlainStep(gas::GasState& s, const gas::RunParameters& p, std::int32_t& m, std::int32_t& nx,
               std::int32_t& ny) {
    const std::int32_t L = s.BoxLength;
    m = static_cast<std::int32_t>(std::floor(double(gas::NextUniform(s)) * s.ParticleCount)) + 1;
    const std::int32_t ox = s.PosX.at(m), oy = s.PosY.at(m);
    auto trial = [&](float u, std::int32_t old) {
        std::int32_t c = static_cast<std::int32_t>(
            std::nearbyint(double(u) * p.MaxStep - p.MaxStep * 0.5 + old));
        return c > L ? c - L : c < 1 ? c + L : c;
    };
    nx = trial(gas::NextUniform(s), ox);
    ny = trial(gas::NextUniform(s), oy);
    const Sums sums = PlainSums(s, m, ox, oy, nx, ny);
    const double de = sums.trial - sums.old;
    const double probability = de > 0 ? std::exp(-de * s.InvTemperature) : 2;
    if (static_cast<float>(probability) >= gas::NextUniform(s)) {
        s.PosX.at(m) = nx;
        s.PosY.at(m) = ny;
    }
    return sums;
}

std::string PathName(const testing::TestParamInfo<gas::PairSumPath>& info) {
    return std::string(gas::PairSumPathName(info.param));
}

// Each test runs once per path, with that path forced for the whole program.
class EveryPath : public testing::TestWithParam<gas::PairSumPath> {
  protected:
    void SetUp() override {
        ASSERT_TRUE(gas::UsePairSumPath(GetParam()));
        ASSERT_EQ(gas::ActivePairSumKernels().path, GetParam());
    }
    void TearDown() override { gas::UseWidestPairSumPath(); }
};

INSTANTIATE_TEST_SUITE_P(Paths, EveryPath, testing::ValuesIn(gas::AvailablePairSumPaths()),
                         PathName);

// The plain path reads the distance table itself; the others compute distances.
std::vector<gas::PairSumPath> VectorPaths() {
    std::vector<gas::PairSumPath> paths = gas::AvailablePairSumPaths();
    std::erase(paths, gas::PairSumPath::Plain);
    return paths;
}

using EveryVectorPath = EveryPath;
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(EveryVectorPath);  // a processor without one
INSTANTIATE_TEST_SUITE_P(Paths, EveryVectorPath, testing::ValuesIn(VectorPaths()), PathName);

// A vector path's distances from (px, py) to particles at x = 0, y = 0..count-1:
// the column dx = px of the table.
std::vector<std::int32_t> DistanceColumn(gas::DistanceFunction distances, std::int32_t count,
                                         std::int32_t px, std::int32_t boxLength) {
    const std::vector<std::int32_t> x(static_cast<std::size_t>(count), 0);
    std::vector<std::int32_t> y(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) y[static_cast<std::size_t>(i)] = i;
    std::vector<std::int32_t> out(static_cast<std::size_t>(count), -1);
    distances(x.data(), y.data(), count, px, 0, boxLength, out.data());
    return out;
}

TEST_P(EveryVectorPath, ComputedDistancesAreTheTablesCellsOverWholeTables) {
    const gas::DistanceFunction distances = gas::ActivePairSumKernels().distances[0];
    ASSERT_NE(distances, nullptr);
    for (const char* box : {"1", "40", "120", "200"}) {
        PreparedRun run;
        Prepare(run, box, "100", 0);
        const gas::GasState& s = run.state;
        const std::int32_t cnt = run.parameters.TableCount;
        for (std::int32_t j = 0; j <= cnt; ++j) {
            const std::vector<std::int32_t> column =
                DistanceColumn(distances, cnt + 1, j, s.BoxLength);
            for (std::int32_t k = 0; k <= cnt; ++k)
                ASSERT_EQ(column[static_cast<std::size_t>(k)], s.DistanceTable(j, k))
                    << box << " A, cell (" << j << ", " << k << ")";
        }
    }
}

// The largest box a run takes would need 2 GB of table: its extreme rows (and a
// spread of others) are checked against the table's rule itself.
TEST_P(EveryVectorPath, ComputedDistancesFollowTheTablesRuleInTheLargestBox) {
    const gas::DistanceFunction distances = gas::ActivePairSumKernels().distances[0];
    ASSERT_NE(distances, nullptr);
    const std::int32_t boxLength = gas::LargestAcceptedBox() * 10;
    const std::int32_t cnt = static_cast<std::int32_t>(std::nearbyint(boxLength * 1.414213562));
    ASSERT_EQ(cnt, 23165);
    std::vector<std::int32_t> rows = {0, 1, 2, 3, cnt / 2, cnt - 2, cnt - 1, cnt};
    for (std::int32_t j = 5; j < cnt; j += 211) rows.push_back(j);
    for (std::int32_t j : rows) {
        const std::vector<std::int32_t> column = DistanceColumn(distances, cnt + 1, j, boxLength);
        for (std::int32_t k = 0; k <= cnt; ++k) {
            const std::int64_t sum = std::int64_t{j} * j + std::int64_t{k} * k;
            ASSERT_EQ(
                column[static_cast<std::size_t>(k)],
                static_cast<std::int32_t>(std::nearbyint(std::sqrt(static_cast<double>(sum)))))
                << "cell (" << j << ", " << k << ")";
        }
    }
}

TEST_P(EveryVectorPath, MinimumImageDistancesAreTheTablesCellsOfTheShorterWayRound) {
    const gas::DistanceFunction distances = gas::ActivePairSumKernels().distances[1];
    ASSERT_NE(distances, nullptr);
    for (const char* box : {"1", "3", "40", "120"}) {
        PreparedRun run;
        Prepare(run, box, "100", 0);
        const gas::GasState& s = run.state;
        const std::int32_t L = s.BoxLength;
        // Every place in 0..L x 0..L seen from the corner gives every pair of folded
        // differences; the other viewpoints give differences of either sign.
        std::vector<std::int32_t> x, y;
        for (std::int32_t i = 0; i <= L; ++i)
            for (std::int32_t k = 0; k <= L; ++k) {
                x.push_back(i);
                y.push_back(k);
            }
        std::vector<std::int32_t> out(x.size(), -1);
        const std::pair<std::int32_t, std::int32_t> viewpoints[] = {
            {0, 0}, {L, L}, {L / 2, L / 2 + 1}, {1, L - 1}, {L, 0}};
        for (const auto& [px, py] : viewpoints) {
            distances(x.data(), y.data(), static_cast<std::int32_t>(x.size()), px, py, L,
                      out.data());
            for (std::size_t i = 0; i < x.size(); ++i)
                ASSERT_EQ(out[i],
                          s.DistanceTable(Folded(px, x[i], L, true), Folded(py, y[i], L, true)))
                    << box << " A, (" << px << ", " << py << ") to (" << x[i] << ", " << y[i]
                    << ")";
        }
    }
}

// Every step's two sums and the final energy of runs of all eight species, in
// boxes whose particle counts leave partial vector blocks and where moves wrap.
TEST_P(EveryPath, EveryStepsSumsAndTheFinalEnergyAreThePlainLoopsForEverySpecies) {
    struct Case {
        const char* box;
        const char* temperature;
        std::int32_t steps;
    };
    const Case cases[] = {{"40", "100", 1500}, {"10", "30", 1500}, {"90", "300", 300}};
    for (int species = 0; species < static_cast<int>(gas::SpeciesTable.size()); ++species)
        for (const Case& c : cases) {
            PreparedRun run, plain;
            Prepare(run, c.box, c.temperature, species);
            Prepare(plain, c.box, c.temperature, species);
            const std::string where =
                std::string(c.box) + " A, " + std::string(gas::SpeciesTable[species].ListText);
            std::int32_t rejected = 0;
            for (std::int32_t k = 0; k < c.steps; ++k) {
                std::int32_t m = 0, nx = 0, ny = 0;
                gas::GasState& s = plain.state;
                const std::vector<std::int32_t> beforeX = s.PosX, beforeY = s.PosY;
                const Sums expected = PlainStep(s, plain.parameters, m, nx, ny);
                double eo = -1, en = -1;
                gas::StepEnergies(run.state, m, beforeX[m], beforeY[m], nx, ny, eo, en);
                ASSERT_EQ(eo, expected.old) << where << ", step " << k;
                ASSERT_EQ(en, expected.trial) << where << ", step " << k;
                rejected += gas::RunSteps(run.state, run.parameters, 1);
                ASSERT_EQ(run.state.PosX[m], s.PosX[m]) << where << ", step " << k;
                ASSERT_EQ(run.state.PosY[m], s.PosY[m]) << where << ", step " << k;
            }
            EXPECT_GT(rejected, 0) << where;
            EXPECT_LT(rejected, c.steps) << where;
            EXPECT_EQ(run.state.RandState, plain.state.RandState) << where;
            bool completed = false;
            EXPECT_EQ(gas::TotalPairEnergy(run.state, NeverStop, completed),
                      PlainTotal(plain.state))
                << where;
            EXPECT_TRUE(completed);
        }
}

// The minimum image's sums, for every particle moved to places across the box
// and to its edges, in boxes of one and several vector blocks.
TEST_P(EveryPath, MinimumImageSumsAreThePlainLookUpsOfTheShorterWayRound) {
    for (const char* box : {"3", "40", "80"}) {
        PreparedRun run;
        Prepare(run, box, "100", 0);
        gas::GasState& s = run.state;
        gas::RunSteps(s, run.parameters, 3000);  // away from the lattice
        const gas::PairTables tables = gas::PairTablesOf(s);
        const std::int32_t L = s.BoxLength;
        const std::pair<std::int32_t, std::int32_t> trials[] = {{1, 1}, {L, L}, {L / 2, 7}, {L, 1}};
        for (std::int32_t m = 1; m <= s.ParticleCount; ++m)
            for (const auto& [nx, ny] : trials) {
                const std::int32_t ox = s.PosX[m], oy = s.PosY[m];
                const Sums expected = PlainSums(s, m, ox, oy, nx, ny, true);
                double eo = -1, en = -1;
                gas::SumStepEnergies<true>(tables, s.PosX.data(), s.PosY.data(), s.ParticleCount, m,
                                           ox, oy, nx, ny, eo, en);
                ASSERT_EQ(eo, expected.old) << box << " A, m " << m;
                ASSERT_EQ(en, expected.trial) << box << " A, m " << m << " to " << nx << "," << ny;
            }
        double total = 0;
        for (std::int32_t k = 1; k < s.ParticleCount; ++k)
            total = gas::AddRowEnergies<true>(tables, s.PosX.data(), s.PosY.data(), k + 1,
                                              s.ParticleCount + 1, s.PosX[k], s.PosY[k], total);
        EXPECT_EQ(total, PlainTotal(s, true)) << box << " A";
        if (s.ParticleCount > 2) {
            EXPECT_NE(total, PlainTotal(s, false)) << box << " A";
        }
    }
}

// What the window and tamrix-gas show: the same line, energy and count on every
// path as on the plain one, for every species.
TEST_P(EveryPath, WholeRunsGiveThePlainPathsResultLine) {
    for (int species = 0; species < static_cast<int>(gas::SpeciesTable.size()); ++species) {
        const gas::RunInputs inputs{"4000", "40", "100", species};
        gas::GasState plainState, state;
        gas::InitializeGasState(plainState);
        gas::InitializeGasState(state);
        gas::SilentRunView view;
        ASSERT_TRUE(gas::UsePairSumPath(gas::PairSumPath::Plain));
        const gas::RunResult plain = gas::RunGas(plainState, inputs, view);
        ASSERT_TRUE(gas::UsePairSumPath(GetParam()));
        const gas::RunResult result = gas::RunGas(state, inputs, view);
        ASSERT_EQ(plain.End, gas::RunEnd::Finished);
        EXPECT_EQ(result.ResultText, plain.ResultText) << species;
        EXPECT_EQ(result.TotalEnergy, plain.TotalEnergy) << species;
        EXPECT_EQ(result.RejectedCount, plain.RejectedCount) << species;
    }
}

// g(r)'s samples count the distances a vector path computes row by row, the
// plain path's table cells pair by pair: the same counts, so the same g(r),
// errors and trace, with plain distances and the minimum image.
TEST_P(EveryPath, PairCorrelationIsThePlainPathsBitForBit) {
    for (const bool minimumImage : {false, true}) {
        for (const int species : {0, 1}) {
            const gas::RunInputs inputs{"6000", "40", "100", species};
            gas::ExperimentOptions options;
            options.Observe = true;
            options.PairCorrelation = true;
            options.PairCorrelationBin = 3;
            options.TraceInterval = 250;
            options.Model.MinimumImage = minimumImage;
            gas::ExperimentResult results[2];
            for (int run = 0; run < 2; ++run) {
                ASSERT_TRUE(gas::UsePairSumPath(run == 0 ? gas::PairSumPath::Plain : GetParam()));
                gas::GasState state;
                gas::InitializeGasState(state);
                gas::SilentRunView view;
                ASSERT_EQ(gas::RunGas(state, inputs, view, options, &results[run]).End,
                          gas::RunEnd::Finished);
            }
            const gas::PairCorrelationResult& plain = results[0].PairCorrelation;
            const gas::PairCorrelationResult& g = results[1].PairCorrelation;
            SCOPED_TRACE(testing::Message()
                         << "species " << species << ", minimum image " << minimumImage);
            ASSERT_GT(plain.Samples, 5);
            ASSERT_FALSE(plain.G.empty());
            EXPECT_EQ(g.Samples, plain.Samples);
            EXPECT_EQ(g.RadiusAngstrom, plain.RadiusAngstrom);
            EXPECT_EQ(g.G, plain.G);
            EXPECT_EQ(g.Error, plain.Error);
            EXPECT_EQ(g.ErrorKnown, plain.ErrorKnown);
            EXPECT_EQ(results[1].MeanEnergy.Mean, results[0].MeanEnergy.Mean);
            // Pairs were counted at all.
            EXPECT_GT(*std::max_element(plain.G.begin(), plain.G.end()), 0.0);
        }
    }
}

// The vector paths keep differences and distances in 16-bit halves: every box a
// run accepts must stay within what they take.
TEST(PairSumPaths, EveryAcceptedBoxFitsTheVectorPaths) {
    const std::int32_t largest = gas::LargestAcceptedBox() * 10;
    EXPECT_LE(largest, gas::kLargestVectorBoxLength);
    // The largest distance between two places in such a box still fits 15 bits.
    EXPECT_LT(std::nearbyint(gas::kLargestVectorBoxLength * std::sqrt(2.0)), 32768.0);
    gas::PairTables beyond;
    beyond.boxLength = gas::kLargestVectorBoxLength + 1;
    EXPECT_EQ(gas::PairSumKernelsFor(beyond).path, gas::PairSumPath::Plain);
}

}  // namespace
