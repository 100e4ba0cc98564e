// The crossing of two sizes' Binder cumulants, and the runs of a sweep over
// several sizes.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ising/Experiment.h"
#include "ising/FiniteSizeScaling.h"

namespace {

montecarlo::MeanAndError Value(double mean, double error, bool known = true) {
    montecarlo::MeanAndError v;
    v.Mean = mean;
    v.StandardError = known ? error : 0.0;
    v.ErrorKnown = known;
    return v;
}

// Two straight lines through a grid given out of order: the crossing is
// where they meet, and its error is what moving each of the four values
// by its error moves it, added in quadrature (found here by moving them).
TEST(CumulantCrossing, StraightLinesMeetWhereTheyCrossWithThePropagatedError) {
    const std::vector<double> temperatures = {2.3, 2.2, 2.25};
    // smaller: 0.62 - 0.2 (T - 2.2); larger: 0.632 - 0.6 (T - 2.2); they meet at 2.23.
    const auto line = [](double at, double slope, double t) { return at - slope * (t - 2.2); };
    std::vector<montecarlo::MeanAndError> smaller, larger;
    const double errors[] = {0.001, 0.002, 0.0015};
    for (std::size_t i = 0; i < 3; ++i) {
        smaller.push_back(Value(line(0.62, 0.2, temperatures[i]), errors[i]));
        larger.push_back(Value(line(0.632, 0.6, temperatures[i]), errors[i] / 2));
    }
    const ising::CumulantCrossing crossing = ising::CrossingOf(temperatures, smaller, larger);
    ASSERT_TRUE(crossing.Found);
    EXPECT_NEAR(crossing.Temperature, 2.23, 1e-12);
    EXPECT_NEAR(crossing.Cumulant, 0.614, 1e-12);
    ASSERT_TRUE(crossing.ErrorKnown);
    // The first sign change going up lies between 2.2 and 2.25 (index 1 and 2).
    double variance = 0.0;
    for (std::vector<montecarlo::MeanAndError>* curve : {&smaller, &larger})
        for (std::size_t i : {1u, 2u}) {
            const double h = 1e-7;
            (*curve)[i].Mean += h;
            const double moved = ising::CrossingOf(temperatures, smaller, larger).Temperature;
            (*curve)[i].Mean -= h;
            const double slope = (moved - crossing.Temperature) / h;
            variance += slope * slope * (*curve)[i].StandardError * (*curve)[i].StandardError;
        }
    EXPECT_NEAR(crossing.Error, std::sqrt(variance), 1e-6 * std::sqrt(variance));

    // An unknown error leaves the crossing without one; parallel curves do not cross.
    smaller[1].ErrorKnown = false;
    EXPECT_FALSE(ising::CrossingOf(temperatures, smaller, larger).ErrorKnown);
    for (std::size_t i = 0; i < 3; ++i) larger[i].Mean = smaller[i].Mean + 0.01;
    EXPECT_FALSE(ising::CrossingOf(temperatures, smaller, larger).Found);
    EXPECT_FALSE(ising::CrossingOf(std::vector<double>{2.2}, smaller, larger).Found);
}

// Every size runs every temperature for the same sweeps, each run with a
// seed of its own (or its own place in the program generator's sequence).
TEST(SizeSweepSettings, EverySizeRunsEveryTemperatureWithSeedsOfItsOwn) {
    ising::ExperimentSettings base;
    base.Generator = ising::GeneratorKind::Independent;
    base.Seed = 100;
    const std::vector<ising::ExperimentSettings> runs =
        ising::SizeSweepSettings(base, {4, 8}, 50, {2.0, 2.5}, 2);
    ASSERT_EQ(runs.size(), 8u);
    for (std::size_t k = 0; k < runs.size(); ++k) {
        EXPECT_EQ(runs[k].Edge, k < 4 ? 4 : 8);
        EXPECT_EQ(runs[k].Steps, 50 * runs[k].Edge * runs[k].Edge);
        EXPECT_EQ(runs[k].Temperature, (k % 4) < 2 ? 2.0 : 2.5);
        EXPECT_EQ(runs[k].Seed, 100 + k);
        EXPECT_EQ(runs[k].FirstDraw, 0u);
    }
    base.Generator = ising::GeneratorKind::Program;
    const std::vector<ising::ExperimentSettings> program =
        ising::SizeSweepSettings(base, {4, 8}, 50, {2.0}, 1);
    ASSERT_EQ(program.size(), 2u);
    EXPECT_EQ(program[0].FirstDraw, 0u);
    EXPECT_EQ(program[1].FirstDraw, ising::DrawsPerRun(program[0]));
}

}  // namespace
