// The gas's error bars against the scatter of many seeds: if the printed
// error of a mean is an honest standard error, the means of runs that differ
// only in their seed scatter by about as much as it says: their standard
// deviation over the rms printed error near 1, counted over the runs that
// print an error. The old plateau rule of block averaging gave 1.4 to 1.46
// in the case tested here, and 1.4 to 1.85 for argon at 120 K.
// TAMRIX_GAS_SCATTER_FULL=1 runs the full classroom case instead: 60 seeds of
// argon at 120 K in a 40 A box for 200,000 steps averaged over the second
// half, plain and with minimum image and hard core (minutes under the
// sanitizers; the README gives its figures from a release build).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "gas/Experiment.h"
#include "gas/Sweep.h"
#include "montecarlo/Statistics.h"

namespace {

struct Scatter {
    int runs = 0, known = 0;
    double ratio = 0.0;  // standard deviation of the means over the rms printed error
};

Scatter Measure(const std::string& configurations, const std::string& box,
                const std::string& temperature, int species, gas::ModelSwitches model,
                std::int32_t averageFrom) {
    gas::SweepPlan plan;
    plan.Settings = {{species, temperature, box}};
    plan.ConfigurationsText = configurations;
    plan.Repeats = 60;
    plan.Options.Kind = gas::Generator::Independent;
    plan.Options.Seed = 4100;
    plan.Options.Model = model;
    plan.Options.AverageFrom = averageFrom;
    std::vector<double> means;
    double squaredErrors = 0.0;
    Scatter s;
    for (const gas::SweepRun& run : gas::RunSweep(plan)) {
        const montecarlo::MeanAndError& mean = run.Record.Result.MeanEnergy;
        ++s.runs;
        if (!mean.ErrorKnown) continue;
        ++s.known;
        means.push_back(mean.Mean);
        squaredErrors += mean.StandardError * mean.StandardError;
    }
    s.ratio = montecarlo::Describe(means).StandardDeviation / std::sqrt(squaredErrors / s.known);
    return s;
}

// With 60 seeds the ratio's own scatter is about 9 % of it, so 0.8 to 1.25
// holds an honest bar and misses one a third too short or too long.
TEST(Scatter, MeansOfManySeedsScatterByTheirPrintedError) {
    const bool full = std::getenv("TAMRIX_GAS_SCATTER_FULL") != nullptr;
    struct Case {
        const char* name;
        gas::ModelSwitches model;
    };
    const Case cases[] = {{"plain", {}}, {"minimum image and hard core", {true, true}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The full case: 66 argon atoms, tau_int about 1000 steps, some of
        // the plain runs too short for an error. The cheap one: 28 helium
        // atoms at 30 K in 20 A, tau_int about 100 steps and about as many
        // effective samples per run.
        const Scatter s = full ? Measure("200000", "40", "120", 1, c.model, 100001)
                               : Measure("20000", "20", "30", 0, c.model, 10001);
        std::printf(
            "%s, %s: %d of %d runs print an error; their means' scatter over the rms "
            "error = %.3f\n",
            full ? "argon, 120 K, 40 A, 200000 steps" : "helium, 30 K, 20 A, 20000 steps", c.name,
            s.known, s.runs, s.ratio);
        EXPECT_GE(s.known, (full ? 0.5 : 0.9) * s.runs);
        EXPECT_GE(s.ratio, 0.8);
        EXPECT_LE(s.ratio, 1.25);
    }
}

}  // namespace
