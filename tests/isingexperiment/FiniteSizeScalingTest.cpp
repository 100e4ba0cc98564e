// The crossing of two sizes' Binder cumulants, the runs of a sweep over
// several sizes, the fits of a power law and of a logarithm in L, and what
// Wolff runs of L = 8, 16 and 32 give for Tc, the peaks of C and gamma/nu
// against the exact answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "ising/ExactSolution.h"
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

// A line in ln L given exactly comes back exactly, with the errors of a
// straight-line fit; what cannot be fitted is refused.
TEST(LogarithmicFit, ExactLineComesBackExactlyAndBadInputIsRefused) {
    const std::vector<double> sizes = {8, 16, 32};
    std::vector<double> values, errors;
    for (const double size : sizes) {
        values.push_back(0.3 + 0.4945 * std::log(size));
        errors.push_back(0.05);
    }
    const ising::LogarithmicFit fit = ising::FitLogarithm(sizes, values, errors);
    ASSERT_TRUE(fit.Found);
    EXPECT_NEAR(fit.Slope, 0.4945, 1e-12);
    EXPECT_NEAR(fit.Intercept, 0.3, 1e-12);
    EXPECT_NEAR(fit.ChiSquare, 0.0, 1e-20);
    // Weights 400 each, spread of ln L 2 ln^2 2; Var(a) = sum x^2 / (s spread).
    const double l = std::log(2.0), spread = 2.0 * l * l;
    EXPECT_NEAR(fit.SlopeError, 1.0 / std::sqrt(400.0 * spread), 1e-12);
    double sumSquares = 0.0;
    for (const double size : sizes) sumSquares += std::log(size) * std::log(size);
    EXPECT_NEAR(fit.InterceptError, std::sqrt(sumSquares / (3.0 * 400.0 * spread)), 1e-12);
    struct Case {
        const char* Name;
        std::vector<double> Sizes, Values, Errors;
    };
    const Case cases[] = {
        {"one size", {8}, {1}, {0.1}},
        {"one size twice", {8, 8}, {1, 1.2}, {0.1, 0.1}},
        {"an error of zero", {8, 16}, {1, 1.3}, {0.1, 0}},
        {"a value not a number", {8, 16}, {1, std::nan("")}, {0.1, 0.1}},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(ising::FitLogarithm(c.Sizes, c.Values, c.Errors).Found) << c.Name;
}

// The highest C of the L x L torus, from Kaufman's exact partition function.
struct ExactPeak {
    double Temperature, Height;
};
ExactPeak ExactHeatCapacityPeak(int edge) {
    double low = 2.2, high = 2.6;
    const auto c = [edge](double t) { return ising::KaufmanAverages(edge, t).HeatCapacityPerSpin; };
    for (int i = 0; i < 100; ++i) {
        const double a = low + (high - low) / 3, b = high - (high - low) / 3;
        (c(a) < c(b) ? low : high) = c(a) < c(b) ? a : b;
    }
    return {0.5 * (low + high), c(0.5 * (low + high))};
}

// The amplitude printed beside the fitted slope of C_max against ln L is
// (8/pi) Kc^2, and the exact finite lattices' C_max grow by it: between
// L = 128 and 256 the slope is within 0.005 of it. At small L it is still
// off (0.514 from L = 8 to 32), which the runs' test allows for.
TEST(HeatCapacityPeak, ExactLatticesGrowByTheLogAmplitude) {
    const double kc = std::log(1.0 + std::sqrt(2.0)) / 2.0;
    EXPECT_NEAR(ising::HeatCapacityLogAmplitude(), 8.0 / M_PI * kc * kc, 1e-15);
    EXPECT_NEAR(ising::HeatCapacityLogAmplitude(), 0.49454, 1e-5);
    const double large =
        (ExactHeatCapacityPeak(256).Height - ExactHeatCapacityPeak(128).Height) / std::log(2.0);
    std::printf("exact slope of C_max between L = 128 and 256: %.5f\n", large);
    EXPECT_NEAR(large, ising::HeatCapacityLogAmplitude(), 0.005);
}

// Where U4 of two sizes truly cross, from long runs reweighted (the runner,
// Wolff, L = 8, 16, 32 at 2.26 and 2.27, four repeats of 400,000 sweeps;
// Release): 8 and 16 cross a few thousandths below Tc, a correction to
// scaling that no length of run removes, while 16 and 32 cross at Tc within
// the error. The runs below are held to these.
struct PairCrossing {
    double Temperature, Error;
};
constexpr PairCrossing kLongRunCrossings[] = {{2.26441, 0.00059}, {2.26834, 0.00031}};

// Runs that leave part of the way between the sampled points unreached, or
// kept no sweeps, give no reweighted crossing, and say why in words; the
// straight lines still find theirs.
TEST(ReweightedCrossing, RefusesInWordsWhereNoRunReachesOrNoSweepsWereKept) {
    ising::ExperimentSettings base;
    base.Update = ising::Algorithm::Wolff;
    base.Generator = ising::GeneratorKind::Independent;
    base.Seed = 61000;
    base.EquilibrationSweeps = 60;
    const std::vector<double> temperatures = {2.2, 2.35};
    // L = 64 reaches about 0.02 either side of its runs: not the gap between.
    std::vector<ising::ExperimentResult> runs =
        ising::RunExperiments(ising::SizeSweepSettings(base, {8, 64}, 300, temperatures, 1), true);
    const std::span<const ising::ExperimentResult> all(runs);
    const ising::ReweightedCrossing gap =
        ising::CrossingByReweighting(all.subspan(0, 2), all.subspan(2, 2));
    EXPECT_FALSE(gap.Crossing.Found);
    EXPECT_FALSE(gap.SweepsMissing);
    EXPECT_EQ(gap.Refusal.rfind("no run of L = 64 reaches T = 2.2", 0), 0u) << gap.Refusal;
    EXPECT_NE(gap.Refusal.find("add a temperature there"), std::string::npos) << gap.Refusal;
    const std::vector<montecarlo::MeanAndError> smaller = {runs[0].Averages.BinderCumulant,
                                                           runs[1].Averages.BinderCumulant},
                                                larger = {runs[2].Averages.BinderCumulant,
                                                          runs[3].Averages.BinderCumulant};
    EXPECT_TRUE(ising::CrossingOf(temperatures, smaller, larger).Found);

    // Without the larger size's sweeps the straight lines are all there is.
    runs[2].Trace.clear();
    runs[3].Trace.clear();
    const ising::ReweightedCrossing bare =
        ising::CrossingByReweighting(all.subspan(0, 2), all.subspan(2, 2));
    EXPECT_FALSE(bare.Crossing.Found);
    EXPECT_TRUE(bare.SweepsMissing);
    EXPECT_EQ(bare.Refusal, "no run of L = 64 kept sweeps to reweight");
    EXPECT_FALSE(ising::CrossingByReweighting({}, all.subspan(0, 2)).Crossing.Found);
}

// Wolff runs of L = 8, 16 and 32 at 2.22, 2.25, 2.28 and 2.31 (the 2.31 runs
// reach the peaks of C of all three; 2.28 reaches Tc) against the exact
// answers: the straight-line crossings of U4 with Tc, the reweighted ones
// with the long runs' crossings (and 16/32 with Tc), each size's C_max and
// its place with Kaufman's, gamma/nu from chi_m at Tc with 7/4, and the
// slope of C_max against ln L with that of the exact lattices of the same
// sizes (0.514 from L = 8 to 32: corrections to scaling at these sizes keep
// it off the large-L amplitude 0.4945 by more than a run's error, so the
// runs are held to the exact lattices'). The suite runs 6000 sweeps a run
// over one seed, each value within three of its errors. TAMRIX_FSS_FULL=1
// (a release build, a minute and a half) runs 20000 sweeps over ten seeds:
// each value within four errors, each kind's one-sigma bars but the
// straight-line crossings' covering the exact value at least 40 % of the
// time (68 % if the bars are right; a bar too small by half covers 38 %),
// the mean straight-line crossings within 0.01 of Tc, the larger pair's
// nearer, and the mean reweighted crossings nearer the long runs' than the
// straight lines' on the same runs.
TEST(FiniteSizeScaling, WolffRunsOfThreeSizesHoldTheExactAnswers) {
    const bool full = std::getenv("TAMRIX_FSS_FULL") != nullptr;
    const std::int64_t sweeps = full ? 20000 : 6000;
    const int seeds = full ? 10 : 1;
    const double tc = ising::CriticalTemperature();
    const std::vector<int> sizes = {8, 16, 32};
    const std::vector<double> temperatures = {2.22, 2.25, 2.28, 2.31};
    std::vector<ExactPeak> exact;
    std::vector<double> exactHeights;
    for (int edge : sizes) {
        exact.push_back(ExactHeatCapacityPeak(edge));
        exactHeights.push_back(exact.back().Height);
    }
    const ising::LogarithmicFit exactSlope = ising::FitLogarithm(
        std::vector<double>{8, 16, 32}, exactHeights, std::vector<double>{1, 1, 1});
    std::printf("exact C_max %.4f %.4f %.4f, slope %.4f from L = 8..32\n", exactHeights[0],
                exactHeights[1], exactHeights[2], exactSlope.Slope);
    // Each kind of value: its deviations from the exact answer in its own errors.
    std::map<std::string, std::vector<double>> deviations;
    std::map<std::string, double> crossings;  // the sum of each pair's crossings
    const auto deviation = [&](const std::string& kind, double value, double error, double truth) {
        ASSERT_GT(error, 0.0) << kind;
        deviations[kind].push_back((value - truth) / error);
        std::printf("%s: %.5f +- %.5f (exact %.5f)\n", kind.c_str(), value, error, truth);
    };
    for (int seed = 0; seed < seeds; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        ising::ExperimentSettings base;
        base.Update = ising::Algorithm::Wolff;
        base.Generator = ising::GeneratorKind::Independent;
        base.Seed = 52000 + 100 * static_cast<std::uint64_t>(seed);
        base.EquilibrationSweeps = sweeps / 5;
        const std::vector<ising::ExperimentResult> results = ising::RunExperiments(
            ising::SizeSweepSettings(base, sizes, sweeps, temperatures, 1), true);
        const std::size_t count = temperatures.size();
        const std::span<const ising::ExperimentResult> all(results);
        std::vector<ising::Peaks> peaks;
        for (std::size_t s = 0; s < sizes.size(); ++s)
            peaks.push_back(ising::PeaksOfSize(all.subspan(s * count, count)));
        // The crossings of 8 and 16, and of 16 and 32.
        for (std::size_t s = 0; s + 1 < sizes.size(); ++s) {
            std::vector<montecarlo::MeanAndError> smaller, larger;
            for (std::size_t t = 0; t < count; ++t) {
                smaller.push_back(results[s * count + t].Averages.BinderCumulant);
                larger.push_back(results[(s + 1) * count + t].Averages.BinderCumulant);
            }
            const ising::CumulantCrossing crossing =
                ising::CrossingOf(temperatures, smaller, larger);
            ASSERT_TRUE(crossing.Found && crossing.ErrorKnown) << "L = " << sizes[s];
            const std::string kind = "U4 of " + std::to_string(sizes[s]) + " and " +
                                     std::to_string(sizes[s + 1]) + " cross";
            deviation(kind, crossing.Temperature, crossing.Error, tc);
            crossings[kind] += crossing.Temperature;
            // The same runs' curves reweighted, against where the two sizes
            // truly cross, which for 8 and 16 is not yet Tc.
            const ising::ReweightedCrossing reweighted = ising::CrossingByReweighting(
                all.subspan(s * count, count), all.subspan((s + 1) * count, count));
            ASSERT_TRUE(reweighted.Crossing.Found && reweighted.Crossing.ErrorKnown)
                << reweighted.Refusal;
            const PairCrossing& truth = kLongRunCrossings[s];
            deviation("reweighted " + kind, reweighted.Crossing.Temperature,
                      std::hypot(reweighted.Crossing.Error, truth.Error), truth.Temperature);
            crossings["reweighted " + kind] += reweighted.Crossing.Temperature;
            // 16 and 32 cross at Tc within what these runs resolve.
            if (sizes[s] == 16) {
                EXPECT_LE(std::abs(reweighted.Crossing.Temperature - tc),
                          (full ? 4.0 : 3.0) * reweighted.Crossing.Error);
            }
        }
        for (std::size_t s = 0; s < sizes.size(); ++s) {
            SCOPED_TRACE("L = " + std::to_string(sizes[s]));
            const ising::Peak& heat = peaks[s].HeatCapacity;
            ASSERT_TRUE(heat.Found) << heat.Refusal;
            ASSERT_TRUE(heat.Height.ErrorKnown && heat.Temperature.ErrorKnown);
            const std::string size = " of L = " + std::to_string(sizes[s]);
            deviation("C_max" + size, heat.Height.Mean, heat.Height.StandardError, exact[s].Height);
            deviation("place of C_max" + size, heat.Temperature.Mean,
                      heat.Temperature.StandardError, exact[s].Temperature);
            EXPECT_TRUE(peaks[s].SusceptibilityOfMAtTc.Found)
                << peaks[s].SusceptibilityOfMAtTc.Refusal;
        }
        const ising::PeakScaling fits = ising::FitPeaks(sizes, peaks);
        ASSERT_TRUE(fits.GammaOverNuAtTc.Found);
        ASSERT_EQ(fits.GammaAtTcSizes.size(), 3u);
        deviation("gamma/nu", fits.GammaOverNuAtTc.Slope, fits.GammaOverNuAtTc.SlopeError,
                  ising::kExactGammaOverNu);
        ASSERT_TRUE(fits.HeatCapacity.Found);
        deviation("slope of C_max", fits.HeatCapacity.Slope, fits.HeatCapacity.SlopeError,
                  exactSlope.Slope);
    }
    for (const auto& [kind, devs] : deviations) {
        SCOPED_TRACE(kind);
        const double covered =
            static_cast<double>(std::count_if(devs.begin(), devs.end(),
                                              [](double d) { return std::abs(d) <= 1.0; })) /
            static_cast<double>(devs.size());
        double mean = 0.0;
        for (double d : devs) mean += d / static_cast<double>(devs.size());
        std::printf("%s: one-sigma coverage %.2f over %zu, mean deviation %+.2f errors\n",
                    kind.c_str(), covered, devs.size(), mean);
        for (double d : devs) EXPECT_LE(std::abs(d), full ? 4.0 : 3.0);
        // The crossings of finite sizes lie a little below Tc, by more than
        // the full form's errors resolve (8 and 16: 2.2629 +- 0.0018 from
        // 100,000 sweeps on a grid of 0.01; the grid of 0.03 here adds its
        // own bias), so their bars are not asked to cover Tc; instead their
        // mean over the seeds must lie within 0.01 of Tc and close in on it.
        const bool crossing = kind.rfind("U4", 0) == 0;  // the straight lines' against Tc
        if (full && !crossing) {
            EXPECT_GE(covered, 0.4);
        }
    }
    if (full) {
        const auto offset = [&](const std::string& kind) { return crossings[kind] / seeds - tc; };
        const double small = offset("U4 of 8 and 16 cross"),
                     large = offset("U4 of 16 and 32 cross");
        std::printf("mean crossings less Tc: %+.5f (8, 16), %+.5f (16, 32)\n", small, large);
        EXPECT_LT(std::abs(small), 0.01);
        EXPECT_LT(std::abs(large), 0.01);
        EXPECT_LT(std::abs(large), std::abs(small));
        // Reweighted, the mean of the seeds lies nearer where the pair truly
        // crosses than the straight lines' on the same runs, by more than
        // the seeds' spread leaves in doubt.
        for (std::size_t s = 0; s + 1 < sizes.size(); ++s) {
            const std::string kind = "U4 of " + std::to_string(sizes[s]) + " and " +
                                     std::to_string(sizes[s + 1]) + " cross";
            const double truth = kLongRunCrossings[s].Temperature - tc;
            const double straight = offset(kind) - truth,
                         reweighted = offset("reweighted " + kind) - truth;
            std::printf("%s, mean less the long runs' crossing: straight %+.5f, reweighted %+.5f\n",
                        kind.c_str(), straight, reweighted);
            EXPECT_LT(std::abs(reweighted), std::abs(straight)) << kind;
        }
        const double small8 = offset("reweighted U4 of 8 and 16 cross"),
                     large16 = offset("reweighted U4 of 16 and 32 cross");
        EXPECT_LT(std::abs(large16), std::abs(small8));
    }
}

}  // namespace
