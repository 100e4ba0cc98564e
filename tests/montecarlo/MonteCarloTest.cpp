// The shared Monte Carlo pieces against published reference outputs and exact
// answers: the generators, the FFT, the error estimates on series whose
// answer is known, and the parallel sweep's order.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <numbers>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "montecarlo/Fft.h"
#include "montecarlo/Generator.h"
#include "montecarlo/ParallelMap.h"
#include "montecarlo/Statistics.h"
#include "montecarlo/Xoshiro256.h"

namespace {

// Outputs of the authors' reference implementations: SplitMix64 from seed
// 1234567, and xoshiro256** from the state {1, 2, 3, 4}.
TEST(Generators, MatchPublishedReferenceOutputs) {
    montecarlo::SplitMix64 mix(1234567);
    const std::uint64_t mixExpected[] = {6457827717110365317ull, 3203168211198807973ull,
                                         9817491932198370423ull, 4593380528125082431ull,
                                         16408922859458223821ull};
    for (std::uint64_t expected : mixExpected) EXPECT_EQ(mix.Next(), expected);

    montecarlo::Xoshiro256StarStar generator(1, 2, 3, 4);
    const std::uint64_t expected[] = {11520ull,
                                      0ull,
                                      1509978240ull,
                                      1215971899390074240ull,
                                      1216172134540287360ull,
                                      607988272756665600ull,
                                      16172922978634559625ull,
                                      8476171486693032832ull,
                                      10595114339597558777ull,
                                      2904607092377533576ull};
    for (std::uint64_t value : expected) EXPECT_EQ(generator.Next(), value);
}

TEST(Generators, UniformsComeFromTheTopBitsAndStayBelowOne) {
    montecarlo::Xoshiro256StarStar a(42), b(42);
    for (int i = 0; i < 1000; ++i) {
        const std::uint64_t bits = a.Next();
        const float u = b.NextFloat();
        EXPECT_EQ(u, static_cast<float>(bits >> 40) / 16777216.0f);
        EXPECT_GE(u, 0.0f);
        EXPECT_LT(u, 1.0f);
    }
    EXPECT_EQ(montecarlo::Xoshiro256StarStar(42).Seed(), 42u);
    // The largest possible draw still stays below one.
    EXPECT_LT(static_cast<float>((~0ull) >> 40) * (1.0f / 16777216.0f), 1.0f);
}

// ---- The FFT and the autocovariance it gives ------------------------------

TEST(FourierTransform, MatchesTheDirectSumAndInvertsBack) {
    montecarlo::Xoshiro256StarStar generator(3);
    for (std::size_t n : {1u, 2u, 8u, 64u}) {
        std::vector<std::complex<double>> data(n);
        for (auto& z : data) z = {generator.NextDouble() - 0.5, generator.NextDouble() - 0.5};
        std::vector<std::complex<double>> transformed = data;
        montecarlo::FourierTransform(transformed);
        for (std::size_t k = 0; k < n; ++k) {
            std::complex<double> direct = 0.0;
            for (std::size_t j = 0; j < n; ++j)
                direct += data[j] *
                          std::polar(1.0, -2.0 * std::numbers::pi * static_cast<double>(j * k % n) /
                                              static_cast<double>(n));
            EXPECT_NEAR(std::abs(transformed[k] - direct), 0.0, 1e-12) << n << " " << k;
        }
        montecarlo::FourierTransform(transformed, true);
        for (std::size_t j = 0; j < n; ++j)
            EXPECT_NEAR(std::abs(transformed[j] / static_cast<double>(n) - data[j]), 0.0, 1e-12);
    }
    std::vector<std::complex<double>> three(3);
    EXPECT_THROW(montecarlo::FourierTransform(three), std::invalid_argument);
}

TEST(FourierTransform, AutocovarianceSumsAreTheDirectSumsAtEveryLag) {
    montecarlo::Xoshiro256StarStar generator(5);
    for (std::size_t n : {1u, 2u, 3u, 37u, 64u, 101u}) {
        std::vector<double> d(n);
        for (double& v : d) v = generator.NextDouble() - 0.5;
        const std::vector<double> sums = montecarlo::AutocovarianceSums(d);
        ASSERT_EQ(sums.size(), n);
        for (std::size_t t = 0; t < n; ++t) {
            double direct = 0.0;
            for (std::size_t i = 0; i + t < n; ++i) direct += d[i] * d[i + t];
            EXPECT_NEAR(sums[t], direct, 1e-12) << n << " " << t;
        }
    }
    EXPECT_TRUE(montecarlo::AutocovarianceSums({}).empty());
}

// ---- The error of a mean against series whose answer is known exactly -----

// x(t) = a x(t-1) + u(t) with u uniform of unit variance: tau_int =
// (1 + a) / (2 (1 - a)) exactly, so a = (2 tau - 1) / (2 tau + 1), and the
// true standard error of the mean of n samples is sqrt(var x * 2 tau / n),
// var x = 1 / (1 - a^2) (to order tau / n). The series starts in equilibrium
// (after 20 tau of discarded steps), so its mean is 0.
struct Ar1 {
    double a;
    montecarlo::Xoshiro256StarStar generator;
    double x = 0.0;
    Ar1(double tau, std::uint64_t seed) : a((2 * tau - 1) / (2 * tau + 1)), generator(seed) {
        for (int i = 0; i < 20 * tau; ++i) Next();
    }
    double Next() {
        x = a * x + (generator.NextDouble() - 0.5) * 3.4641016151377544;
        return x;
    }
    double TrueError(double tau, std::size_t n) const {
        return std::sqrt(1.0 / (1.0 - a * a) * 2.0 * tau / static_cast<double>(n));
    }
};

// Replicas of one setting: how often an error was given, how often the
// interval held the true mean 0, and the rms error over the true one.
struct Coverage {
    int replicas = 0, known = 0, covered = 0;
    double squaredRatio = 0.0;
    std::size_t fewestNeeded = std::numeric_limits<std::size_t>::max();
};

Coverage Replicate(double tau, std::size_t n, int replicas, std::uint64_t seed) {
    Coverage c;
    std::vector<double> series(n);
    for (int r = 0; r < replicas; ++r) {
        Ar1 process(tau, seed + static_cast<std::uint64_t>(r));
        for (double& v : series) v = process.Next();
        const montecarlo::MeanAndError e = montecarlo::MeanWithError(series);
        ++c.replicas;
        if (!e.ErrorKnown) {
            EXPECT_EQ(e.StandardError, 0.0);
            c.fewestNeeded = std::min(c.fewestNeeded, e.SamplesNeeded);
            continue;
        }
        ++c.known;
        if (std::abs(e.Mean) <= e.StandardError) ++c.covered;
        const double ratio = e.StandardError / process.TrueError(tau, n);
        c.squaredRatio += ratio * ratio;
        EXPECT_NEAR(e.EffectiveSamples, static_cast<double>(n) / (2.0 * e.TauInt), 1e-9);
    }
    return c;
}

// tau_int's own error, which fits of tau_int ~ L^z weigh each size by: over
// 300 AR(1) series of 20,000 samples the estimates of tau_int scatter about
// the true value by about the error they state (the Madras-Sokal formula
// states a little more: here the rms miss was 0.83 to 0.87 of it, and the
// one-sigma bar held the truth 76 to 80 % of the time; the bounds allow
// several times the scatter of 300 replicas).
TEST(TauIntError, MatchesTheScatterOfTauIntOverSeeds) {
    for (const double tau : {2.0, 10.0}) {
        SCOPED_TRACE(tau);
        const int replicas = 300;
        std::vector<double> series(20000);
        double squaredMiss = 0.0, stated = 0.0;
        int covered = 0;
        for (int r = 0; r < replicas; ++r) {
            Ar1 process(tau, 9000 + static_cast<std::uint64_t>(r));
            for (double& v : series) v = process.Next();
            const montecarlo::MeanAndError e = montecarlo::MeanWithError(series);
            ASSERT_GT(e.TauIntError, 0.0);
            squaredMiss += (e.TauInt - tau) * (e.TauInt - tau);
            stated += e.TauIntError;
            if (std::abs(e.TauInt - tau) <= e.TauIntError) ++covered;
        }
        const double ratio = std::sqrt(squaredMiss / replicas) / (stated / replicas);
        EXPECT_GT(ratio, 0.7);
        EXPECT_LT(ratio, 1.2);
        const double coverage = static_cast<double>(covered) / replicas;
        EXPECT_GT(coverage, 0.6);
        EXPECT_LT(coverage, 0.9);
    }
}

// One-sigma intervals hold the truth 60 to 76 % of the time wherever an error
// is given (400 replicas a row: the coverage's own scatter is 2.3 %), and
// series shorter than about 50 tau_int get no error but a length to run.
// Where n is 10^6 a row has 6 replicas (each costs a second under the
// sanitizers), too few for coverage: there the rms error must be within 10 %
// of the true one (its own scatter is about 2 % there).
TEST(MeanWithError, OneSigmaIntervalsCoverTheTrueMeanOfCorrelatedSeries) {
    struct Row {
        double tau;
        std::size_t n;
        int replicas;
    };
    const Row known[] = {{1, 1600, 400}, {10, 4000, 400}, {100, 10000, 400}, {1000, 1000000, 6}};
    std::uint64_t seed = 1000;
    for (const Row& row : known) {
        SCOPED_TRACE("tau " + std::to_string(row.tau) + ", n " + std::to_string(row.n));
        const Coverage c = Replicate(row.tau, row.n, row.replicas, seed += 1000);
        const double rms = std::sqrt(c.squaredRatio / c.known);
        const double coverage = static_cast<double>(c.covered) / c.known;
        std::printf(
            "tau %6g n %8zu: %3d of %3d with an error, coverage %.3f, rms error / true %.3f\n",
            row.tau, row.n, c.known, c.replicas, coverage, rms);
        EXPECT_GE(c.known, 0.85 * c.replicas);
        EXPECT_NEAR(rms, 1.0, 0.1);
        if (row.replicas >= 400) {
            EXPECT_GE(coverage, 0.60);
            EXPECT_LE(coverage, 0.76);
        }
    }
    const Row tooShort[] = {{50, 1600, 400}, {1000, 10000, 40}, {100000, 1000, 40}};
    for (const Row& row : tooShort) {
        SCOPED_TRACE("tau " + std::to_string(row.tau) + ", n " + std::to_string(row.n));
        const Coverage c = Replicate(row.tau, row.n, row.replicas, seed += 1000);
        std::printf("tau %6g n %8zu: %3d of %3d with an error, fewest samples asked for %zu\n",
                    row.tau, row.n, c.known, c.replicas, c.fewestNeeded);
        EXPECT_LE(c.known, 0.05 * c.replicas);
        EXPECT_GT(c.fewestNeeded, row.n);
    }
}

// ---- Fluctuations: the jackknife's bias correction and its error ---------

// Many replicas' values of one exactly known quantity, each with its error
// or none: the pooled value lies within 2.5 pooled standard errors of the
// exact one, at least nine in ten have an error, and the one-sigma intervals
// cover it 58 to 78 % of the time.
struct Replicas {
    std::vector<double> values;
    int known = 0, covered = 0;
    void Add(const montecarlo::MeanAndError& v, double exact) {
        values.push_back(v.Mean);
        if (!v.ErrorKnown) return;
        ++known;
        if (std::abs(v.Mean - exact) <= v.StandardError) ++covered;
    }
    void ExpectCover(const char* what, double exact) const {
        const montecarlo::MeanAndDeviation pooled = montecarlo::Describe(values);
        const double pooledError =
            pooled.StandardDeviation / std::sqrt(static_cast<double>(values.size()));
        const double coverage = static_cast<double>(covered) / known;
        std::printf("%s %.4f +- %.4f of the exact %.4f; %d of %zu with an error, coverage %.3f\n",
                    what, pooled.Mean, pooledError, exact, known, values.size(), coverage);
        EXPECT_NEAR(pooled.Mean, exact, 2.5 * pooledError);
        EXPECT_GE(known, 0.9 * static_cast<double>(values.size()));
        EXPECT_GE(coverage, 0.58);
        EXPECT_LE(coverage, 0.78);
    }
};

// The population variance of n correlated samples is low by about 2 tau / n
// of itself; the jackknife over blocks takes that away. 400 series of AR(1)
// with tau_int 10 and n 2000: the pooled jackknife value lies within 2.5
// pooled standard errors of the exact variance 1 / (1 - a^2) (the plain one
// is 2 of them below it), and its one-sigma intervals cover it 58 to 78 % of the time.
TEST(FluctuationWithError, JackknifeRemovesTheShortRunBiasAndItsErrorCovers) {
    const double tau = 10.0;
    const std::size_t n = 2000;
    const int replicas = 400;
    std::vector<double> series(n);
    Replicas jackknife;
    double exact = 0.0;
    for (int r = 0; r < replicas; ++r) {
        Ar1 process(tau, 5000 + static_cast<std::uint64_t>(r));
        exact = 1.0 / (1.0 - process.a * process.a);
        for (double& v : series) v = process.Next();
        jackknife.Add(montecarlo::FluctuationWithError(series), exact);
    }
    jackknife.ExpectCover("jackknife", exact);
}

// A series that never changes (a frozen magnet) has no fluctuation at all:
// exactly 0, with an error of exactly 0, whatever the value's rounding.
TEST(FluctuationWithError, ConstantAndDegenerateSeries) {
    const std::vector<double> frozen(1000, -1.8);
    const montecarlo::MeanAndError f = montecarlo::FluctuationWithError(frozen);
    EXPECT_EQ(f.Mean, 0.0);
    EXPECT_EQ(f.StandardError, 0.0);
    EXPECT_TRUE(f.ErrorKnown);
    const montecarlo::MeanAndError m = montecarlo::MeanWithError(frozen);
    EXPECT_EQ(m.Mean, -1.8);
    EXPECT_EQ(m.StandardError, 0.0);
    EXPECT_TRUE(m.ErrorKnown);
    // Six frozen sweeps are too few to say even that.
    const std::vector<double> six(6, -1.8);
    EXPECT_EQ(montecarlo::FluctuationWithError(six).Mean, 0.0);
    EXPECT_FALSE(montecarlo::FluctuationWithError(six).ErrorKnown);
    EXPECT_FALSE(montecarlo::MeanWithError(six).ErrorKnown);
    EXPECT_EQ(montecarlo::MeanWithError(six).SamplesNeeded, 100u);

    for (const std::vector<double>& few :
         {std::vector<double>{}, std::vector<double>{3.0}, std::vector<double>{1.0, 2.0, 4.0}}) {
        SCOPED_TRACE(few.size());
        const montecarlo::MeanAndError mean = montecarlo::MeanWithError(few);
        EXPECT_FALSE(mean.ErrorKnown);
        EXPECT_EQ(mean.StandardError, 0.0);
        EXPECT_GT(mean.SamplesNeeded, few.size());
        if (few.size() == 1) {
            EXPECT_EQ(mean.Mean, 3.0);
        }
        const montecarlo::MeanAndError fluctuation = montecarlo::FluctuationWithError(few);
        EXPECT_FALSE(fluctuation.ErrorKnown);
        EXPECT_GT(fluctuation.SamplesNeeded, few.size());
    }
    // Independent samples still need a hundred before the window is trusted.
    montecarlo::Xoshiro256StarStar generator(21);
    std::vector<double> independent(400);
    for (double& v : independent) v = generator.NextDouble();
    const montecarlo::MeanAndError sixty =
        montecarlo::MeanWithError(std::span<const double>(independent).first(60));
    EXPECT_FALSE(sixty.ErrorKnown);
    EXPECT_EQ(sixty.SamplesNeeded, 100u);
    EXPECT_TRUE(montecarlo::MeanWithError(independent).ErrorKnown);
}

// ---- Functions of several means: the Binder cumulant's jackknife ----------

// The cumulant 1 - <x^4> / (3 <x^2>^2) of an AR(1) series with uniform
// kicks is exactly 0.4 (1 - a^2) / (1 + a^2) (its excess kurtosis is that of
// the kicks, -1.2, times (1 - a^2)^2 / (1 - a^4)), a ratio whose plain value
// from a short run is biased. 400 series with tau_int 10 and n 2000: the
// pooled jackknife value lies within 2.5 pooled standard errors of it and
// the one-sigma intervals cover it 58 to 78 % of the time. A function of
// series that never change is exact, with an error of 0.
TEST(FunctionOfMeansWithError, TheCumulantOfAKnownSeriesAndItsErrorCovers) {
    const double tau = 10.0;
    const std::size_t n = 2000;
    const int replicas = 400;
    const auto cumulant = [](std::span<const double> mean) {
        return 1.0 - mean[1] / (3.0 * mean[0] * mean[0]);
    };
    std::vector<double> squares(n), fourths(n);
    Replicas cumulants;
    double exact = 0.0;
    for (int r = 0; r < replicas; ++r) {
        Ar1 process(tau, 7000 + static_cast<std::uint64_t>(r));
        exact = 0.4 * (1.0 - process.a * process.a) / (1.0 + process.a * process.a);
        for (std::size_t i = 0; i < n; ++i) {
            const double x = process.Next();
            squares[i] = x * x;
            fourths[i] = squares[i] * squares[i];
        }
        const montecarlo::PreparedSeries m2(squares), m4(fourths);
        const montecarlo::PreparedSeries* const moments[] = {&m2, &m4};
        cumulants.Add(montecarlo::FunctionOfMeansWithError(moments, cumulant), exact);
    }
    cumulants.ExpectCover("cumulant", exact);

    const std::vector<double> ones(500, 1.0);
    const montecarlo::PreparedSeries frozen(ones);
    const montecarlo::PreparedSeries* const both[] = {&frozen, &frozen};
    const montecarlo::MeanAndError ordered = montecarlo::FunctionOfMeansWithError(both, cumulant);
    EXPECT_DOUBLE_EQ(ordered.Mean, 2.0 / 3.0);
    EXPECT_EQ(ordered.StandardError, 0.0);
    EXPECT_TRUE(ordered.ErrorKnown);
}

// ---- The start of the averaged part, and drift ----------------------------

// Series of AR(1) (tau_int 5, 20,000 samples) with what a run adds at its
// start: nothing, a relaxation from 10 sigma with a time of 200 samples, or a
// slow drift of half a sigma over the whole run. Eight seeds each.
TEST(ChooseEquilibration, SkipsTheRelaxationAndWarnsOfDrift) {
    const std::size_t n = 20000;
    enum Kind { Stationary, Relaxing, Drifting };
    for (Kind kind : {Stationary, Relaxing, Drifting}) {
        for (std::uint64_t seed = 1; seed <= 8; ++seed) {
            SCOPED_TRACE("kind " + std::to_string(kind) + ", seed " + std::to_string(seed));
            Ar1 process(5.0, 700 + seed);
            const double sigma = std::sqrt(1.0 / (1.0 - process.a * process.a));
            std::vector<double> series(n);
            for (std::size_t i = 0; i < n; ++i) {
                const double t = static_cast<double>(i);
                series[i] = process.Next();
                if (kind == Relaxing) series[i] += 10.0 * sigma * std::exp(-t / 200.0);
                if (kind == Drifting) series[i] += 0.5 * sigma * t / static_cast<double>(n);
            }
            const montecarlo::Equilibration choice = montecarlo::ChooseEquilibration(series);
            EXPECT_EQ(choice.Drifts, kind == Drifting);
            if (kind == Stationary) {
                EXPECT_LE(choice.Start, n / 4);
            }
            if (kind == Relaxing) {
                // Past the steep part, and what is left of the relaxation is
                // well inside the error of the mean.
                EXPECT_GE(choice.Start, 400u);
                EXPECT_LE(choice.Start, 3000u);
                const montecarlo::MeanAndError mean = montecarlo::MeanWithError(
                    std::span<const double>(series).subspan(choice.Start));
                EXPECT_LE(std::abs(mean.Mean), 3.0 * mean.StandardError);
            }
        }
    }
    // With several series the slowest decides: a fast one alone would start earlier.
    Ar1 fast(2.0, 11), slow(2.0, 12);
    std::vector<double> quick(n), late(n);
    for (std::size_t i = 0; i < n; ++i) {
        quick[i] = fast.Next() + 10.0 * std::exp(-static_cast<double>(i) / 20.0);
        late[i] = slow.Next() + 10.0 * std::exp(-static_cast<double>(i) / 600.0);
    }
    const std::span<const double> both[] = {quick, late};
    const std::size_t alone = montecarlo::ChooseEquilibration(quick).Start;
    const std::size_t together = montecarlo::ChooseEquilibration(both).Start;
    EXPECT_GT(together, alone);
    EXPECT_GE(together, 1500u);
    EXPECT_EQ(montecarlo::ChooseEquilibration(std::vector<double>{}).Start, 0u);
}

// What a start with overlapping particles gives: a handful of values some
// 10^11 above an AR(1) series (tau_int 4, 20,000 samples), which an
// autocorrelation window takes for uncorrelated noise. Over 200 seeds the
// start chosen lies past every one of them, and the bars of the means from
// there hold the true mean of 0 about two times in three.
TEST(ChooseEquilibration, NeverStartsInsideAHugeTransient) {
    constexpr std::size_t n = 20000;
    constexpr int kReplicas = 200;
    int known = 0, covered = 0;
    for (int replica = 0; replica < kReplicas; ++replica) {
        SCOPED_TRACE(replica);
        Ar1 process(4.0, 9100 + static_cast<std::uint64_t>(replica));
        const std::size_t transient = 5 + static_cast<std::size_t>(replica % 60);
        std::vector<double> series(n);
        for (std::size_t i = 0; i < n; ++i)
            series[i] = process.Next() + (i < transient ? 1e11 / static_cast<double>(i + 1) : 0.0);
        const montecarlo::Equilibration choice = montecarlo::ChooseEquilibration(series);
        ASSERT_GE(choice.Start, transient);
        EXPECT_GE(choice.Settled, transient);
        const montecarlo::MeanAndError mean =
            montecarlo::MeanWithError(std::span<const double>(series).subspan(choice.Start));
        if (!mean.ErrorKnown) continue;
        ++known;
        if (std::abs(mean.Mean) <= mean.StandardError) ++covered;
    }
    const double coverage = static_cast<double>(covered) / known;
    std::printf("past a huge transient: %d of %d with an error, coverage %.3f\n", known, kReplicas,
                coverage);
    EXPECT_EQ(known, kReplicas);
    EXPECT_GE(coverage, 0.58);
    EXPECT_LE(coverage, 0.78);
}

// ---- The words beside a number --------------------------------------------

TEST(ValueWithError, SaysTheErrorItsTimeAndItsSamplesOrThatTheRunIsTooShort) {
    auto known = [](double mean, double error, double tau, double effective) {
        montecarlo::MeanAndError v;
        v.Mean = mean;
        v.StandardError = error;
        v.ErrorKnown = true;
        v.TauInt = tau;
        v.EffectiveSamples = effective;
        return v;
    };
    montecarlo::MeanAndError tooShort;
    tooShort.Mean = -1.0398;
    tooShort.SamplesNeeded = 118000;
    montecarlo::MeanAndError frozen = known(-2.0, 0.0, 0.5, 1600);
    frozen.Samples = 1600;
    const montecarlo::SampleSpacing steps{"steps", 1.0, 0};
    const montecarlo::SampleSpacing sweeps{"sweeps", 1.0, 0};
    struct Case {
        montecarlo::MeanAndError value;
        montecarlo::SampleSpacing spacing;
        const char* unit;
        const char* text;
    };
    const Case cases[] = {
        {known(-1.0512, 0.0041, 12.2, 840.4), steps, "",
         "-1.051 \u00b1 0.004 (tau_int 12 steps, 840 effective samples)"},
        // Two figures of an error that starts with 1 or 2, one otherwise.
        {known(-824.26, 4.3, 1234.4, 20.4), steps, "K",
         "-824 \u00b1 4 K (tau_int 1234 steps, 20 effective samples)"},
        {known(-69.2, 25.4, 300, 50), steps, "K",
         "-69 \u00b1 25 K (tau_int 300 steps, 50 effective samples)"},
        {known(12345.6, 456, 3, 900), steps, "",
         "12300 \u00b1 500 (tau_int 3 steps, 900 effective samples)"},
        {known(0.98697, 0.00143, 3.14159, 255), sweeps, "",
         "0.9870 \u00b1 0.0014 (tau_int 3.1 sweeps, 255 effective samples)"},
        {known(-0.0001, 0.004, 0.5, 1000), sweeps, "",
         "0.000 \u00b1 0.004 (tau_int 0.5 sweeps, 1000 effective samples)"},
        // Too short: the run length asked for counts what came before the
        // series, and is rounded up to two figures.
        {tooShort,
         {"steps", 1.0, 15000},
         "",
         "-1.04 (too short for an error bar: run at least 140000 steps)"},
        {tooShort,
         {"sweeps", 0.5, 0},
         "K",
         "-1.04 K (too short for an error bar: run at least 59000 sweeps)"},
        {frozen, sweeps, "", "-2 \u00b1 0 (no change over 1600 sweeps)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(montecarlo::ValueWithError(c.value, c.spacing, c.unit), c.text);
    }
    EXPECT_EQ(montecarlo::NumberWithError(known(-1.0512, 0.0041, 12, 840)), "-1.051 \u00b1 0.004");
    EXPECT_EQ(montecarlo::NumberWithError(tooShort), "-1.04");
    // Scaling to per particle or to units of epsilon keeps the error's share.
    const montecarlo::MeanAndError scaled = montecarlo::Scaled(known(-100, 4, 2, 50), -0.5);
    EXPECT_EQ(scaled.Mean, 50.0);
    EXPECT_EQ(scaled.StandardError, 2.0);
    EXPECT_EQ(scaled.TauInt, 2.0);
}

TEST(Describe, MeanAndDeviationOfIndependentValues) {
    const std::vector<double> values = {1.0, 2.0, 3.0, 4.0};
    const montecarlo::MeanAndDeviation d = montecarlo::Describe(values);
    EXPECT_DOUBLE_EQ(d.Mean, 2.5);
    EXPECT_DOUBLE_EQ(d.StandardDeviation, std::sqrt(5.0 / 3.0));
    EXPECT_EQ(montecarlo::Describe(std::vector<double>{5.0}).StandardDeviation, 0.0);
}

TEST(ParallelMap, ResultsComeBackInJobOrderAndFailuresReachTheCaller) {
    const std::function<std::uint64_t(std::size_t)> job = [](std::size_t i) {
        montecarlo::Xoshiro256StarStar generator(i);
        std::uint64_t last = 0;
        for (int k = 0; k < 1000; ++k) last = generator.Next();
        return last;
    };
    const std::vector<std::uint64_t> serial = montecarlo::ParallelMap(64, job, 1);
    const std::vector<std::uint64_t> parallel = montecarlo::ParallelMap(64, job, 4);
    EXPECT_EQ(serial, parallel);
    EXPECT_NE(serial[0], serial[1]);

    const std::function<int(std::size_t)> failing = [](std::size_t i) -> int {
        if (i == 5) throw std::runtime_error("job 5");
        return static_cast<int>(i);
    };
    EXPECT_THROW(montecarlo::ParallelMap(16, failing, 3), std::runtime_error);
    EXPECT_TRUE(montecarlo::ParallelMap(0, failing).empty());
}

// Results reach take in job order on every thread count, with no more than
// 2 x threads of them started and not yet taken; take can end the sweep early,
// and a failure anywhere reaches the caller after the threads have ended.
TEST(ParallelForEachInOrder, HandsResultsOverInOrderWithFewHeldAtOnce) {
    for (unsigned threads : {1u, 2u, 4u}) {
        std::atomic<int> held{0}, mostHeld{0}, started{0};
        const std::function<std::uint64_t(std::size_t)> job = [&](std::size_t i) {
            ++started;
            const int now = ++held;
            for (int most = mostHeld; now > most && !mostHeld.compare_exchange_weak(most, now);) {
            }
            montecarlo::Xoshiro256StarStar generator(i);
            std::uint64_t last = 0;
            // Uneven lengths, so that later jobs finish before earlier ones.
            for (std::size_t k = 0; k < 200 + 5000 * (i % 3); ++k) last = generator.Next();
            return last;
        };
        std::vector<std::size_t> order;
        std::vector<std::uint64_t> values;
        const std::function<bool(std::size_t, std::uint64_t &&)> take = [&](std::size_t i,
                                                                            std::uint64_t&& value) {
            --held;
            order.push_back(i);
            values.push_back(value);
            return true;
        };
        EXPECT_TRUE(montecarlo::ParallelForEachInOrder(40, job, take, threads));
        std::vector<std::size_t> expected(40);
        for (std::size_t i = 0; i < 40; ++i) expected[i] = i;
        EXPECT_EQ(order, expected) << threads;
        EXPECT_LE(mostHeld.load(), static_cast<int>(2 * threads)) << threads;
        EXPECT_EQ(values, montecarlo::ParallelMap(40, job, 1)) << threads;

        // Ending early: no job starts long after take said stop.
        started = 0;
        const std::function<bool(std::size_t, std::uint64_t &&)> stopAtThree =
            [](std::size_t i, std::uint64_t&&) { return i < 3; };
        EXPECT_FALSE(montecarlo::ParallelForEachInOrder(1000, job, stopAtThree, threads));
        EXPECT_LE(started.load(), static_cast<int>(4 + 2 * threads)) << threads;

        const std::function<std::uint64_t(std::size_t)> failing =
            [](std::size_t i) -> std::uint64_t {
            if (i == 5) throw std::runtime_error("job 5");
            return i;
        };
        EXPECT_THROW(montecarlo::ParallelForEachInOrder(16, failing, take, threads),
                     std::runtime_error);
        const std::function<bool(std::size_t, std::uint64_t &&)> takeFails =
            [](std::size_t i, std::uint64_t&&) -> bool {
            if (i == 2) throw std::bad_alloc();
            return true;
        };
        EXPECT_THROW(montecarlo::ParallelForEachInOrder(16, job, takeFails, threads),
                     std::bad_alloc);
    }
}

TEST(RunsAtOnce, IsTheThreadsAskedForWithinRunsAndMemory) {
    EXPECT_EQ(montecarlo::RunsAtOnce(4, 10, 100, std::nullopt), 4u);
    EXPECT_EQ(montecarlo::RunsAtOnce(4, 2, 100, std::nullopt), 2u);
    EXPECT_EQ(montecarlo::RunsAtOnce(4, 10, 100, 250), 2u);
    EXPECT_EQ(montecarlo::RunsAtOnce(4, 10, 100, 99), 0u);
    EXPECT_EQ(montecarlo::RunsAtOnce(256, 1000, 1, INT64_MAX), 256u);
    EXPECT_GE(montecarlo::RunsAtOnce(0, 1000, 1, std::nullopt), 1u);
}

// The generators' names and the seed every face reads (the runners, the
// Lab's boxes, the page): a decimal whole number that fits 64 bits, nothing else.
TEST(Generators, NamesAndSeedsAreReadStrictly) {
    EXPECT_EQ(montecarlo::GeneratorNamed("program"), montecarlo::Generator::Program);
    EXPECT_EQ(montecarlo::GeneratorNamed("independent"), montecarlo::Generator::Independent);
    for (const char* bad : {"", "Program", "xoshiro", "independent "})
        EXPECT_FALSE(montecarlo::GeneratorNamed(bad)) << bad;
    for (montecarlo::Generator g :
         {montecarlo::Generator::Program, montecarlo::Generator::Independent})
        EXPECT_EQ(montecarlo::GeneratorNamed(montecarlo::GeneratorName(g)), g);
    EXPECT_EQ(montecarlo::ParseSeed("0"), 0u);
    EXPECT_EQ(montecarlo::ParseSeed("18446744073709551615"), 18446744073709551615ull);
    for (const char* bad : {"", "-1", "+5", "1.5", "12abc", "1e3", " 3", "7 ", "0x10",
                            "18446744073709551616", "000000000000000000001"})
        EXPECT_FALSE(montecarlo::ParseSeed(bad)) << bad;
}

}  // namespace
