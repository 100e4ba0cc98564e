// The Ising experiment engine: its defaults make the window's moves, its
// bookkeeping matches the lattice, it can be steered between sweeps, a
// parallel sweep equals the serial one, and its averages agree with the exact
// answers of a 4 x 4 lattice enumerated state by state.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

#include "ising/Experiment.h"
#include "ising/IsingMagnet.h"
#include "ising/UniformRandom.h"

namespace {

using ising::ExperimentRun;
using ising::ExperimentSettings;
using ising::GeneratorKind;
using ising::StartPattern;

// The window's run, step by step: what it leaves after each step.
class StepRecorder : public ising::RunObserver {
  public:
    std::vector<ising::Lattice> after;  // lattice after each step
    void ClearPlot() override {}
    void DrawCircle(float, float, float) override {}
    bool AskToBegin() override { return true; }
    void ShowStatus(const std::string&) override {}
    bool YieldEvents() override { return true; }
    void Beep() override {}
    void AfterStep(int, const ising::Lattice& lattice, const ising::StepOutcome&) override {
        after.push_back(lattice);
    }
};

TEST(ProgramGenerator, DiscardMovesOnAsManyDrawsAsNextWould) {
    for (std::uint64_t count : {0ull, 1ull, 2ull, 63ull, 64ull, 1000ull, 9001ull, 123457ull}) {
        ising::UniformGenerator stepped, jumped;
        for (std::uint64_t i = 0; i < count; ++i) stepped.Next();
        jumped.Discard(count);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(jumped.Next(), stepped.Next()) << count;
    }
}

// Two successive clicks of "Simple Ising Magnet" after a program start, and the
// experiment's first and second runs with the defaults: every step leaves the
// same lattice.
TEST(ExperimentDefaults, MakeTheWindowsMovesStepByStepInSuccessiveRuns) {
    for (double temperature : {0.1, 1.0, 2.27, 3.5, 1e6}) {
        ising::UniformGenerator windowGenerator;
        std::uint64_t firstDraw = 0;
        for (int click = 0; click < 2; ++click) {
            StepRecorder window;
            ASSERT_EQ(ising::Run(1.0 / temperature, windowGenerator, window),
                      ising::RunEnd::Completed);
            ExperimentSettings settings;
            settings.Temperature = temperature;
            settings.FirstDraw = firstDraw;
            firstDraw += ising::DrawsPerRun(settings);
            ExperimentRun run(settings);
            ASSERT_EQ(window.after.size(), 3000u);
            for (std::size_t step = 0; step < window.after.size(); ++step) {
                ASSERT_EQ(run.Advance(1), 1);
                const ising::Lattice& expected = window.after[step];
                ASSERT_EQ(run.UpCount(), expected.upCount) << temperature << " step " << step;
                for (int x = 1; x <= 20; ++x)
                    for (int y = 1; y <= 20; ++y)
                        ASSERT_EQ(run.Spin(x, y), expected.spins[x][y])
                            << "T " << temperature << " click " << click << " step " << step;
            }
            EXPECT_TRUE(run.Finished());
            EXPECT_EQ(run.Advance(1), 0);
        }
        EXPECT_EQ(firstDraw, 18000u);
    }
}

// M and E kept step by step must equal the sums over the final lattice, for
// every start and generator, odd and even edges (the ghost lines are right too,
// or the energy drifts).
TEST(ExperimentBookkeeping, MagnetisationAndEnergyMatchTheLattice) {
    struct Case {
        int edge;
        StartPattern start;
        GeneratorKind generator;
        double temperature;
    };
    const Case cases[] = {
        {5, StartPattern::Half, GeneratorKind::Program, 2.0},
        {5, StartPattern::Random, GeneratorKind::Independent, 2.5},
        {2, StartPattern::Up, GeneratorKind::Independent, 10.0},
        {2, StartPattern::Random, GeneratorKind::Program, 5.0},
        {16, StartPattern::Up, GeneratorKind::Program, 2.0},
        {33, StartPattern::Random, GeneratorKind::Independent, 2.27},
    };
    for (const Case& c : cases) {
        ExperimentSettings settings;
        settings.Edge = c.edge;
        settings.Start = c.start;
        settings.Generator = c.generator;
        settings.Temperature = c.temperature;
        settings.Steps = 50 * ising::SiteCount(settings) + 3;
        ExperimentRun run(settings);
        const auto check = [&](const char* when) {
            std::int64_t magnetisation = 0, energy = 0;
            for (int y = 1; y <= c.edge; ++y) {
                for (int x = 1; x <= c.edge; ++x) {
                    const int right = run.Spin(x % c.edge + 1, y);
                    const int up = run.Spin(x, y % c.edge + 1);
                    magnetisation += run.Spin(x, y);
                    energy -= run.Spin(x, y) * (right + up);
                }
            }
            EXPECT_EQ(run.Magnetisation(), magnetisation) << c.edge << ' ' << when;
            EXPECT_EQ(run.Energy(), energy) << c.edge << ' ' << when;
        };
        check("at the start");
        run.RunToEnd();
        check("at the end");
        EXPECT_GT(run.Accepted(), 0) << c.edge;
        ASSERT_EQ(run.Trace().size(), 51u);
        EXPECT_FALSE(run.Trace().back().Whole);
        EXPECT_EQ(run.Trace().back().Energy, run.Energy());
        const std::vector<std::int8_t> picture = run.Spins();
        ASSERT_EQ(picture.size(), static_cast<std::size_t>(c.edge * c.edge));
        EXPECT_EQ(picture[static_cast<std::size_t>(c.edge + 1)],
                  run.Spin(2, 2));  // row 2, column 2
    }
}

TEST(ExperimentStart, PatternsGiveTheirLattices) {
    ExperimentSettings settings;
    settings.Edge = 7;
    settings.Start = StartPattern::Half;
    ExperimentRun half(settings);
    EXPECT_EQ(half.UpCount(), 21);  // rows 1..3
    EXPECT_EQ(half.Spin(4, 3), 1);
    EXPECT_EQ(half.Spin(4, 4), -1);
    settings.Start = StartPattern::Up;
    ExperimentRun up(settings);
    EXPECT_EQ(up.UpCount(), 49);
    EXPECT_EQ(up.Energy(), -2 * 49);
    settings.Start = StartPattern::Random;
    settings.Edge = 100;
    for (GeneratorKind generator : {GeneratorKind::Program, GeneratorKind::Independent}) {
        settings.Generator = generator;
        ExperimentRun random(settings);
        // 10,000 fair coins: 5000 +/- 50; five standard deviations.
        EXPECT_NEAR(static_cast<double>(random.UpCount()), 5000.0, 250.0);
    }
}

// The temperature changes only at a sweep's start, and the trace says which
// temperature each sweep ran at; a hot sweep accepts more flips.
TEST(ExperimentSteering, TemperatureChangesBetweenSweepsAndTheTraceRecordsIt) {
    ExperimentSettings settings;
    settings.Edge = 10;
    settings.Temperature = 0.5;
    settings.Start = StartPattern::Up;
    settings.Generator = GeneratorKind::Independent;
    settings.Steps = 40 * 100;
    ExperimentRun run(settings);
    run.AdvanceSweeps(10);
    const std::int64_t coldAccepted = run.Accepted();
    run.Advance(50);
    run.SetTemperature(50.0);  // mid-sweep: the rest of sweep 11 stays cold
    run.AdvanceSweeps(1);
    EXPECT_EQ(run.StepsDone(), 1100);
    run.AdvanceSweeps(10);
    const std::int64_t hotAccepted = run.Accepted() - coldAccepted;
    run.SetTemperature(0.5);
    run.RunToEnd();
    const std::vector<ising::SweepRecord>& trace = run.Trace();
    ASSERT_EQ(trace.size(), 40u);
    for (std::size_t sweep = 0; sweep < trace.size(); ++sweep) {
        const double expected = sweep < 11 ? 0.5 : sweep < 21 ? 50.0 : 0.5;
        EXPECT_EQ(trace[sweep].Temperature, expected) << sweep;
        EXPECT_EQ(trace[sweep].Step, static_cast<std::int64_t>(sweep + 1) * 100);
    }
    EXPECT_LT(coldAccepted, 50);
    EXPECT_GT(hotAccepted, 800);
    const ising::Observables mixed = ising::Summarize(trace, 100, 0);
    EXPECT_FALSE(mixed.OneTemperature);
    EXPECT_TRUE(ising::Summarize(trace, 100, 21).OneTemperature);
}

TEST(ExperimentSteering, StopFromAnotherThreadEndsTheRun) {
    ExperimentSettings settings;
    settings.Edge = 1000;
    settings.Generator = GeneratorKind::Independent;
    settings.Steps = 1000 * settings.Edge * static_cast<std::int64_t>(settings.Edge);
    ExperimentRun run(settings);
    std::atomic<bool> started{false};
    std::thread worker([&] {
        started = true;
        run.RunToEnd();
    });
    while (!started) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    run.RequestStop();
    worker.join();
    EXPECT_TRUE(run.Stopped());
    EXPECT_FALSE(run.Finished());
    EXPECT_LT(run.StepsDone(), settings.Steps);
    EXPECT_EQ(run.Advance(100), 0);
}

// Averages from a made-up trace, worked by hand: the partial sweep and the
// equilibration sweep are left out; C and chi use the population variance.
TEST(ExperimentAverages, FollowTheStatedDefinitions) {
    const std::int64_t sites = 4;
    const double t = 2.0;
    const std::vector<ising::SweepRecord> trace = {
        {4, t, 4, -8, true},    // equilibration, left out
        {8, t, 2, -4, true},    // |m| 0.5, e -1
        {12, t, -4, -8, true},  // |m| 1,   e -2
        {16, t, 0, 0, true},    // |m| 0,   e 0
        {18, t, 4, -8, false},  // partial, left out
    };
    const ising::Observables a = ising::Summarize(trace, sites, 1);
    EXPECT_EQ(a.Samples, 3u);
    EXPECT_DOUBLE_EQ(a.AbsMagnetisation.Mean, 0.5);
    EXPECT_DOUBLE_EQ(a.EnergyPerSpin.Mean, -1.0);
    // <e^2> - <e>^2 = 5/3 - 1 = 2/3; C = 4 * 2/3 / 4.
    EXPECT_DOUBLE_EQ(a.HeatCapacity.Mean, 2.0 / 3.0);
    // <m^2> - <|m|>^2 = 1.25/3 - 0.25 = 1/6; chi = 4 * 1/6 / 2.
    EXPECT_DOUBLE_EQ(a.Susceptibility.Mean, 1.0 / 3.0);
    EXPECT_EQ(a.Temperature, t);
}

TEST(ExperimentSweep, ParallelRunsEqualSerialRunsAndFollowTheSeedRule) {
    for (GeneratorKind generator : {GeneratorKind::Program, GeneratorKind::Independent}) {
        ExperimentSettings base;
        base.Edge = 8;
        base.Generator = generator;
        base.Seed = 99;
        base.Start = StartPattern::Random;
        base.Steps = 200 * 64;
        base.EquilibrationSweeps = 20;
        const std::vector<double> temperatures = {1.5, 2.27, 3.0};
        const auto runs = ising::SweepSettings(base, temperatures, 3);
        ASSERT_EQ(runs.size(), 9u);
        const auto serial = ising::RunExperiments(runs, true, 1);
        const auto parallel = ising::RunExperiments(runs, true, 2);
        for (std::size_t i = 0; i < runs.size(); ++i) {
            EXPECT_EQ(runs[i].Temperature, temperatures[i / 3]);
            if (generator == GeneratorKind::Independent) {
                EXPECT_EQ(runs[i].Seed, 99 + i);
            } else {
                EXPECT_EQ(runs[i].FirstDraw, i * (64 + 3 * 200 * 64));
            }
            EXPECT_EQ(serial[i].FinalEnergy, parallel[i].FinalEnergy);
            EXPECT_EQ(serial[i].Accepted, parallel[i].Accepted);
            EXPECT_EQ(serial[i].Averages.AbsMagnetisation.Mean,
                      parallel[i].Averages.AbsMagnetisation.Mean);
            EXPECT_EQ(serial[i].Averages.HeatCapacity.StandardError,
                      parallel[i].Averages.HeatCapacity.StandardError);
            ASSERT_EQ(serial[i].Trace.size(), parallel[i].Trace.size());
            for (std::size_t s = 0; s < serial[i].Trace.size(); ++s)
                ASSERT_EQ(serial[i].Trace[s].Magnetisation, parallel[i].Trace[s].Magnetisation);
        }
        // Runs of a sweep are not copies of one another.
        EXPECT_NE(serial[0].Trace, serial[1].Trace);
        // A program-generator run continues where the one before it stopped.
        if (generator == GeneratorKind::Program) {
            ising::UniformGenerator continued;
            continued.Discard(runs[1].FirstDraw);
            ising::UniformGenerator jumped;
            jumped.Discard(runs[0].FirstDraw + ising::DrawsPerRun(runs[0]));
            EXPECT_EQ(continued.Next(), jumped.Next());
        }
    }
}

// Exact averages of the 4 x 4 periodic lattice, summed over all 2^16 states.
struct ExactValues {
    double absMagnetisation, energyPerSpin, heatCapacity, susceptibility;
};

ExactValues Enumerate4x4(double temperature) {
    constexpr int edge = 4, sites = 16;
    double z = 0, sumAbsM = 0, sumM2 = 0, sumE = 0, sumE2 = 0;
    // Energies lie in -32..32: subtract the ground energy so the weights stay moderate.
    for (std::uint32_t state = 0; state < (1u << sites); ++state) {
        auto spin = [&](int x, int y) {
            return ((state >> (((y + edge) % edge) * edge + (x + edge) % edge)) & 1u) ? 1 : -1;
        };
        int m = 0, e = 0;
        for (int y = 0; y < edge; ++y)
            for (int x = 0; x < edge; ++x) {
                m += spin(x, y);
                e -= spin(x, y) * (spin(x + 1, y) + spin(x, y + 1));
            }
        const double weight = std::exp(-(e + 32) / temperature);
        const double mm = std::abs(m) / 16.0, ee = e / 16.0;
        z += weight;
        sumAbsM += weight * mm;
        sumM2 += weight * mm * mm;
        sumE += weight * ee;
        sumE2 += weight * ee * ee;
    }
    const double absM = sumAbsM / z, m2 = sumM2 / z, e = sumE / z, e2 = sumE2 / z;
    return {absM, e, sites * (e2 - e * e) / (temperature * temperature),
            sites * (m2 - absM * absM) / temperature};
}

TEST(ExactEnumeration, HandWorkedPointsOfTheFourByFourLattice) {
    // At T -> 0 only the two ground states count: |m| = 1, e = -2, no fluctuation.
    const ExactValues cold = Enumerate4x4(0.05);
    EXPECT_NEAR(cold.absMagnetisation, 1.0, 1e-12);
    EXPECT_NEAR(cold.energyPerSpin, -2.0, 1e-12);
    // At very high T every state is equally likely: <e> -> 0, <m^2> = 1/16.
    const ExactValues hot = Enumerate4x4(1e9);
    EXPECT_NEAR(hot.energyPerSpin, 0.0, 1e-6);
    EXPECT_NEAR(hot.susceptibility * 1e9 / 16.0 + hot.absMagnetisation * hot.absMagnetisation,
                1.0 / 16.0, 1e-9);
}

// The sampled averages agree with the exact ones within three standard
// errors at three temperatures (below, near and above Tc). Fixed seeds;
// 400,000 sweeps after 1000 left out. Twelve comparisons at 3 standard errors:
// a correct sampler fails one by chance in about 3 % of seeds, so a failure
// here points at the sampler, the bookkeeping or the error bars.
class FourByFourAgainstExact : public ::testing::TestWithParam<GeneratorKind> {};

TEST_P(FourByFourAgainstExact, AveragesAgreeWithinThreeStandardErrors) {
    const double temperatures[] = {1.5, 2.27, 3.5};
    for (std::size_t point = 0; point < 3; ++point) {
        const double temperature = temperatures[point];
        ExperimentSettings settings;
        settings.Edge = 4;
        settings.Temperature = temperature;
        settings.Start = StartPattern::Random;
        settings.Generator = GetParam();
        settings.Seed = 1234 + point;
        settings.FirstDraw = point * 10'000'000;
        settings.Steps = 401'000 * 16;
        settings.EquilibrationSweeps = 1000;
        const ising::Observables a = ising::RunExperiment(settings, false).Averages;
        const ExactValues exact = Enumerate4x4(temperature);
        struct Row {
            const char* name;
            montecarlo::MeanAndError sampled;
            double exact;
        };
        const Row rows[] = {{"<|m|>", a.AbsMagnetisation, exact.absMagnetisation},
                            {"<E>/N", a.EnergyPerSpin, exact.energyPerSpin},
                            {"C", a.HeatCapacity, exact.heatCapacity},
                            {"chi", a.Susceptibility, exact.susceptibility}};
        for (const Row& row : rows) {
            const double deviation = row.sampled.Mean - row.exact;
            std::printf("%-11s T %-4g %-5s sampled %.6f +/- %.6f exact %.6f (%+.2f errors)\n",
                        std::string(ising::GeneratorName(GetParam())).c_str(), temperature,
                        row.name, row.sampled.Mean, row.sampled.StandardError, row.exact,
                        deviation / row.sampled.StandardError);
            // The error bars are real and small enough for the comparison to mean something.
            EXPECT_GT(row.sampled.StandardError, 0.0) << row.name << " at " << temperature;
            EXPECT_LT(row.sampled.StandardError, 0.03 * std::abs(row.exact) + 1e-4)
                << row.name << " at " << temperature;
            EXPECT_LE(std::abs(deviation), 3.0 * row.sampled.StandardError)
                << row.name << " at " << temperature << ": sampled " << row.sampled.Mean << " +/- "
                << row.sampled.StandardError << ", exact " << row.exact;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(BothGenerators, FourByFourAgainstExact,
                         ::testing::Values(GeneratorKind::Independent, GeneratorKind::Program),
                         [](const auto& info) {
                             return std::string(ising::GeneratorName(info.param));
                         });

}  // namespace
