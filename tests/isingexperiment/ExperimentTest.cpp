// The Ising experiment engine: its defaults make the window's moves, its
// bookkeeping matches the lattice, it can be steered between sweeps, a
// parallel sweep equals the serial one, and its averages agree with the exact
// answers of a 4 x 4 lattice enumerated state by state.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ising/Experiment.h"
#include "ising/IsingMagnet.h"
#include "ising/UniformRandom.h"
#include "tests/isingexperiment/FiniteLattice.h"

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
    EXPECT_TRUE(run.SetTemperature(50.0));  // mid-sweep: the rest of sweep 11 stays cold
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
    // A start chosen from the data comes after the last change.
    const ising::Observables chosen = ising::Summarize(trace, 100, 0, true);
    EXPECT_GE(chosen.EquilibrationSweeps, 21);
    EXPECT_TRUE(chosen.OneTemperature);
}

// A run that cannot exist is refused whole, with the message the runner
// shows; a bad temperature during a run changes nothing.
TEST(ExperimentSteering, UnrunnableSettingsAndTemperaturesAreRefused) {
    struct Case {
        int edge;
        double temperature;
        std::int64_t steps;
        const char* message;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {1, 2.0, 100, "the lattice edge must be a whole number from 2 to 1000"},
        {0, 2.0, 100, "the lattice edge must be a whole number from 2 to 1000"},
        {1001, 2.0, 100, "the lattice edge must be a whole number from 2 to 1000"},
        {20, 0.0, 100, "the temperature must be a number of at least 0.1"},
        {20, nan, 100, "the temperature must be a number of at least 0.1"},
        {20, 2.0, 0, "the run needs at least one step"},
        {2, 2.0, 4 * ising::LargestSweepCount + 1, "the run may have at most 10000000 sweeps"},
    };
    for (const Case& c : cases) {
        ExperimentSettings settings;
        settings.Edge = c.edge;
        settings.Temperature = c.temperature;
        settings.Steps = c.steps;
        try {
            ExperimentRun run(settings);
            ADD_FAILURE() << "made a run of edge " << c.edge << ", T " << c.temperature;
        } catch (const std::invalid_argument& refusal) {
            EXPECT_EQ(std::string(refusal.what()).rfind(c.message, 0), 0u) << refusal.what();
        }
    }
    // Fewer steps than a sweep can run (a window may show a short run); only
    // the averages need a whole sweep.
    ExperimentSettings shortRun;
    shortRun.Steps = 100;
    EXPECT_NO_THROW(ExperimentRun{shortRun});
    EXPECT_NE(ising::CheckSettings(shortRun), "");

    ExperimentSettings settings;
    settings.Edge = 4;
    settings.Temperature = 2.0;
    settings.Steps = 3 * 16;
    ExperimentRun run(settings);
    for (double bad : {0.0, 0.05, -3.0, nan, std::numeric_limits<double>::infinity()})
        EXPECT_FALSE(run.SetTemperature(bad)) << bad;
    run.RunToEnd();
    for (const ising::SweepRecord& record : run.Trace()) EXPECT_EQ(record.Temperature, 2.0);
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

// Exact averages of the 4 x 4 periodic lattice, summed over all 2^16 states,
// in a field h: the energy is E - h M.
struct ExactValues {
    double absMagnetisation, energyPerSpin, heatCapacity, susceptibility, magnetisation;
};

ExactValues Enumerate4x4(double temperature, double field = 0.0) {
    const exact::Enumeration e = exact::Enumerate(4, temperature, field);
    return {e.absMagnetisation, e.energyPerSpin, e.heatCapacity, e.susceptibility, e.magnetisation};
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

// In a field: the signed magnetisation, the energy with its -h M and the
// fluctuations agree with the enumeration within three standard errors, at a
// field that favours up spins below Tc and one that favours down spins above.
// 100,000 sweeps after 1000; fixed seeds.
TEST(FourByFourInAField, AveragesAgreeWithTheEnumerationWithinThreeStandardErrors) {
    const struct { double temperature, field; } points[] = {{1.8, 0.3}, {3.0, -0.5}};
    for (std::size_t point = 0; point < std::size(points); ++point) {
        const auto [temperature, field] = points[point];
        ExperimentSettings settings;
        settings.Edge = 4;
        settings.Temperature = temperature;
        settings.Field = field;
        settings.Start = StartPattern::Random;
        settings.Generator = GeneratorKind::Independent;
        settings.Seed = 4321 + point;
        settings.Steps = 101'000 * 16;
        settings.EquilibrationSweeps = 1000;
        const ising::Observables a = ising::RunExperiment(settings, false).Averages;
        EXPECT_EQ(a.Field, field);
        EXPECT_TRUE(a.OneField);
        const ExactValues exact = Enumerate4x4(temperature, field);
        struct Row {
            const char* name;
            montecarlo::MeanAndError sampled;
            double exact;
        };
        const Row rows[] = {{"<m>", a.Magnetisation, exact.magnetisation},
                            {"<|m|>", a.AbsMagnetisation, exact.absMagnetisation},
                            {"<E>/N", a.EnergyPerSpin, exact.energyPerSpin},
                            {"C", a.HeatCapacity, exact.heatCapacity},
                            {"chi", a.Susceptibility, exact.susceptibility}};
        for (const Row& row : rows) {
            const double deviation = row.sampled.Mean - row.exact;
            std::printf("field %+g T %g %-5s sampled %.6f +/- %.6f exact %.6f (%+.2f errors)\n",
                        field, temperature, row.name, row.sampled.Mean, row.sampled.StandardError,
                        row.exact, deviation / row.sampled.StandardError);
            EXPECT_GT(row.sampled.StandardError, 0.0) << row.name;
            EXPECT_LE(std::abs(deviation), 3.0 * row.sampled.StandardError)
                << row.name << " at T " << temperature << ", h " << field;
        }
        // The field is felt: its sign is the magnetisation's.
        EXPECT_GT(exact.magnetisation * field, 0.0);
    }
}

// At h = 0 the field's arithmetic leaves every move as it was; a field
// switched on and off again between sweeps is recorded sweep by sweep.
TEST(FieldSteering, ZeroFieldKeepsTheMovesAndChangesAreRecordedPerSweep) {
    ExperimentSettings settings;
    settings.Edge = 6;
    settings.Temperature = 2.0;
    settings.Generator = GeneratorKind::Independent;
    settings.Steps = 30 * 36;
    ExperimentRun plain(settings);
    plain.RunToEnd();
    ExperimentRun steered(settings);
    steered.AdvanceSweeps(3);
    EXPECT_TRUE(steered.SetField(0.0));
    steered.RunToEnd();
    EXPECT_EQ(steered.Trace(), plain.Trace());

    ExperimentRun fielded(settings);
    fielded.AdvanceSweeps(5);
    EXPECT_TRUE(fielded.SetField(2.5));
    fielded.AdvanceSweeps(10);
    EXPECT_TRUE(fielded.SetField(0.0));
    fielded.RunToEnd();
    for (std::size_t sweep = 0; sweep < fielded.Trace().size(); ++sweep)
        EXPECT_EQ(fielded.Trace()[sweep].Field, sweep >= 5 && sweep < 15 ? 2.5 : 0.0) << sweep;
    // A strong field turns the lattice up within its ten sweeps.
    EXPECT_GT(fielded.Trace()[14].Magnetisation, 30);
    for (double bad : {101.0, -100.5, std::numeric_limits<double>::quiet_NaN(),
                       std::numeric_limits<double>::infinity()})
        EXPECT_FALSE(fielded.SetField(bad)) << bad;
    settings.Field = 150.0;
    EXPECT_NE(ising::CheckSettings(settings).find("the field must be a number from -100 to 100"),
              std::string::npos);
}

// A ramp sets each sweep's value by its rule and holds the end value after it;
// a temperature set by hand ends a temperature ramp at the next sweep, and a
// ramp of the field leaves the temperature alone.
TEST(Ramps, EachSweepTakesTheRampsValueUntilTheEndOrAChangeByHand) {
    ExperimentSettings settings;
    settings.Edge = 4;
    settings.Temperature = 3.0;
    settings.Generator = GeneratorKind::Independent;
    settings.Steps = 40 * 16;
    ExperimentRun run(settings);
    run.AdvanceSweeps(2);
    ASSERT_TRUE(run.RampTemperature({{3.0, 1.0, 8}}));
    EXPECT_TRUE(run.RampingTemperature());
    run.AdvanceSweeps(12);
    EXPECT_FALSE(run.RampingTemperature());
    ASSERT_TRUE(run.RampTemperature({{1.0, 5.0, 10}}));
    run.AdvanceSweeps(4);
    run.SetTemperature(2.0);
    ASSERT_TRUE(run.RampField(ising::FieldCycle(0.0, 1.0, 4)));
    run.RunToEnd();
    const std::vector<ising::SweepRecord>& trace = run.Trace();
    ASSERT_EQ(trace.size(), 40u);
    for (std::size_t sweep = 0; sweep < 2; ++sweep) EXPECT_EQ(trace[sweep].Temperature, 3.0);
    for (std::size_t j = 0; j < 8; ++j)
        EXPECT_DOUBLE_EQ(trace[2 + j].Temperature, 3.0 - 2.0 * static_cast<double>(j) / 8) << j;
    for (std::size_t sweep = 10; sweep < 14; ++sweep) EXPECT_EQ(trace[sweep].Temperature, 1.0);
    for (std::size_t j = 0; j < 4; ++j)
        EXPECT_DOUBLE_EQ(trace[14 + j].Temperature, 1.0 + 4.0 * static_cast<double>(j) / 10);
    for (std::size_t sweep = 18; sweep < 40; ++sweep) EXPECT_EQ(trace[sweep].Temperature, 2.0);
    // The cycle: up to 1 in two sweeps, down to -1 in four, up to 1 in four.
    const double fields[] = {0.0, 0.5, 1.0, 0.5, 0.0, -0.5, -1.0, -0.5, 0.0, 0.5, 1.0, 1.0};
    for (std::size_t j = 0; j < std::size(fields); ++j)
        EXPECT_DOUBLE_EQ(trace[18 + j].Field, fields[j]) << j;
    EXPECT_FALSE(run.RampField({{0.0, 200.0, 5}}));
    EXPECT_FALSE(run.RampTemperature({{1.0, 0.0, 5}}));
    EXPECT_FALSE(run.RampTemperature({{1.0, 2.0, 0}}));
}

// The area of a made-up loop: m = +1 on the way down from h = 1 to -1, m = -1
// on the way back up, a rectangle of 2 x 2 (trapezoids at the switches).
TEST(Hysteresis, LoopAreaOfAHandMadeLoop) {
    std::vector<ising::SweepRecord> trace;
    const double down[] = {1.0, 0.5, 0.0, -0.5, -1.0};
    for (double h : down) trace.push_back({0, 1.0, 4, 0, true, h});
    for (double h : {-1.0, -0.5, 0.0, 0.5, 1.0}) trace.push_back({0, 1.0, -4, 0, true, h});
    EXPECT_DOUBLE_EQ(ising::LoopArea(trace, 4, 0, trace.size() - 1), 4.0);
    // A magnet that follows the field both ways encloses nothing.
    std::vector<ising::SweepRecord> reversible;
    for (double h : {1.0, 0.0, -1.0, 0.0, 1.0})
        reversible.push_back({0, 1.0, static_cast<std::int64_t>(h * 4), 0, true, h});
    EXPECT_DOUBLE_EQ(ising::LoopArea(reversible, 4, 0, reversible.size() - 1), 0.0);
}

INSTANTIATE_TEST_SUITE_P(BothGenerators, FourByFourAgainstExact,
                         ::testing::Values(GeneratorKind::Independent, GeneratorKind::Program),
                         [](const auto& info) {
                             return std::string(ising::GeneratorName(info.param));
                         });

}  // namespace
