// The running energy after a start whose lattice puts particles a few tenths
// of an angstrom apart across the box's edge (pair energies of 10^17 K and
// more under the minimum image): it must stay the whole pair sum, step by
// step, whatever the species and the box.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "gas/Experiment.h"
#include "gas/GasSpecies.h"
#include "gas/GasState.h"
#include "gas/RunParameters.h"
#include "gas/Simulation.h"

namespace {

// Every species in the boxes a student tries first, with the minimum image:
// the running energy ends at the whole sum to 1e-9 of the energy (or of
// N epsilon where the energy is nearer zero), and the runs whose start held
// an overlapping pair were summed whole again on the way.
TEST(RunningEnergy, StaysTheWholeSumAfterAnOverlappingStart) {
    int overlappingStarts = 0;
    for (int species = 0; species < static_cast<int>(gas::SpeciesTable.size()); ++species) {
        for (const char* box : {"12", "20", "40", "60"}) {
            const std::string name =
                std::string(gas::SpeciesTable[static_cast<std::size_t>(species)].ListText) +
                " in " + box + " A";
            SCOPED_TRACE(name);
            gas::ExperimentOptions options;
            options.Kind = gas::Generator::Independent;
            options.Seed = 1;
            options.Model.MinimumImage = true;
            options.Observe = true;
            options.TraceInterval = 100;
            gas::GasState state;
            gas::InitializeGasState(state);
            gas::SilentRunView view;
            gas::ExperimentResult observed;
            const gas::RunResult run =
                gas::RunGas(state, {"20000", box, "300", species}, view, options, &observed);
            ASSERT_EQ(run.End, gas::RunEnd::Finished);
            const double scale =
                std::max(std::abs(run.TotalEnergy), observed.Particles * observed.Epsilon);
            EXPECT_LE(std::abs(observed.TracedEnergy - run.TotalEnergy), 1e-9 * scale);
            EXPECT_FALSE(observed.TraceCheckFailed);
            if (observed.Trace.front().Energy > 1e12 * scale) {
                ++overlappingStarts;
                EXPECT_GE(observed.Resums, 1);
            }
        }
    }
    // The fault is there to be mended: several of these starts overlap.
    std::printf("%d of 32 starts held an overlapping pair\n", overlappingStarts);
    EXPECT_GE(overlappingStarts, 3);
}

// Carbon tetrachloride at 400 K in 40 A with the minimum image and the hard
// core: every recorded energy against the whole pair sum of the same
// configuration, summed afresh after each step, and the mean over the part
// chosen from the series against the mean of those sums.
TEST(RunningEnergy, EveryStepIsTheWholeSumOfItsConfiguration) {
    constexpr int kSteps = 6000;
    const int species = 7;
    gas::GasState state;
    gas::InitializeGasState(state);
    const gas::ReadResult read =
        gas::ReadRunParameters(state, std::to_string(kSteps).c_str(), "40", "400", species, {});
    ASSERT_TRUE(read.Accepted) << read.Refusal;
    ASSERT_TRUE(gas::BuildTables(state, read.Parameters, [] { return true; }));
    gas::PlaceLattice(state, read.Parameters);

    gas::ExperimentOptions options;
    options.Kind = gas::Generator::Independent;
    options.Seed = 1;
    options.Model = {true, true};
    options.Observe = true;
    options.AverageFromData = true;
    gas::GasExperiment experiment(state, read.Parameters, options);
    const double floor = state.ParticleCount * read.Parameters.Epsilon;
    bool completed = true;
    const double start = experiment.FullEnergy([] { return true; }, completed);
    ASSERT_GT(start, 1e12) << "the start no longer overlaps: the case tests nothing";
    std::vector<double> exact;
    double worst = 0.0;
    while (!experiment.Done()) {
        experiment.Advance(1);
        exact.push_back(experiment.FullEnergy([] { return true; }, completed));
        const double scale = std::max(std::abs(exact.back()), floor);
        worst = std::max(worst, std::abs(experiment.RunningEnergy() - exact.back()) / scale);
    }
    EXPECT_LE(worst, 1e-9);
    const gas::ExperimentResult result = experiment.Finish(exact.back());
    ASSERT_GT(result.AverageFrom, 1);
    double sum = 0.0;
    for (std::size_t i = static_cast<std::size_t>(result.AverageFrom - 1); i < exact.size(); ++i)
        sum += exact[i];
    const double reference = sum / static_cast<double>(exact.size() - (result.AverageFrom - 1));
    EXPECT_NEAR(result.MeanEnergy.Mean, reference, 1e-9 * std::abs(reference));
    // The transient of 10^20 K at the start is not in the part averaged.
    EXPECT_LT(std::abs(result.MeanEnergy.Mean), 1e3 * floor);
}

}  // namespace

namespace {

// Helium at 30 K in 12 A with the minimum image and the hard core, the start
// of the averaged part chosen from the series: the start's transient of
// 10^11 K lies outside the part in every run, and the bars hold. Reference:
// tamrix-gas --species He --temperature 30 --box 12 --configurations 500000
// --generator independent --seed 9000 --minimum-image --hard-core
// --average-from 50001 --repeat 64 (a release build): the runs' means
// -191.389 K with a standard deviation of 1.076 K, so -191.39 +- 0.13 K.
TEST(RunningEnergy, ErrorBarsPastAHugeStartTransientHold) {
    constexpr double kReference = -191.39;
    constexpr int kRuns = 60;
    int known = 0, covered = 0, wild = 0;
    for (int run = 0; run < kRuns; ++run) {
        gas::ExperimentOptions options;
        options.Kind = gas::Generator::Independent;
        options.Seed = 2000 + static_cast<std::uint64_t>(run);
        options.Model = {true, true};
        options.Observe = true;
        options.AverageFromData = true;
        gas::GasState state;
        gas::InitializeGasState(state);
        gas::SilentRunView view;
        gas::ExperimentResult observed;
        gas::RunGas(state, {"20000", "12", "30", 0}, view, options, &observed);
        ASSERT_LT(std::abs(observed.MeanEnergy.Mean), 1e4) << "seed " << options.Seed;
        if (!observed.MeanEnergy.ErrorKnown) continue;
        ++known;
        const double z =
            std::abs(observed.MeanEnergy.Mean - kReference) / observed.MeanEnergy.StandardError;
        covered += z <= 1.0;
        wild += z > 3.0;
    }
    const double coverage = static_cast<double>(covered) / known;
    std::printf("helium 12 A: %d of %d with a bar, coverage %.3f, %d beyond 3 sigma\n", known,
                kRuns, coverage, wild);
    EXPECT_GE(known, kRuns / 2);
    EXPECT_GE(coverage, 0.55);
    EXPECT_LE(coverage, 0.80);
    EXPECT_LE(wild, 2);
}

}  // namespace
