// The cluster updates (Wolff, Swendsen-Wang) and the moments of m: their
// bookkeeping, what they refuse, their error bars against every state of
// the 2 x 2, 3 x 3 and 4 x 4 lattices summed over many seeds, and the
// balance of their transitions between the states of a small lattice.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "ising/Experiment.h"
#include "tests/isingexperiment/Coverage.h"
#include "tests/isingexperiment/FiniteLattice.h"

namespace {

using ising::Algorithm;
using ising::ExperimentRun;
using ising::ExperimentSettings;

constexpr double kTc = 2.269185314213022;

ExperimentSettings Settings(Algorithm algorithm, int edge, double temperature, std::int64_t sweeps,
                            std::uint64_t seed) {
    ExperimentSettings settings;
    settings.Update = algorithm;
    settings.Edge = edge;
    settings.Temperature = temperature;
    settings.Start = ising::StartPattern::Random;
    settings.Generator = ising::GeneratorKind::Independent;
    settings.Seed = seed;
    settings.Steps = sweeps * edge * edge;
    settings.EquilibrationSweeps = sweeps / 5;
    return settings;
}

// The energy and the count of up spins of a run's sites, counted afresh.
struct Counted {
    std::int64_t energy = 0, up = 0;
};
Counted Count(const ExperimentRun& run) {
    Counted counted;
    const int edge = run.Edge();
    for (int y = 1; y <= edge; ++y)
        for (int x = 1; x <= edge; ++x) {
            const int s = run.Spin(x, y);
            counted.up += s > 0;
            counted.energy -= s * (run.Spin(x % edge + 1, y) + run.Spin(x, y % edge + 1));
        }
    return counted;
}

// After every sweep the energy and magnetisation a cluster run carries are
// those of its spins, on the edge of 2 (each bond twice), odd and even edges,
// in the ordered phase (one cluster nearly all), at Tc and far above; and a
// seed repeats its run exactly.
TEST(ClusterUpdates, EnergyAndMagnetisationFollowTheSpins) {
    for (Algorithm algorithm : {Algorithm::Wolff, Algorithm::SwendsenWang})
        for (int edge : {2, 3, 5, 8})
            for (double temperature : {1.0, kTc, 4.0}) {
                SCOPED_TRACE(std::string(ising::AlgorithmName(algorithm)) + " L " +
                             std::to_string(edge) + " T " + std::to_string(temperature));
                const ExperimentSettings settings =
                    Settings(algorithm, edge, temperature, 60, 17 + edge);
                ExperimentRun run(settings);
                for (int sweep = 1; sweep <= 60; ++sweep) {
                    EXPECT_EQ(run.AdvanceSweeps(1), edge * edge);
                    const Counted counted = Count(run);
                    ASSERT_EQ(run.Energy(), counted.energy) << "sweep " << sweep;
                    ASSERT_EQ(run.UpCount(), counted.up) << "sweep " << sweep;
                }
                EXPECT_TRUE(run.Finished());
                EXPECT_EQ(run.Trace().size(), 60u);
                EXPECT_EQ(run.Trace().back().Step, 60 * edge * edge);
                EXPECT_GT(run.Clusters(), 0);
                const ising::ExperimentResult again = ising::RunExperiment(settings, true);
                EXPECT_EQ(again.Trace, run.Trace());
            }
}

// Neither cluster rule samples the model in a field, and both draw from the
// independent generator in whole sweeps: anything else is refused with the
// reason, before a run is made or while it runs.
TEST(ClusterUpdates, RefuseWhatTheyCannotSample) {
    const struct {
        const char* name;
        void (*change)(ExperimentSettings&);
        const char* words;
    } refusals[] = {
        {"field", [](ExperimentSettings& s) { s.Field = 0.1; }, "zero field only"},
        {"program generator",
         [](ExperimentSettings& s) { s.Generator = ising::GeneratorKind::Program; },
         "independent generator"},
        {"part of a sweep", [](ExperimentSettings& s) { s.Steps += 3; }, "whole sweeps only"},
    };
    for (Algorithm algorithm : {Algorithm::Wolff, Algorithm::SwendsenWang})
        for (const auto& refusal : refusals) {
            SCOPED_TRACE(refusal.name);
            ExperimentSettings settings = Settings(algorithm, 6, 2.0, 100, 1);
            ASSERT_EQ(ising::CheckSettings(settings), "");
            refusal.change(settings);
            const std::string problem = ising::CheckSettings(settings);
            EXPECT_NE(problem.find(refusal.words), std::string::npos) << problem;
            EXPECT_NE(problem.find(ising::AlgorithmName(algorithm)), std::string::npos) << problem;
            EXPECT_THROW(ExperimentRun{settings}, std::invalid_argument);
            // Metropolis takes all of these.
            settings.Update = Algorithm::Metropolis;
            EXPECT_EQ(ising::CheckSettings(settings), "");
        }
    ExperimentRun run(Settings(Algorithm::Wolff, 6, 2.0, 100, 1));
    EXPECT_FALSE(run.SetField(0.2));
    EXPECT_FALSE(run.RampField({{0.0, 0.5, 10}}));
    EXPECT_TRUE(run.SetField(0.0));
    run.RunToEnd();
    for (const ising::SweepRecord& record : run.Trace()) EXPECT_EQ(record.Field, 0.0);

    for (Algorithm algorithm : {Algorithm::Metropolis, Algorithm::Wolff, Algorithm::SwendsenWang})
        EXPECT_EQ(ising::AlgorithmNamed(ising::AlgorithmName(algorithm)), algorithm);
    EXPECT_FALSE(ising::AlgorithmNamed("Wolff").has_value());
    EXPECT_FALSE(ising::AlgorithmNamed("").has_value());
}

// A Wolff sweep is a fixed number of flips, a fraction on average, that
// turns over about L x L spins: in the ordered phase about one flip, far
// above Tc dozens of small clusters. The count follows a change of
// temperature in the run.
TEST(ClusterUpdates, AWolffSweepTurnsOverAboutEverySpin) {
    for (double temperature : {1.5, kTc, 3.5}) {
        SCOPED_TRACE(temperature);
        const ising::ExperimentResult r =
            ising::RunExperiment(Settings(Algorithm::Wolff, 16, temperature, 400, 5), false);
        const double perSite =
            static_cast<double>(r.Accepted) / static_cast<double>(r.Settings.Steps);
        std::printf("T %.4f: %.3f flips a sweep, %.3f of the spins turned a sweep\n", temperature,
                    r.FlipsPerSweep, perSite);
        // The pilot's count is good to about a fifth near Tc.
        EXPECT_GT(perSite, 0.7);
        EXPECT_LT(perSite, 1.4);
        EXPECT_NEAR(static_cast<double>(r.Clusters), 400 * r.FlipsPerSweep, 1.0);
    }
    ExperimentRun run(Settings(Algorithm::Wolff, 16, 1.5, 400, 5));
    run.AdvanceSweeps(10);
    const double cold = run.FlipsPerSweep();
    ASSERT_TRUE(run.SetTemperature(3.5));
    run.AdvanceSweeps(10);
    EXPECT_LT(cold, 1.2);
    EXPECT_GT(run.FlipsPerSweep(), 20 * cold);
    for (double perSweep : {1.0, 1.86, 46.3}) {
        std::int64_t flips = 0;
        for (std::int64_t sweep = 0; sweep < 1000; ++sweep) {
            const std::int64_t these = ising::WolffFlipsInSweep(perSweep, sweep);
            EXPECT_GE(these, static_cast<std::int64_t>(perSweep));
            EXPECT_LE(these, static_cast<std::int64_t>(perSweep) + 1);
            flips += these;
        }
        EXPECT_EQ(flips, static_cast<std::int64_t>(std::floor(1000 * perSweep)));
    }
}

// The clusters have the size the model gives them: in equilibrium the mean
// size of the cluster of a random site is N <m^2> (Wolff's improved
// estimator), at any temperature. Over one chain of flips on the 8 x 8
// lattice, the difference of the two, in 50 batches, is zero within four of
// its batch errors: a cluster grown otherwise than over the model's bonds
// has no reason to meet it.
TEST(ClusterUpdates, WolffClustersAreAsLargeAsTheMagnetisationSays) {
    constexpr int kEdge = 8, kStride = kEdge + 2, kBatches = 50, kPerBatch = 1000;
    constexpr double kSites = kEdge * kEdge;
    for (double temperature : {1.5, kTc, 3.5}) {
        SCOPED_TRACE(temperature);
        ising::ClusterMoves moves(kEdge);
        moves.SetTemperature(temperature);
        std::vector<std::int8_t> spins(kStride * kStride, 1);
        montecarlo::Xoshiro256StarStar random(3);
        std::int64_t magnetisation = kEdge * kEdge;
        const auto flip = [&] {
            const ising::ClusterOutcome outcome = moves.Wolff(spins.data(), random);
            magnetisation += 2 * outcome.UpChange;
            return static_cast<double>(outcome.SpinsTurned) / kSites;
        };
        for (int i = 0; i < 1000; ++i) flip();
        std::vector<double> batches;
        for (int b = 0; b < kBatches; ++b) {
            double difference = 0.0;
            for (int i = 0; i < kPerBatch; ++i) {
                const double m = static_cast<double>(magnetisation) / kSites;
                difference += flip() - m * m;
            }
            batches.push_back(difference / kPerBatch);
        }
        const montecarlo::MeanAndDeviation d = montecarlo::Describe(batches);
        const double error = d.StandardDeviation / std::sqrt(double{kBatches});
        std::printf("T %.4f: <|C|>/N - <m^2> = %.5f +- %.5f\n", temperature, d.Mean, error);
        EXPECT_LT(std::abs(d.Mean), 4.0 * error);
    }
}

// Every value's one-sigma bar holds the value summed over all states 55 to
// 80 % of the time over many seeds, and the runs' pooled mean lies within
// three of its standard errors of it: the moments, the cumulant and the
// susceptibility of m for every algorithm, E/N and C for the cluster ones.
struct CoverageCase {
    Algorithm algorithm;
    int edge;
    double temperature;
    std::int64_t sweeps;
    int runs;
};

class ClusterCoverage : public ::testing::TestWithParam<CoverageCase> {};

TEST_P(ClusterCoverage, ErrorBarsHoldTheEnumeratedValues) {
    const CoverageCase& c = GetParam();
    const std::string name = std::string(ising::AlgorithmName(c.algorithm)) + " L " +
                             std::to_string(c.edge) + " T " + std::to_string(c.temperature);
    const ExperimentSettings base = Settings(c.algorithm, c.edge, c.temperature, c.sweeps,
                                             90000 + 1000 * static_cast<std::uint64_t>(c.edge) +
                                                 static_cast<std::uint64_t>(c.algorithm));
    const std::vector<ising::ExperimentResult> results =
        ising::RunExperiments(ising::SweepSettings(base, {c.temperature}, c.runs), false);
    const exact::Enumeration exact = exact::Enumerate(c.edge, c.temperature);
    const struct {
        const char* name;
        montecarlo::MeanAndError ising::Observables::*member;
        double exact;
    } observables[] = {
        {"<m^2>", &ising::Observables::MSquared, exact.mSquared},
        {"<m^4>", &ising::Observables::MFourth, exact.mFourth},
        {"U4", &ising::Observables::BinderCumulant, exact.binderCumulant},
        {"chi(m)", &ising::Observables::SusceptibilityOfM, exact.susceptibilityOfM},
        {"<|m|>", &ising::Observables::AbsMagnetisation, exact.absMagnetisation},
        {"<E>/N", &ising::Observables::EnergyPerSpin, exact.energyPerSpin},
        {"C", &ising::Observables::HeatCapacity, exact.heatCapacity},
    };
    for (const auto& o : observables) {
        SCOPED_TRACE(o.name);
        const exact::Coverage v = exact::CoverageOf(results, o.member, o.exact);
        std::printf(
            "%-26s %-6s exact %.5f pooled %.5f (%+.2f), %3d of %3d with a bar, "
            "coverage %.3f\n",
            name.c_str(), o.name, o.exact, v.pooled.Mean, (v.pooled.Mean - o.exact) / v.pooledError,
            v.known, c.runs, v.rate);
        EXPECT_GE(v.known, 0.9 * c.runs);
        EXPECT_GE(v.rate, 0.55);
        EXPECT_LE(v.rate, 0.80);
        EXPECT_NEAR(v.pooled.Mean, o.exact, 3.0 * v.pooledError);
    }
}

// Below, at and above Tc on edges of 2 (each bond twice), 3 and 4.
INSTANTIATE_TEST_SUITE_P(SmallLattices, ClusterCoverage,
                         ::testing::Values(CoverageCase{Algorithm::Wolff, 2, kTc, 800, 160},
                                           CoverageCase{Algorithm::Wolff, 3, 1.8, 800, 160},
                                           CoverageCase{Algorithm::Wolff, 4, kTc, 800, 160},
                                           CoverageCase{Algorithm::Wolff, 4, 3.5, 800, 160},
                                           CoverageCase{Algorithm::SwendsenWang, 2, 3.5, 800, 160},
                                           CoverageCase{Algorithm::SwendsenWang, 3, kTc, 800, 160},
                                           CoverageCase{Algorithm::SwendsenWang, 4, 1.8, 800, 160},
                                           CoverageCase{Algorithm::SwendsenWang, 4, kTc, 800, 160},
                                           CoverageCase{Algorithm::Metropolis, 4, kTc, 3000, 120}));

// Detailed balance with the Boltzmann weights: a state drawn from them and
// moved by one update passes from a to b as often as from b to a. Drawn
// afresh for every update, the pairs' counts are independent, so over the
// pairs seen at least 20 times, (n_ab - n_ba)^2 / (n_ab + n_ba) adds up to
// about the number of pairs, with a standard deviation of sqrt(2 pairs):
// the sum stays within five of those. One Wolff flip and one Swendsen-Wang
// update on the 3 x 3 lattice (512 states), in the ordered phase and above.
TEST(ClusterUpdates, OneUpdateBalancesTheBoltzmannWeights) {
    constexpr int kEdge = 3, kStates = 1 << (kEdge * kEdge), kStride = kEdge + 2;
    constexpr int kTrials = 200'000;
    for (bool wolff : {true, false})
        for (double temperature : {1.8, 3.0}) {
            const std::string name = std::string(wolff ? "wolff" : "swendsen-wang") + " T " +
                                     std::to_string(temperature);
            SCOPED_TRACE(name);
            // The cells of state `code`'s sites, bit i the site (i % 3, i / 3).
            const auto cell = [](int site) {
                return (site / kEdge + 1) * kStride + site % kEdge + 1;
            };
            std::vector<double> cumulative(kStates);
            double z = 0.0;
            for (int code = 0; code < kStates; ++code) {
                const auto spin = [code](int x, int y) {
                    return (code >> ((y % kEdge) * kEdge + x % kEdge)) & 1 ? 1 : -1;
                };
                int bonds = 0;
                for (int y = 0; y < kEdge; ++y)
                    for (int x = 0; x < kEdge; ++x)
                        bonds += spin(x, y) * (spin(x + 1, y) + spin(x, y + 1));
                z += std::exp((bonds - 18) / temperature);
                cumulative[static_cast<std::size_t>(code)] = z;
            }
            ising::ClusterMoves moves(kEdge);
            moves.SetTemperature(temperature);
            montecarlo::Xoshiro256StarStar draws(11), random(12);
            std::vector<std::int8_t> spins(kStride * kStride);
            std::vector<std::int64_t> counts(kStates * kStates, 0);
            for (int trial = 0; trial < kTrials; ++trial) {
                const double u = draws.NextDouble() * z;
                const int from =
                    static_cast<int>(std::upper_bound(cumulative.begin(), cumulative.end() - 1, u) -
                                     cumulative.begin());
                for (int site = 0; site < kEdge * kEdge; ++site)
                    spins[static_cast<std::size_t>(cell(site))] = (from >> site) & 1 ? 1 : -1;
                moves.RefreshBorder(spins.data());
                if (wolff)
                    moves.Wolff(spins.data(), random);
                else
                    moves.SwendsenWang(spins.data(), random);
                int to = 0;
                for (int site = 0; site < kEdge * kEdge; ++site)
                    to |= (spins[static_cast<std::size_t>(cell(site))] > 0) << site;
                ++counts[static_cast<std::size_t>(from * kStates + to)];
            }
            double sum = 0.0;
            int pairs = 0;
            for (int a = 0; a < kStates; ++a)
                for (int b = a + 1; b < kStates; ++b) {
                    const auto ab =
                        static_cast<double>(counts[static_cast<std::size_t>(a * kStates + b)]);
                    const auto ba =
                        static_cast<double>(counts[static_cast<std::size_t>(b * kStates + a)]);
                    if (ab + ba < 20) continue;
                    sum += (ab - ba) * (ab - ba) / (ab + ba);
                    ++pairs;
                }
            std::printf("%s: %d pairs, sum %.1f (%+.2f standard deviations)\n", name.c_str(), pairs,
                        sum, (sum - pairs) / std::sqrt(2.0 * pairs));
            EXPECT_GT(pairs, 100);
            EXPECT_LT(std::abs(sum - pairs), 5.0 * std::sqrt(2.0 * pairs));
        }
}

}  // namespace
