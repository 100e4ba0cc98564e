// The gas experiments against answers that do not come from the code: a step
// written from the rules for every generator and switch, the exact Boltzmann
// distribution of two particles, g(r) of an ideal gas, and the energy trace
// against the full pair sum.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "gas/Experiment.h"
#include "gas/GasState.h"
#include "gas/Observables.h"
#include "gas/RunParameters.h"
#include "gas/Simulation.h"
#include "gas/Sweep.h"
#include "montecarlo/Xoshiro256.h"
#include "tests/support/CsvFields.h"
#include "tests/support/PreparedGas.h"

namespace {

bool NeverStop() {
    return true;
}

using PreparedRun = testing_support::PreparedGas;

// fourEpsilon, when given, replaces the species' well depth before the tables
// are built (0: no interaction at all).
void Prepare(PreparedRun& run, const char* configurations, const char* box, const char* temperature,
             int species, const double* fourEpsilon = nullptr) {
    testing_support::PrepareGas(run, configurations, box, temperature, species,
                                [fourEpsilon](gas::RunParameters& parameters) {
                                    if (fourEpsilon)
                                        parameters.Potential.FourEpsilon = *fourEpsilon;
                                });
}

// The difference of two coordinates as the model sees it.
std::int32_t Difference(std::int32_t a, std::int32_t b, std::int32_t L, bool minimumImage) {
    const std::int32_t d = std::abs(a - b);
    return minimumImage ? std::min(d, L - d) : d;
}

double PairEnergy(const gas::GasState& s, std::int32_t x1, std::int32_t y1, std::int32_t x2,
                  std::int32_t y2, bool minimumImage) {
    const std::int32_t dx = Difference(x1, x2, s.BoxLength, minimumImage);
    const std::int32_t dy = Difference(y1, y2, s.BoxLength, minimumImage);
    return s.EnergyTable.at(static_cast<std::size_t>(s.DistanceTable(dx, dy)));
}

double PlainTotal(const gas::GasState& s, bool minimumImage) {
    double total = 0;
    for (std::int32_t k = 1; k < s.ParticleCount; ++k)
        for (std::int32_t l = k + 1; l <= s.ParticleCount; ++l)
            total +=
                PairEnergy(s, s.PosX.at(k), s.PosY.at(k), s.PosX.at(l), s.PosY.at(l), minimumImage);
    return total;
}

// One step written from the rules: draws u1..u4 from `draw` in order, always
// four; hard core refuses a move onto another particle's point; a move whose
// probability rounds to 0 is never taken.
template <typename Draw>
bool PlainStep(gas::GasState& s, const gas::RunParameters& p, const gas::ModelSwitches& model,
               Draw draw) {
    const std::int32_t n = s.ParticleCount;
    const std::int32_t L = s.BoxLength;
    const float u1 = draw();
    const std::int32_t m = static_cast<std::int32_t>(std::floor(double(u1) * n)) + 1;
    const std::int32_t ox = s.PosX.at(m), oy = s.PosY.at(m);
    auto trial = [&](float u, std::int32_t old) {
        std::int32_t c = static_cast<std::int32_t>(
            std::nearbyint(double(u) * p.MaxStep - p.MaxStep * 0.5 + old));
        if (c > L)
            c -= L;
        else if (c < 1)
            c += L;
        return c;
    };
    const std::int32_t nx = trial(draw(), ox);
    const std::int32_t ny = trial(draw(), oy);
    bool occupied = false;
    double eo = 0, en = 0;
    for (std::int32_t l = 1; l <= n; ++l) {
        if (l == m) continue;
        if (Difference(nx, s.PosX.at(l), L, model.MinimumImage) == 0 &&
            Difference(ny, s.PosY.at(l), L, model.MinimumImage) == 0)
            occupied = true;
        eo += PairEnergy(s, ox, oy, s.PosX.at(l), s.PosY.at(l), model.MinimumImage);
        en += PairEnergy(s, nx, ny, s.PosX.at(l), s.PosY.at(l), model.MinimumImage);
    }
    const double de = en - eo;
    const double probability = de > 0 ? std::exp(-de * s.InvTemperature) : 2;
    const float u4 = draw();
    if (model.HardCore && occupied) return false;
    const float rounded = static_cast<float>(probability);
    if (rounded > 0 && rounded >= u4) {
        s.PosX.at(m) = nx;
        s.PosY.at(m) = ny;
        return true;
    }
    return false;
}

struct LoopCase {
    const char* box;
    const char* temperature;
    int species;
    bool independent;
    bool hardCore;
    bool minimumImage;
};

std::string Describe(const LoopCase& c) {
    return std::string(c.box) + " A at " + c.temperature + " K, species " +
           std::to_string(c.species) + (c.independent ? ", independent" : ", program") +
           (c.hardCore ? ", hard core" : "") + (c.minimumImage ? ", minimum image" : "");
}

// Every instantiation of the loop against the plain step, in uneven pieces and
// with the energy tally on and off; helium at 10 K stacks particles without the
// hard core, so the hard core has moves to refuse.
TEST(ExperimentLoop, EveryGeneratorAndSwitchMatchesThePlainStep) {
    const LoopCase cases[] = {
        {"40", "100", 0, true, false, false}, {"40", "10", 0, true, true, false},
        {"40", "10", 0, false, true, false},  {"40", "100", 0, true, false, true},
        {"40", "100", 0, false, false, true}, {"12", "20", 0, true, true, true},
        {"40", "30", 1, true, false, true},   {"3", "50", 0, true, true, false},
    };
    constexpr std::int32_t kSteps = 6000;
    for (const LoopCase& c : cases) {
        const std::string where = Describe(c);
        for (bool tally : {false, true}) {
            PreparedRun fast, plain;
            Prepare(fast, "1", c.box, c.temperature, c.species);
            Prepare(plain, "1", c.box, c.temperature, c.species);
            const gas::ModelSwitches model{c.hardCore, c.minimumImage};
            montecarlo::Xoshiro256StarStar fastGenerator(77), plainGenerator(77);
            std::int32_t rejected = 0;
            for (std::int32_t k = 0; k < kSteps; ++k) {
                const bool moved = c.independent
                                       ? PlainStep(plain.state, plain.parameters, model,
                                                   [&] { return plainGenerator.NextFloat(); })
                                       : PlainStep(plain.state, plain.parameters, model,
                                                   [&] { return gas::NextUniform(plain.state); });
                if (!moved) ++rejected;
            }
            bool completed = true;
            gas::StepTally steps;
            steps.Sum = c.minimumImage
                            ? gas::TotalPairEnergyMinimumImage(fast.state, NeverStop, completed)
                            : gas::TotalPairEnergy(fast.state, NeverStop, completed);
            const double start = steps.Sum;
            gas::StepTally* tallyPointer = tally ? &steps : nullptr;
            montecarlo::Xoshiro256StarStar* generator = c.independent ? &fastGenerator : nullptr;
            std::int32_t fastRejected =
                gas::RunStepsWith(fast.state, fast.parameters, 13, model, generator, tallyPointer);
            fastRejected += gas::RunStepsWith(fast.state, fast.parameters, kSteps - 13, model,
                                              generator, tallyPointer);
            EXPECT_EQ(fastRejected, rejected) << where;
            EXPECT_GT(rejected, 0) << where;
            EXPECT_LT(rejected, kSteps) << where;
            EXPECT_EQ(fast.state.PosX, plain.state.PosX) << where;
            EXPECT_EQ(fast.state.PosY, plain.state.PosY) << where;
            // Four draws a step whatever happened: the generators stand together.
            EXPECT_EQ(fast.state.RandState, plain.state.RandState) << where;
            EXPECT_EQ(fastGenerator.Next(), plainGenerator.Next()) << where;
            const double total =
                c.minimumImage ? gas::TotalPairEnergyMinimumImage(fast.state, NeverStop, completed)
                               : gas::TotalPairEnergy(fast.state, NeverStop, completed);
            EXPECT_EQ(total, PlainTotal(plain.state, c.minimumImage)) << where;
            if (tally) {
                // The minimum image can start with two lattice columns a few
                // tenths of an angstrom apart across the edge (pair energies
                // near 1e14 K): the changes carry that start's rounding.
                EXPECT_EQ(steps.Accepted, kSteps - rejected) << where;
                EXPECT_NEAR(steps.Energy(), total,
                            1e-9 * std::max(std::abs(total), std::abs(start)))
                    << where;
            }
            if (c.hardCore) {
                EXPECT_EQ(gas::CoincidentPairs(fast.state, c.minimumImage), 0) << where;
            }
        }
    }
}

// xoshiro256** one step back: its state update is invertible, so a test can
// choose the state a draw will come from.
struct WordState {
    std::uint64_t s[4];
};
WordState StepBack(const WordState& next) {
    auto rotr = [](std::uint64_t x, int k) { return (x >> k) | (x << (64 - k)); };
    const std::uint64_t d1 = rotr(next.s[3], 45);
    const std::uint64_t a = next.s[0] ^ d1;
    const std::uint64_t y = next.s[2] ^ (next.s[1] << 17);
    const std::uint64_t c1 = y ^ (y << 17) ^ (y << 34) ^ (y << 51);
    const std::uint64_t b = next.s[1] ^ c1;
    return {{a, b, c1 ^ a, d1 ^ b}};
}

// u4 = 0 exactly, on a move that would put two particles 0.1 angstrom apart
// (some 10^18 K): "p >= u4" alone would take it, since p rounds to 0. The
// move is rejected.
TEST(ExperimentLoop, IndependentZeroDrawNeverTakesAnImpossibleMove) {
    // A state whose word 1 is 0 gives the output 0; three steps before it, u1.
    WordState state{{0x0123456789ABCDEFull, 0, 0xFEDCBA9876543210ull, 0x0F1E2D3C4B5A6978ull}};
    for (int i = 0; i < 3; ++i) state = StepBack(state);
    const montecarlo::Xoshiro256StarStar start(state.s[0], state.s[1], state.s[2], state.s[3]);
    montecarlo::Xoshiro256StarStar peek = start;
    const float u1 = peek.NextFloat(), u2 = peek.NextFloat(), u3 = peek.NextFloat();
    ASSERT_EQ(peek.NextFloat(), 0.0f);

    PreparedRun run;
    Prepare(run, "1", "5", "100", 0);
    gas::GasState& s = run.state;
    ASSERT_EQ(s.ParticleCount, 2);
    const std::int32_t m = static_cast<std::int32_t>(double(u1) * 2) + 1;
    const std::int32_t other = 3 - m;
    const double step = run.parameters.MaxStep;
    const std::int32_t nx = 25 + static_cast<std::int32_t>(std::nearbyint(u2 * step - step / 2));
    const std::int32_t ny = 25 + static_cast<std::int32_t>(std::nearbyint(u3 * step - step / 2));
    s.PosX[m] = 25;
    s.PosY[m] = 25;
    s.PosX[other] = nx + 1;
    s.PosY[other] = ny;
    double eo = 0, en = 0;
    gas::StepEnergies(s, m, 25, 25, nx, ny, eo, en);
    ASSERT_EQ(static_cast<float>(std::exp(-(en - eo) * s.InvTemperature)), 0.0f);

    montecarlo::Xoshiro256StarStar generator = start;
    EXPECT_EQ(gas::RunStepsWith(s, run.parameters, 1, {}, &generator, nullptr), 1);
    EXPECT_EQ(s.PosX[m], 25);
    EXPECT_EQ(s.PosY[m], 25);
}

// The switches change only where they should: without the hard core helium at
// 10 K stacks pairs on one point, with it no pair ever shares a point; both
// runs consume the program's generator alike.
TEST(ExperimentLoop, HardCoreKeepsParticlesApartAndDrawsAsMany) {
    PreparedRun soft, hard;
    Prepare(soft, "1", "40", "10", 0);
    Prepare(hard, "1", "40", "10", 0);
    const std::int32_t start = soft.state.RandState;
    constexpr std::int32_t kSteps = 100000;
    gas::RunStepsWith(soft.state, soft.parameters, kSteps, {}, nullptr, nullptr);
    gas::RunStepsWith(hard.state, hard.parameters, kSteps, {true, false}, nullptr, nullptr);
    EXPECT_GT(gas::CoincidentPairs(soft.state, false), 0);
    EXPECT_EQ(gas::CoincidentPairs(hard.state, false), 0);
    EXPECT_EQ(hard.state.RandState, soft.state.RandState);
    EXPECT_EQ(hard.state.RandState, gas::ProgramStateAfter(start, 4 * kSteps));
}

// The minimum-image sums against sums of the nearest images written out, for a
// particle moved across every edge; the table reaches half of every box.
TEST(ExperimentLoop, MinimumImageSumsUseTheNearestImage) {
    for (const char* box : {"1", "3", "7", "40", "41", "80"}) {
        PreparedRun run;
        Prepare(run, "1", box, "100", 0);
        const gas::GasState& s = run.state;
        EXPECT_TRUE(gas::TableCoversMinimumImage(s)) << box;
        const std::int32_t L = s.BoxLength;
        for (std::int32_t nx : {1, L / 2, L / 2 + 1, L - 1, L}) {
            for (std::int32_t ny : {1, L / 3, L}) {
                double eo = 0, en = 0;
                gas::StepEnergiesMinimumImage(s, 1, s.PosX[1], s.PosY[1], nx, ny, eo, en);
                double expectedOld = 0, expectedNew = 0;
                for (std::int32_t l = 2; l <= s.ParticleCount; ++l) {
                    // Nearest of the nine images, measured as a plain distance.
                    double best = 1e300;
                    for (int ix = -1; ix <= 1; ++ix)
                        for (int iy = -1; iy <= 1; ++iy)
                            best = std::min(best, std::hypot(nx - (s.PosX[l] + ix * L),
                                                             ny - (s.PosY[l] + iy * L)));
                    expectedNew += s.EnergyTable.at(static_cast<std::size_t>(std::nearbyint(best)));
                    expectedOld += PairEnergy(s, s.PosX[1], s.PosY[1], s.PosX[l], s.PosY[l], true);
                }
                EXPECT_EQ(eo, expectedOld) << box << " " << nx << "," << ny;
                EXPECT_EQ(en, expectedNew) << box << " " << nx << "," << ny;
            }
        }
    }
}

// ---- Two particles against the exact Boltzmann distribution ----

// Chi-square critical value at significance alpha = 0.001 (z = 3.0902) by the
// Wilson-Hilferty approximation, good to a fraction of a percent above ten
// degrees of freedom.
double ChiSquareCritical(int degrees) {
    const double k = degrees;
    const double a = 2.0 / (9.0 * k);
    return k * std::pow(1.0 - a + 3.0902 * std::sqrt(a), 3);
}

struct ChiSquare {
    double value = 0.0;
    int degrees = 0;
    std::int64_t impossible = 0;  // samples in bins the exact answer gives nothing
};

// Helium at 10 K, two particles in a 3-angstrom box (L = 30): samples the grid
// distance of the pair every 200 steps and compares the histogram with the
// exact distribution from every state of the grid: positions 1..L on each
// axis, weight exp(-E/T), E = EnergyTable(DistanceTable(|dx|, |dy|)). With the
// hard core, because without it the stacked states (distance 0, energy 0) are
// an island that steps of at most 0.4 angstrom never reach across the core:
// the walk could not sample them whatever its numbers.
ChiSquare TwoParticleTest(montecarlo::Xoshiro256StarStar* independent) {
    PreparedRun run;
    Prepare(run, "1", "3", "10", 0);
    const gas::GasState& s = run.state;
    EXPECT_EQ(s.ParticleCount, 2);
    const std::int32_t L = s.BoxLength;

    std::map<std::int32_t, double> exact;  // grid distance -> probability
    double total = 0;
    for (std::int32_t dx = 0; dx < L; ++dx)
        for (std::int32_t dy = 0; dy < L; ++dy) {
            if (dx == 0 && dy == 0) continue;  // the hard core
            // Pairs of coordinates 1..L with this absolute difference.
            const double ways = (dx == 0 ? L : 2.0 * (L - dx)) * (dy == 0 ? L : 2.0 * (L - dy));
            const std::int32_t r = s.DistanceTable(dx, dy);
            const double w =
                ways * std::exp(-s.EnergyTable.at(static_cast<std::size_t>(r)) * s.InvTemperature);
            exact[r] += w;
            total += w;
        }
    for (auto& [r, p] : exact) p /= total;

    constexpr std::int32_t kInterval = 200;
    constexpr std::int32_t kSamples = 20000;
    const gas::ModelSwitches hardCore{true, false};
    gas::RunStepsWith(run.state, run.parameters, 20000, hardCore, independent,
                      nullptr);  // forget the start
    std::map<std::int32_t, std::int64_t> seen;
    for (std::int32_t i = 0; i < kSamples; ++i) {
        gas::RunStepsWith(run.state, run.parameters, kInterval, hardCore, independent, nullptr);
        ++seen[s.DistanceTable(std::abs(s.PosX[1] - s.PosX[2]), std::abs(s.PosY[1] - s.PosY[2]))];
    }

    // Consecutive distances pooled until each bin expects at least 20 samples.
    ChiSquare result;
    double expected = 0, observed = 0;
    int bins = 0;
    auto close = [&] {
        result.value += (observed - expected) * (observed - expected) / expected;
        ++bins;
        expected = observed = 0;
    };
    for (std::int32_t r = 0; r <= s.DistanceTable.extent; ++r) {
        const double p = exact.count(r) ? exact[r] : 0.0;
        const std::int64_t count = seen.count(r) ? seen[r] : 0;
        if (p * kSamples < 1e-9) {
            result.impossible += count;
            continue;
        }
        expected += p * kSamples;
        observed += static_cast<double>(count);
        if (expected >= 20) close();
    }
    if (expected > 0) close();
    result.degrees = bins - 1;
    return result;
}

TEST(TwoParticles, IndependentGeneratorSamplesTheExactBoltzmannDistribution) {
    montecarlo::Xoshiro256StarStar generator(20261215);
    const ChiSquare test = TwoParticleTest(&generator);
    ASSERT_GE(test.degrees, 10);
    EXPECT_EQ(test.impossible, 0);
    EXPECT_LT(test.value, ChiSquareCritical(test.degrees)) << test.degrees << " degrees";
    RecordProperty("chi_square", std::to_string(test.value));
}

// The program's own generator repeats after 32,768 steps and ties each step's
// draws together: the same test at the same significance rejects its
// histogram. Recorded here so that the lesson stays true.
TEST(TwoParticles, ProgramGeneratorMissesTheExactBoltzmannDistribution) {
    const ChiSquare test = TwoParticleTest(nullptr);
    ASSERT_GE(test.degrees, 10);
    EXPECT_GT(test.value, ChiSquareCritical(test.degrees)) << test.degrees << " degrees";
    RecordProperty("chi_square", std::to_string(test.value));
}

// ---- Observables of whole runs ----

struct ObservedRun {
    gas::RunResult run;
    gas::ExperimentResult observed;
};

ObservedRun RunWith(const gas::ExperimentOptions& options, const char* configurations,
                    const char* box, const char* temperature, int species) {
    gas::GasState state;
    gas::InitializeGasState(state);
    gas::SilentRunView view;
    ObservedRun result;
    result.run = gas::RunGas(state, {configurations, box, temperature, species}, view, options,
                             &result.observed);
    return result;
}

// The trace is the starting energy plus accepted changes; its last point must
// be the full pair sum at the end, in every model, over long runs.
TEST(Observables, TraceEndsAtTheFullPairSum) {
    struct Case {
        gas::Generator generator;
        gas::ModelSwitches model;
        const char* temperature;
    };
    const Case cases[] = {
        {gas::Generator::Program, {}, "100"},
        {gas::Generator::Independent, {}, "20"},
        {gas::Generator::Independent, {true, false}, "20"},
        {gas::Generator::Independent, {false, true}, "50"},
        {gas::Generator::Program, {true, true}, "100"},
    };
    for (const Case& c : cases) {
        gas::ExperimentOptions options;
        options.Kind = c.generator;
        options.Model = c.model;
        options.Observe = true;
        options.TraceInterval = 1000;
        const ObservedRun r = RunWith(options, "100000", "40", c.temperature, 0);
        ASSERT_EQ(r.run.End, gas::RunEnd::Finished);
        const gas::ExperimentResult& o = r.observed;
        ASSERT_EQ(o.Trace.size(), 101u);
        EXPECT_EQ(o.Trace.back().Step, 100000);
        EXPECT_NEAR(o.Trace.back().Energy, r.run.TotalEnergy, 1e-9 * std::abs(r.run.TotalEnergy));
        EXPECT_LT(o.TraceRelativeDifference, 1e-9);
        // Acceptance per block adds up to the accepted moves.
        double accepted = 0;
        for (std::size_t i = 1; i < o.Trace.size(); ++i) accepted += o.Trace[i].Acceptance * 1000;
        EXPECT_NEAR(accepted, 100000 - r.run.RejectedCount, 1e-6);
        EXPECT_EQ(o.Particles, 98);
        EXPECT_DOUBLE_EQ(o.EnergyPerParticle * 98, r.run.TotalEnergy);
        EXPECT_DOUBLE_EQ(o.EnergyPerParticleEpsilon * 10.22, o.EnergyPerParticle);
        EXPECT_EQ(o.AverageFrom, 50001);
        EXPECT_EQ(o.MeanEnergy.Samples, 50000u);
        EXPECT_GE(o.MeanEnergy.TauInt, 0.5);
        EXPECT_EQ(o.MeanEnergy.StandardError > 0, o.MeanEnergy.ErrorKnown);
    }
}

// The mean over the chosen part is the mean of the traced energies there: a
// trace every step gives the series itself. Chosen from the data, the part
// starts past the steep part of helium's climb from the lattice at 20 K (it
// levels off after some 5,000 steps) and the start is reported; a part from
// step 1001 takes in the climb, and drifts.
TEST(Observables, MeanIsTakenOverTheChosenPart) {
    struct Case {
        const char* configurations;
        std::int32_t averageFrom;
        bool fromData;
    };
    for (const Case& c : {Case{"4000", 1501, false}, Case{"40000", 0, true}}) {
        gas::ExperimentOptions options;
        options.Kind = gas::Generator::Independent;
        options.Observe = true;
        options.TraceInterval = 1;
        options.AverageFrom = c.averageFrom;
        options.AverageFromData = c.fromData;
        const ObservedRun r = RunWith(options, c.configurations, "40", c.fromData ? "20" : "50", 0);
        ASSERT_EQ(r.run.End, gas::RunEnd::Finished);
        const gas::ExperimentResult& o = r.observed;
        EXPECT_EQ(o.AverageFromData, c.fromData);
        if (c.fromData) {
            EXPECT_GT(o.AverageFrom, 4000);
            EXPECT_LT(o.AverageFrom, 20000);
        } else {
            EXPECT_EQ(o.AverageFrom, c.averageFrom);
        }
        double sum = 0;
        int count = 0;
        for (const gas::TracePoint& point : o.Trace)
            if (point.Step >= o.AverageFrom) sum += point.Energy, ++count;
        EXPECT_EQ(o.MeanEnergy.Samples, static_cast<std::size_t>(count));
        EXPECT_NEAR(o.MeanEnergy.Mean, sum / count, 1e-9 * std::abs(sum / count));
    }
    gas::ExperimentOptions options;
    options.Kind = gas::Generator::Independent;
    options.Observe = true;
    options.AverageFrom = 1001;
    EXPECT_TRUE(RunWith(options, "20000", "40", "20", 0).observed.Drifts);
    options.AverageFrom = 10001;
    EXPECT_FALSE(RunWith(options, "20000", "40", "20", 0).observed.Drifts);
}

// Non-interacting particles are an ideal gas: g(r) is 1 within its errors in
// every bin, with the box's edges (no distance across them) or the periodic
// images, because it is normalised by the exact pair-distance distribution.
TEST(Observables, PairCorrelationOfAnIdealGasIsOne) {
    for (bool minimumImage : {false, true}) {
        const double noInteraction = 0.0;
        PreparedRun run;
        Prepare(run, "200000", "40", "100", 0, &noInteraction);
        gas::ExperimentOptions options;
        options.Kind = gas::Generator::Independent;
        options.Model.MinimumImage = minimumImage;
        options.Observe = true;
        options.PairCorrelation = true;
        options.AverageFrom = 20001;
        gas::GasExperiment experiment(run.state, run.parameters, options);
        while (!experiment.Done()) experiment.Advance(10000);
        bool completed = true;
        const gas::ExperimentResult result =
            experiment.Finish(experiment.FullEnergy(NeverStop, completed));
        // Uniform across x too: the ten strips hold the same within a few percent.
        EXPECT_LT(result.StripContrast, 1.15);
        const gas::PairCorrelationResult& g = result.PairCorrelation;
        ASSERT_EQ(g.G.size(), 40u);  // 0.5-angstrom bins to half the box
        EXPECT_EQ(g.Samples, (200000 - 20001) / 98 + 1);
        for (std::size_t b = 0; b < g.G.size(); ++b) {
            EXPECT_TRUE(g.ErrorKnown[b]) << b;
            EXPECT_LT(g.Error[b], 0.1) << b;  // the test can see a fault of 10 %
            EXPECT_NEAR(g.G[b], 1.0, 4 * g.Error[b] + 1e-12)
                << "r = " << g.RadiusAngstrom[b] << (minimumImage ? " minimum image" : "");
        }
    }
}

// Helium's g(r) has nothing inside the core and a peak at the well.
TEST(Observables, PairCorrelationOfHeliumShowsTheCoreAndTheShell) {
    gas::ExperimentOptions options;
    options.Kind = gas::Generator::Independent;
    options.Model.HardCore = true;
    options.Observe = true;
    options.PairCorrelation = true;
    const ObservedRun r = RunWith(options, "100000", "40", "20", 0);
    const gas::PairCorrelationResult& g = r.observed.PairCorrelation;
    ASSERT_FALSE(g.G.empty());
    EXPECT_LT(g.G[2], 0.01);  // 1.0-1.5 angstroms, well inside sigma = 2.58
    double peak = 0;
    std::size_t peakBin = 0;
    for (std::size_t b = 0; b < g.G.size(); ++b)
        if (g.G[b] > peak) peak = g.G[b], peakBin = b;
    EXPECT_GT(peak, 1.5);
    EXPECT_NEAR(g.RadiusAngstrom[peakBin], 2.9, 0.5);  // the minimum at 2^(1/6) sigma
}

// The lesson of the two generators at helium 100 K: the program's gathers the
// gas into a vertical band (one tenth of the box holds several times another)
// and rejects more moves; the independent one gives a uniform fluid.
TEST(Observables, ProgramGeneratorGathersHeliumIntoABand) {
    gas::ExperimentOptions options;
    options.Observe = true;
    const ObservedRun program = RunWith(options, "30000", "40", "100", 0);
    options.Kind = gas::Generator::Independent;
    const ObservedRun independent = RunWith(options, "30000", "40", "100", 0);
    EXPECT_GT(program.observed.StripContrast, 4.0);
    EXPECT_LT(independent.observed.StripContrast, 1.5);
    EXPECT_GT(program.observed.FractionRejected, independent.observed.FractionRejected + 0.08);
}

// ---- Generators, seeds and sweeps ----

TEST(Generators, NamesAndSeedsAreReadStrictly) {
    EXPECT_EQ(gas::GeneratorNamed("program"), gas::Generator::Program);
    EXPECT_EQ(gas::GeneratorNamed("independent"), gas::Generator::Independent);
    for (const char* bad : {"", "Program", "xoshiro", "independent "})
        EXPECT_FALSE(gas::GeneratorNamed(bad)) << bad;
    EXPECT_EQ(gas::ParseSeed("0"), 0u);
    EXPECT_EQ(gas::ParseSeed("18446744073709551615"), 18446744073709551615ull);
    for (const char* bad : {"", "-1", "+5", "12abc", "1e3", " 7", "18446744073709551616"})
        EXPECT_FALSE(gas::ParseSeed(bad)) << bad;
}

TEST(Generators, ProgramStateAfterSkipsWhatRunsDraw) {
    gas::GasState state;
    gas::InitializeGasState(state);
    for (std::uint64_t draws : {0ull, 1ull, 4ull, 131071ull, 400000ull}) {
        gas::GasState drawn;
        gas::InitializeGasState(drawn);
        for (std::uint64_t i = 0; i < draws; ++i) gas::NextUniform(drawn);
        EXPECT_EQ(gas::ProgramStateAfter(state.RandState, draws), drawn.RandState) << draws;
    }
}

TEST(Generators, ResultLineNamesTheGeneratorSeedAndSwitches) {
    gas::ExperimentOptions options;
    EXPECT_EQ(gas::ExperimentResultText("Energy = 1", options), "Energy = 1");
    options.Kind = gas::Generator::Independent;
    options.Seed = 42;
    EXPECT_EQ(gas::ExperimentResultText("Energy = 1", options),
              "Energy = 1  [independent generator, seed 42]");
    options.Model = {true, true};
    EXPECT_EQ(gas::ExperimentResultText("Energy = 1", options),
              "Energy = 1  [independent generator, seed 42, hard core, minimum image]");
}

// The plain options are the program's run: the window's line, the same bits.
TEST(Generators, PlainOptionsGiveTheProgramsRun) {
    gas::GasState a, b;
    gas::InitializeGasState(a);
    gas::InitializeGasState(b);
    gas::SilentRunView view;
    const gas::RunInputs inputs{"3000", "40", "100", 0};
    const gas::RunResult plain = gas::RunGas(a, inputs, view);
    gas::ExperimentResult observed;
    gas::ExperimentOptions observing;
    observing.Observe = true;
    observing.TraceInterval = 100;
    const gas::RunResult traced = gas::RunGas(b, inputs, view, observing, &observed);
    EXPECT_EQ(traced.ResultText, plain.ResultText);
    EXPECT_EQ(a.RandState, b.RandState);
    EXPECT_EQ(a.PosX, b.PosX);
}

// A sweep's runs in parallel equal the same runs one after another, and each
// run of the program's generator equals the matching successive click.
TEST(Sweeps, ParallelRunsEqualSerialRunsAndSuccessiveClicks) {
    gas::SweepPlan plan;
    plan.Settings = {{0, "50", "20"}, {0, "100", "20"}, {1, "100", "20"}};
    plan.ConfigurationsText = "2000";
    plan.Repeats = 2;
    for (gas::Generator generator : {gas::Generator::Program, gas::Generator::Independent}) {
        plan.Options.Kind = generator;
        plan.Options.Seed = 9;
        ASSERT_EQ(gas::CheckSweep(plan), "");
        plan.Threads = 1;
        const std::vector<gas::SweepRun> serial = gas::RunSweep(plan);
        plan.Threads = 4;
        const std::vector<gas::SweepRun> parallel = gas::RunSweep(plan);
        ASSERT_EQ(serial.size(), 6u);
        ASSERT_EQ(parallel.size(), 6u);
        gas::GasState clicks;
        gas::InitializeGasState(clicks);
        for (std::size_t i = 0; i < serial.size(); ++i) {
            EXPECT_EQ(parallel[i].Run.ResultText, serial[i].Run.ResultText) << i;
            EXPECT_EQ(gas::CsvRow(parallel[i].Record), gas::CsvRow(serial[i].Record)) << i;
            gas::ExperimentOptions options = plan.Options;
            options.Seed = 9 + i;
            const gas::SweepSetting& setting = plan.Settings[i / 2];
            gas::GasState fresh;
            gas::InitializeGasState(fresh);
            gas::SilentRunView view;
            gas::GasState& state = generator == gas::Generator::Program ? clicks : fresh;
            const gas::RunResult alone = gas::RunGas(
                state, {"2000", setting.BoxText, setting.TemperatureText, setting.SpeciesIndex},
                view, options, nullptr);
            EXPECT_EQ(serial[i].Run.ResultText, alone.ResultText) << i;
        }
    }
}

TEST(Sweeps, CsvRowHasOneFieldPerColumn) {
    gas::SweepPlan plan;
    plan.Settings = {{2, "150", "20"}};
    plan.ConfigurationsText = "1000";
    plan.Options.Kind = gas::Generator::Independent;
    const std::vector<gas::SweepRun> runs = gas::RunSweep(plan);
    ASSERT_EQ(runs.size(), 1u);
    std::map<std::string, std::string> byName =
        testing_support::CsvFields(gas::CsvHeader(), gas::CsvRow(runs[0].Record));
    ASSERT_FALSE(byName.empty()) << "a row and its header differ in their number of fields";
    EXPECT_EQ(byName["species"], "Xe");
    EXPECT_EQ(byName["temperature_K"], "150");
    EXPECT_EQ(byName["box_A"], "20");
    EXPECT_EQ(byName["configurations"], "1000");
    EXPECT_EQ(byName["generator"], "independent");
    EXPECT_EQ(byName["seed"], std::to_string(montecarlo::kDefaultSeed));
    EXPECT_EQ(std::stod(byName["energy_K"]), runs[0].Record.Result.TotalEnergy);
    EXPECT_EQ(std::stoi(byName["rejected"]), runs[0].Run.RejectedCount);
}

// ---- The number of particles and the pressure ----

TEST(Particles, FewerParticlesTakeTheLatticesFirstSitesAndTooManyAreRefused) {
    gas::ExperimentOptions options;
    options.Kind = gas::Generator::Independent;
    gas::GasState whole;
    gas::InitializeGasState(whole);
    gas::SilentRunView view;
    ASSERT_EQ(gas::RunGas(whole, {"1", "40", "50", 0}, view, options, nullptr).End,
              gas::RunEnd::Finished);
    const std::int32_t sites = whole.ParticleCount;
    ASSERT_EQ(sites, 98);  // helium's lattice in 40 A
    for (const std::int32_t asked : {1, 7, sites}) {
        options.Particles = asked;
        gas::GasState state;
        gas::InitializeGasState(state);
        gas::ExperimentResult observed;
        options.Observe = true;
        ASSERT_EQ(gas::RunGas(state, {"1", "40", "50", 0}, view, options, &observed).End,
                  gas::RunEnd::Finished)
            << asked;
        EXPECT_EQ(observed.Particles, asked);
        ASSERT_EQ(state.PosX.size(), static_cast<std::size_t>(asked) + 1);
        gas::RunParameters parameters;
        parameters.LatticeSpacing = 29;
        gas::GasState lattice;
        lattice.ParticleCount = sites;
        lattice.BoxLength = 400;
        gas::PlaceLattice(lattice, parameters);
        // One step moved at most one of them.
        int moved = 0;
        for (std::int32_t p = 1; p <= asked; ++p)
            moved += state.PosX[p] != lattice.PosX[p] || state.PosY[p] != lattice.PosY[p];
        EXPECT_LE(moved, 1) << asked;
    }
    for (const std::int32_t asked : {sites + 1, -1}) {
        options.Particles = asked;
        gas::GasState state;
        gas::InitializeGasState(state);
        const gas::RunResult refused =
            gas::RunGas(state, {"100", "40", "50", 0}, view, options, nullptr);
        EXPECT_EQ(refused.End, gas::RunEnd::Refused);
        EXPECT_EQ(refused.Refusal,
                  "Particles: enter a whole number from 1 to 98, the sites of this box's start "
                  "lattice.");
    }
}

TEST(Pressure, PlainDistancesGiveWordsAndTheMinimumImageANumberNearTheIdealGas) {
    gas::ExperimentOptions options;
    options.Kind = gas::Generator::Independent;
    options.Observe = true;
    options.Pressure = true;
    options.PressureSweeps = 1;
    options.Particles = 10;
    options.Model.HardCore = true;
    const ObservedRun plain = RunWith(options, "20000", "100", "50", 0);
    ASSERT_EQ(plain.run.End, gas::RunEnd::Finished);
    EXPECT_TRUE(plain.observed.PressureAsked);
    EXPECT_FALSE(plain.observed.Pressure.Defined);
    EXPECT_STREQ(plain.observed.Pressure.Undefined, gas::kNoPressureWithoutMinimumImage);

    options.Model.MinimumImage = true;
    const ObservedRun periodic = RunWith(options, "20000", "100", "50", 0);
    ASSERT_EQ(periodic.run.End, gas::RunEnd::Finished);
    const gas::PressureResult& p = periodic.observed.Pressure;
    ASSERT_TRUE(p.Defined) << p.Undefined;
    // Ten helium atoms in 100 A at 50 K: rho = 0.001 per A^2, P = 0.05 K/A^2
    // and B2 rho about 0.006.
    EXPECT_DOUBLE_EQ(p.Density, 0.001);
    EXPECT_DOUBLE_EQ(p.IdealPressure, 0.05);
    EXPECT_EQ(p.SampleInterval, 10);
    EXPECT_EQ(p.Compressibility.Samples, 1000u);
    EXPECT_NEAR(p.Compressibility.Mean, 1.0, 0.05);
    EXPECT_NEAR(p.Reduced.Mean, p.Pressure.Mean * 2.58 * 2.58 / 10.22, 1e-12);
    EXPECT_NEAR(p.SecondVirial, 6.34, 0.01);
}

}  // namespace
