// The shared Monte Carlo pieces against published reference outputs and exact
// answers: the generators, block averaging and the parallel sweep's order.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

#include "montecarlo/Fft.h"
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

// An AR(1) series x(t) = a x(t-1) + noise has a known integrated
// autocorrelation: the true standard error of its mean is
// sigma_x * sqrt((1 + a) / (1 - a) / n). Block averaging must find it, where
// the naive error would be sqrt(19) = 4.4 times too small at a = 0.9.
TEST(Statistics, BlockAverageFindsTheErrorOfACorrelatedSeries) {
    const double a = 0.9;
    const std::size_t n = 1 << 18;
    montecarlo::Xoshiro256StarStar generator(7);
    std::vector<double> series(n);
    double x = 0.0;
    for (double& value : series) {
        // Box-Muller normal deviate of unit variance.
        const double u1 = 1.0 - generator.NextDouble();
        const double u2 = generator.NextDouble();
        const double normal = std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
        x = a * x + normal;
        value = x;
    }
    const double sigmaX = std::sqrt(1.0 / (1.0 - a * a));
    const double expected = sigmaX * std::sqrt((1.0 + a) / (1.0 - a) / static_cast<double>(n));
    const montecarlo::MeanAndError result = montecarlo::BlockAverage(series);
    EXPECT_NEAR(result.Mean, 0.0, 4.0 * expected);
    EXPECT_NEAR(result.StandardError, expected, 0.25 * expected);
    EXPECT_GE(result.BlockLength, 16u);
    EXPECT_GE(result.Blocks, 16u);
}

TEST(Statistics, FluctuationOfIndependentValuesIsTheirVariance) {
    // Uniform [0, 1): variance 1/12, and the jackknife error of the sample
    // variance is sqrt((mu4 - sigma^4) / n) = sqrt((1/80 - 1/144) / n).
    const std::size_t n = 1 << 16;
    montecarlo::Xoshiro256StarStar generator(11);
    std::vector<double> series(n);
    for (double& value : series) value = generator.NextDouble();
    const montecarlo::MeanAndError result = montecarlo::BlockFluctuation(series);
    const double expectedError = std::sqrt((1.0 / 80.0 - 1.0 / 144.0) / static_cast<double>(n));
    EXPECT_NEAR(result.Mean, 1.0 / 12.0, 4.0 * expectedError);
    EXPECT_NEAR(result.StandardError, expectedError, 0.3 * expectedError);
}

TEST(Statistics, DescribeAndDegenerateSeries) {
    const std::vector<double> values = {1.0, 2.0, 3.0, 4.0};
    const montecarlo::MeanAndDeviation d = montecarlo::Describe(values);
    EXPECT_DOUBLE_EQ(d.Mean, 2.5);
    EXPECT_DOUBLE_EQ(d.StandardDeviation, std::sqrt(5.0 / 3.0));
    EXPECT_EQ(montecarlo::Describe(std::vector<double>{5.0}).StandardDeviation, 0.0);
    const montecarlo::MeanAndError empty = montecarlo::BlockAverage(std::vector<double>{});
    EXPECT_EQ(empty.Mean, 0.0);
    EXPECT_EQ(empty.StandardError, 0.0);
    const montecarlo::MeanAndError one = montecarlo::BlockAverage(std::vector<double>{3.0});
    EXPECT_EQ(one.Mean, 3.0);
    EXPECT_EQ(one.StandardError, 0.0);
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

}  // namespace
