// The observables sampled once a sweep: each against configurations whose
// value is known by hand, and over whole runs against an exact expectation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <vector>

#include "gas/Experiment.h"
#include "gas/Observables.h"
#include "tests/support/PreparedGas.h"

namespace {

struct Placed {
    std::int32_t x, y;
};

gas::GasState StateWith(std::int32_t box, const std::vector<Placed>& particles) {
    gas::GasState state;
    state.BoxLength = box;
    state.ParticleCount = static_cast<std::int32_t>(particles.size());
    state.PosX = {0};
    state.PosY = {0};
    for (const Placed& p : particles) {
        state.PosX.push_back(p.x);
        state.PosY.push_back(p.y);
    }
    return state;
}

TEST(NearestNeighbour, ConfigurationsKnownByHand) {
    const gas::SampledObservable* observable = gas::FindSampled("nearest_neighbour_A");
    ASSERT_NE(observable, nullptr);
    std::vector<Placed> square;
    for (std::int32_t i = 0; i < 4; ++i)
        for (std::int32_t j = 0; j < 4; ++j) square.push_back({15 + 30 * i, 15 + 30 * j});
    const double far = std::hypot(97.0, 96.0);
    struct Case {
        const char* what;
        std::int32_t box;
        std::vector<Placed> particles;
        bool minimumImage;
        double angstroms;
    };
    const Case cases[] = {
        {"a square lattice, 3 A apart", 120, square, false, 3.0},
        {"the same across the edges", 120, square, true, 3.0},
        {"two near opposite edges", 120, {{5, 60}, {115, 60}}, false, 11.0},
        {"the same, through the edge", 120, {{5, 60}, {115, 60}}, true, 1.0},
        {"a pair and a loner",
         400,
         {{1, 1}, {4, 5}, {101, 101}},
         false,
         (0.5 + 0.5 + far / 10) / 3},
        {"two on one grid point", 100, {{7, 7}, {7, 7}}, false, 0.0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(observable->Sample(StateWith(c.box, c.particles), c.minimumImage), c.angstroms,
                    1e-12)
            << c.what;
    EXPECT_TRUE(std::isnan(observable->Sample(StateWith(100, {{5, 5}}), false)))
        << "one particle has no neighbour";
}

// The exact mean for N independent particles placed uniformly on the
// periodic L x L grid: each particle's nearest of the other N - 1 is further
// than sqrt(r) with probability (1 - c(r) / L^2)^(N - 1), where c(r) counts
// the grid offsets within r (itself included).
double IdealNearestNeighbourAngstroms(std::int64_t box, std::int64_t n) {
    std::map<std::int64_t, std::int64_t> offsets;  // squared distance -> count
    for (std::int64_t dx = 0; dx < box; ++dx)
        for (std::int64_t dy = 0; dy < box; ++dy) {
            const std::int64_t x = std::min(dx, box - dx), y = std::min(dy, box - dy);
            ++offsets[x * x + y * y];
        }
    const double sites = static_cast<double>(box * box);
    double mean = 0.0, beyondBefore = 1.0;
    std::int64_t within = 0;
    for (const auto& [squared, count] : offsets) {
        within += count;
        const double beyond = std::pow(1.0 - within / sites, static_cast<double>(n - 1));
        mean += std::sqrt(static_cast<double>(squared)) * (beyondBefore - beyond);
        beyondBefore = beyond;
    }
    return 0.1 * mean;
}

// Particles that do not interact are placed independently and uniformly at
// equilibrium: the runs' means with their error bars hold the exact value.
TEST(NearestNeighbour, AnIdealGasMatchesTheExactMeanWithinItsErrorBars) {
    int within2 = 0;
    constexpr int kSeeds = 10;
    for (int seed = 1; seed <= kSeeds; ++seed) {
        testing_support::PreparedGas run;
        testing_support::PrepareGas(run, "60000", "30", "100", 0,
                                    [](gas::RunParameters& p) { p.Potential.FourEpsilon = 0.0; });
        gas::ExperimentOptions options;
        options.Kind = gas::Generator::Independent;
        options.Seed = static_cast<std::uint64_t>(seed);
        options.Model.MinimumImage = true;
        options.Observe = true;
        options.AverageFrom = 10001;
        options.Sampled = {"nearest_neighbour_A"};
        gas::GasExperiment experiment(run.state, run.parameters, options);
        while (!experiment.Done()) experiment.Advance(10000);
        bool completed = true;
        const gas::ExperimentResult result =
            experiment.Finish(experiment.FullEnergy([] { return true; }, completed));
        ASSERT_EQ(result.Sampled.size(), 1u);
        const montecarlo::MeanAndError& v = result.Sampled[0].Value;
        const double exact = IdealNearestNeighbourAngstroms(run.state.BoxLength, result.Particles);
        ASSERT_TRUE(v.ErrorKnown) << "seed " << seed;
        EXPECT_LT(v.StandardError, 0.01 * exact) << "seed " << seed;  // sees a 3 % fault
        EXPECT_NEAR(v.Mean, exact, 4 * v.StandardError) << "seed " << seed;
        if (std::abs(v.Mean - exact) <= 2 * v.StandardError) ++within2;
    }
    // About 95 % of honest two-sigma bars hold the exact value.
    EXPECT_GE(within2, 8) << "of " << kSeeds;
}

}  // namespace
