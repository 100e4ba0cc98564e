// Reweighting a run to nearby temperatures, against Kaufman's exact averages
// of the same lattice over many seeds, and its refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "ising/ExactSolution.h"
#include "ising/Experiment.h"
#include "ising/Reweighting.h"

namespace {

ising::ExperimentSettings At(double temperature, std::int64_t sweeps, std::uint64_t seed) {
    ising::ExperimentSettings settings;
    settings.Edge = 8;
    settings.Temperature = temperature;
    settings.Start = ising::StartPattern::Up;
    settings.Steps = sweeps * 64;
    settings.EquilibrationSweeps = 500;
    settings.Generator = ising::GeneratorKind::Independent;
    settings.Seed = seed;
    return settings;
}

TEST(Reweighting, AtItsOwnTemperatureItIsThePlainAverage) {
    const ising::ExperimentResult run = ising::RunExperiment(At(2.3, 4000, 1), true);
    const ising::HistogramReading reading = ising::ReadHistogram(run);
    ASSERT_TRUE(reading.Refusal.empty()) << reading.Refusal;
    const ising::Reweighted same = ising::Reweight(reading.Sweeps, 2.3);
    ASSERT_TRUE(same.Refusal.empty()) << same.Refusal;
    // The jackknife leaves out the few sweeps that do not fill its last
    // block: the same average but for those, far within its error.
    EXPECT_NEAR(same.EnergyPerSpin.Mean, run.Averages.EnergyPerSpin.Mean,
                0.2 * run.Averages.EnergyPerSpin.StandardError);
    EXPECT_NEAR(same.AbsMagnetisation.Mean, run.Averages.AbsMagnetisation.Mean,
                0.2 * run.Averages.AbsMagnetisation.StandardError);
    EXPECT_NEAR(same.HeatCapacity.Mean, run.Averages.HeatCapacity.Mean,
                0.5 * run.Averages.HeatCapacity.StandardError);
    EXPECT_DOUBLE_EQ(same.EffectiveShare, 1.0);
    const ising::TemperatureRange range = ising::ReweightingRange(reading.Sweeps);
    EXPECT_LT(range.Low, 2.3);
    EXPECT_GT(range.High, 2.3);
}

// Near Tc on the 8 x 8 torus: a run at 2.3 reweighted to 2.2 and 2.4 holds
// the exact <E>/N and C of those temperatures within its error bars, about
// as often as honest bars do.
TEST(Reweighting, NearbyTemperaturesHoldKaufmansExactAverages) {
    int compared = 0, within2 = 0;
    for (std::uint64_t seed = 1; seed <= 10; ++seed) {
        const ising::ExperimentResult run = ising::RunExperiment(At(2.3, 20000, seed), true);
        const ising::HistogramReading reading = ising::ReadHistogram(run);
        ASSERT_TRUE(reading.Refusal.empty()) << reading.Refusal;
        for (double t : {2.2, 2.4}) {
            const ising::Reweighted r = ising::Reweight(reading.Sweeps, t);
            ASSERT_TRUE(r.Refusal.empty()) << r.Refusal;
            EXPECT_GT(r.EffectiveShare, 0.2) << t;
            EXPECT_LT(r.EffectiveShare, 1.0) << t;
            const ising::FiniteLatticeAverages exact = ising::KaufmanAverages(8, t);
            const std::pair<const montecarlo::MeanAndError*, double> checks[] = {
                {&r.EnergyPerSpin, exact.EnergyPerSpin},
                {&r.HeatCapacity, exact.HeatCapacityPerSpin}};
            for (const auto& [value, truth] : checks) {
                ASSERT_TRUE(value->ErrorKnown) << "seed " << seed << ", T = " << t;
                // Small enough to see a fault of a few percent.
                EXPECT_LT(value->StandardError, 0.03 * std::abs(truth)) << "seed " << seed;
                EXPECT_NEAR(value->Mean, truth, 4 * value->StandardError)
                    << "seed " << seed << ", T = " << t;
                ++compared;
                if (std::abs(value->Mean - truth) <= 2 * value->StandardError) ++within2;
            }
        }
    }
    EXPECT_GE(within2, compared * 85 / 100) << within2 << " of " << compared;
}

TEST(Reweighting, RefusesWhatItCannotReach) {
    const ising::ExperimentResult run = ising::RunExperiment(At(2.3, 4000, 2), true);
    const ising::HistogramReading reading = ising::ReadHistogram(run);
    ASSERT_TRUE(reading.Refusal.empty());
    const ising::Reweighted far = ising::Reweight(reading.Sweeps, 4.0);
    EXPECT_NE(far.Refusal.find("outside the temperatures this run can be reweighted to"),
              std::string::npos)
        << far.Refusal;
    EXPECT_FALSE(far.EnergyPerSpin.ErrorKnown);

    ising::ExperimentSettings inField = At(2.3, 1000, 3);
    inField.Field = 0.1;
    EXPECT_NE(ising::ReadHistogram(ising::RunExperiment(inField, true)).Refusal.find("field"),
              std::string::npos);
    EXPECT_NE(ising::ReadHistogram(ising::RunExperiment(At(2.3, 1000, 4), false))
                  .Refusal.find("no record of its sweeps"),
              std::string::npos);
}

}  // namespace
