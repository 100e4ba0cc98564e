// The crossing of two sizes' Binder cumulants, the runs of a sweep over
// several sizes, and the fit of a power law in L.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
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

// A power law given exactly comes back exactly, with a chi-square of zero and
// the slope's error of a straight-line fit with those weights.
TEST(PowerLawFit, ExactPowerLawComesBackExactly) {
    const std::vector<double> sizes = {8, 16, 32};
    std::vector<double> values, errors;
    for (const double size : sizes) {
        values.push_back(0.7 * std::pow(size, 2.17));
        errors.push_back(0.1 * values.back());
    }
    const ising::PowerLawFit fit = ising::FitPowerLaw(sizes, values, errors);
    ASSERT_TRUE(fit.Found);
    EXPECT_NEAR(fit.Slope, 2.17, 1e-12);
    EXPECT_NEAR(fit.Amplitude, 0.7, 1e-12);
    EXPECT_NEAR(fit.ChiSquare, 0.0, 1e-20);
    // Equal weights 100 each; ln L at ln 8 + {0, 1, 2} ln 2 spreads sum((x - mean)^2) = 2 ln^2 2.
    EXPECT_NEAR(fit.SlopeError, 1.0 / (std::log(2.0) * std::sqrt(200.0)), 1e-12);
}

// Noise of known size on ln tau, a different size for each L: over many
// seeds the slope scatters about the truth by its stated error, and the
// one-sigma bar covers the truth about 68 % of the time (the binomial spread
// of 4000 seeds is 0.7 %), and chi-square averages points - 2.
TEST(PowerLawFit, SlopeErrorCoversTheTruthAsOftenAsItShould) {
    const std::vector<double> sizes = {8, 16, 32, 64};
    const std::vector<double> relative = {0.05, 0.08, 0.12, 0.2};
    const double z = 2.17;
    const int seeds = 4000;
    std::mt19937_64 generator(20261218);
    std::normal_distribution<double> normal;
    int covered = 0;
    double slopes = 0.0, chiSquares = 0.0;
    for (int seed = 0; seed < seeds; ++seed) {
        std::vector<double> values, errors;
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            values.push_back(1.3 * std::pow(sizes[i], z) *
                             std::exp(relative[i] * normal(generator)));
            errors.push_back(relative[i] * values.back());
        }
        const ising::PowerLawFit fit = ising::FitPowerLaw(sizes, values, errors);
        ASSERT_TRUE(fit.Found);
        if (std::abs(fit.Slope - z) <= fit.SlopeError) ++covered;
        slopes += fit.Slope;
        chiSquares += fit.ChiSquare;
    }
    const double coverage = static_cast<double>(covered) / seeds;
    EXPECT_GT(coverage, 0.65);
    EXPECT_LT(coverage, 0.72);
    EXPECT_NEAR(slopes / seeds, z, 0.008);
    EXPECT_NEAR(chiSquares / seeds, 2.0, 0.15);
}

// What cannot be fitted is said, not fitted.
TEST(PowerLawFit, RefusesWhatCannotBeFitted) {
    struct Case {
        const char* Name;
        std::vector<double> Sizes, Values, Errors;
    };
    const Case cases[] = {
        {"one size", {8}, {10}, {1}},
        {"one size twice", {8, 8}, {10, 12}, {1, 1}},
        {"an error of zero", {8, 16}, {10, 40}, {1, 0}},
        {"a value of zero", {8, 16}, {0, 40}, {1, 4}},
        {"an error not a number", {8, 16}, {10, 40}, {1, std::nan("")}},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(ising::FitPowerLaw(c.Sizes, c.Values, c.Errors).Found) << c.Name;
}

}  // namespace
