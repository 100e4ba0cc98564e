// The lab's runs against exact answers: the main window's run (the engine's
// own loop) and its full sums, the engine's coincident-pair count, and the
// 4 x 4 Ising magnet enumerated state by state.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <numbers>

#include "gas/Simulation.h"
#include "live/GasLabRun.h"
#include "live/IsingLabRun.h"
#include "live/LabCsv.h"
#include "live/Pacer.h"

namespace {

const auto kAlways = [] { return true; };

std::unique_ptr<live::GasLabRun> Prepared(const live::GasSettings& settings) {
    auto run = std::make_unique<live::GasLabRun>();
    std::string message;
    EXPECT_TRUE(run->Prepare(settings, kAlways, message)) << message;
    return run;
}

void RunToEnd(live::GasLabRun& run) {
    while (!run.Finished()) ASSERT_GT(run.Advance(run.StretchSteps()), 0);
}

struct GasCase {
    const char* name;
    int species;
    const char* temperature;
    const char* box;
    const char* steps;
    std::int32_t traceInterval;
};

class LabGasAgainstWindowRun : public testing::TestWithParam<GasCase> {};

// The first run after a start, the main window's engine against the lab's
// loop: same end positions, same rejected count, same line.
TEST_P(LabGasAgainstWindowRun, GivesTheMainWindowsLineAndPositions) {
    const GasCase& c = GetParam();
    gas::GasState state;
    gas::InitializeGasState(state);
    gas::SilentRunView view;
    const gas::RunResult expected =
        gas::RunGas(state, {c.steps, c.box, c.temperature, c.species}, view);
    ASSERT_EQ(expected.End, gas::RunEnd::Finished);

    live::GasSettings settings;
    settings.SpeciesIndex = c.species;
    settings.TemperatureText = c.temperature;
    settings.BoxText = c.box;
    settings.StepsText = c.steps;
    settings.TraceInterval = c.traceInterval;
    auto run = Prepared(settings);
    RunToEnd(*run);
    EXPECT_EQ(run->State().PosX, state.PosX);
    EXPECT_EQ(run->State().PosY, state.PosY);
    EXPECT_EQ(run->Rejected(), expected.RejectedCount);
    const std::optional<double> full = run->FullEnergy(kAlways);
    ASSERT_TRUE(full);
    EXPECT_EQ(run->ResultText(*full), expected.ResultText);
    // The trace is the start plus the accepted changes; it must land on the sum.
    EXPECT_NEAR(run->TrackedEnergy(), *full, 1e-9 * std::max(1.0, std::fabs(*full)));
    EXPECT_EQ(run->Trace().back().Step, run->Configurations());
    EXPECT_DOUBLE_EQ(run->Trace().back().Energy, run->TrackedEnergy());
}

INSTANTIATE_TEST_SUITE_P(Cases, LabGasAgainstWindowRun,
                         testing::Values(GasCase{"DefaultsOfTheWindow", 0, "100", "40", "30000",
                                                 1000},
                                         GasCase{"ColdArgonOddTrace", 1, "20", "30", "7777", 333},
                                         GasCase{"XenonSmallBox", 2, "300", "12.6", "2500", 1},
                                         GasCase{"MethaneLargerBox", 6, "150", "90", "3000", 1000}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LabGas, RefusedInputsGiveTheWindowsMessageAndNoRun) {
    const struct {
        const char* box;
        const char* steps;
        const char* expected;
    } cases[] = {{"0.4", "100", "Box Size"},
                 {"40", "0", "Number of Configurations"},
                 {"1639", "100", "megabytes"},
                 {"40", "abc", "Number of Configurations"}};
    for (const auto& c : cases) {
        live::GasSettings settings;
        settings.BoxText = c.box;
        settings.StepsText = c.steps;
        live::GasLabRun run;
        std::string message;
        EXPECT_FALSE(run.Prepare(settings, kAlways, message)) << c.box << " " << c.steps;
        EXPECT_NE(message.find(c.expected), std::string::npos) << message;
    }
}

// Without the hard core the program's generator stacks particles at 100 K
// (the window's run shows it); with it, no step ever leaves two on one point,
// and the trace still lands on the full sum.
TEST(LabGas, HardCoreNeverStacksParticles) {
    for (const bool hardCore : {false, true}) {
        live::GasSettings settings;
        settings.StepsText = "100000";
        settings.HardCore = hardCore;
        auto run = Prepared(settings);
        std::int64_t most = 0;
        while (!run->Finished()) {
            run->Advance(1000);
            // The live count must be the engine's own, done pair by pair.
            ASSERT_EQ(run->CoincidentPairs(), gas::CoincidentPairs(run->State(), false));
            most = std::max(most, run->CoincidentPairs());
        }
        if (hardCore) {
            EXPECT_EQ(most, 0);
            const std::optional<double> full = run->FullEnergy(kAlways);
            EXPECT_NEAR(run->TrackedEnergy(), *full, 1e-9 * std::fabs(*full));
        } else {
            EXPECT_GT(most, 0);
        }
    }
}

// With minimum image, 0 and L are one point of the periodic box.
TEST(LabGas, LiveCoincidentCountIsTheEnginesWithMinimumImage) {
    live::GasSettings settings;
    settings.StepsText = "60000";
    settings.MinimumImage = true;
    auto run = Prepared(settings);
    while (!run->Finished()) {
        run->Advance(2000);
        ASSERT_EQ(run->CoincidentPairs(), gas::CoincidentPairs(run->State(), true))
            << run->StepsDone();
    }
}

TEST(LabGas, IndependentRunsRepeatForOneSeedAndDifferForAnother) {
    auto endPositions = [](std::uint64_t seed) {
        live::GasSettings settings;
        settings.StepsText = "5000";
        settings.Source = montecarlo::Generator::Independent;
        settings.Seed = seed;
        auto run = Prepared(settings);
        RunToEnd(*run);
        return run->State().PosX;
    };
    EXPECT_EQ(endPositions(7), endPositions(7));
    EXPECT_NE(endPositions(7), endPositions(8));
}

TEST(LabGas, MeanEnergyTakesOnlyTheMarkedPart) {
    std::vector<gas::TracePoint> trace = {
        {0, 1000, 0}, {10, 900, 0.5}, {20, 100, 0.5}, {30, 300, 0.5}};
    EXPECT_EQ(live::MeanEnergyPerParticle(trace, 20, 10), 20.0);
    EXPECT_FALSE(live::MeanEnergyPerParticle(trace, 31, 10));
}

// ---- Ising -----------------------------------------------------------------

// Exact averages of the 4 x 4 magnet, every one of its 2^16 states weighed.
struct Exact {
    double absM, energy, heat, susceptibility;
};
Exact EnumerateFourByFour(double temperature) {
    constexpr int L = 4, N = 16;
    double z = 0, sumAbsM = 0, sumM2 = 0, sumE = 0, sumE2 = 0;
    for (std::uint32_t state = 0; state < (1u << N); ++state) {
        auto spin = [&](int x, int y) {
            return (state >> (((y + L) % L) * L + (x + L) % L)) & 1u ? 1 : -1;
        };
        int m = 0, e = 0;
        for (int y = 0; y < L; ++y)
            for (int x = 0; x < L; ++x) {
                m += spin(x, y);
                e -= spin(x, y) * (spin(x + 1, y) + spin(x, y + 1));
            }
        const double w = std::exp(-e / temperature);
        z += w;
        sumAbsM += w * std::abs(m) / N;
        sumM2 += w * (static_cast<double>(m) / N) * (static_cast<double>(m) / N);
        sumE += w * static_cast<double>(e) / N;
        sumE2 += w * (static_cast<double>(e) / N) * (static_cast<double>(e) / N);
    }
    const double absM = sumAbsM / z, energy = sumE / z;
    return {absM, energy, N * (sumE2 / z - energy * energy) / (temperature * temperature),
            N * (sumM2 / z - absM * absM) / temperature};
}

// The lab's sweep point (its settings as the engine takes them, run sweep by
// sweep) against the enumeration, within three standard errors, at three
// temperatures (fixed seeds; 100,000 sweeps after 1,000: at 1.5 the 4 x 4
// magnet must turn over a few times before chi, carried by its dips toward the
// other sign, has a bar).
TEST(LabIsing, FourByFourMagnetAgreesWithExactEnumeration) {
    std::atomic<bool> stop{false};
    for (const double temperature : {1.5, 2.27, 3.5}) {
        live::IsingSettings settings;
        settings.Size = 4;
        settings.Temperature = temperature;
        settings.Sweeps = 101000;
        settings.Equilibration = 1000;
        settings.Start = ising::StartPattern::Up;
        settings.Source = montecarlo::Generator::Independent;
        settings.Seed = 4444;
        ASSERT_EQ(live::CheckIsingSettings(settings), "");
        const std::optional<live::SweepPoint> point =
            live::RunSweepPoint(live::ExperimentSettingsFor(settings), stop);
        ASSERT_TRUE(point);
        const ising::Observables& a = point->Result.Averages;
        EXPECT_EQ(a.Samples, 100000u);
        const Exact exact = EnumerateFourByFour(temperature);
        const std::pair<const montecarlo::MeanAndError*, double> checks[] = {
            {&a.AbsMagnetisation, exact.absM},
            {&a.EnergyPerSpin, exact.energy},
            {&a.HeatCapacity, exact.heat},
            {&a.Susceptibility, exact.susceptibility}};
        const char* names[] = {"<|m|>", "<E>/N", "C", "chi"};
        for (int i = 0; i < 4; ++i) {
            EXPECT_GT(checks[i].first->StandardError, 0.0) << names[i];
            EXPECT_NEAR(checks[i].first->Mean, checks[i].second, 3 * checks[i].first->StandardError)
                << names[i] << " at T = " << temperature;
        }
        // The point's reweighted curve: from below to above its own
        // temperature, and exact within its errors all along.
        ASSERT_EQ(point->Curve.size(), static_cast<std::size_t>(live::kReweightedPoints));
        EXPECT_LT(point->Curve.front().Temperature, temperature);
        EXPECT_GT(point->Curve.back().Temperature, temperature);
        for (const ising::Reweighted& r : point->Curve) {
            ASSERT_TRUE(r.Refusal.empty()) << r.Refusal;
            const Exact there = EnumerateFourByFour(r.Temperature);
            const std::pair<const montecarlo::MeanAndError*, double> along[] = {
                {&r.AbsMagnetisation, there.absM},
                {&r.EnergyPerSpin, there.energy},
                {&r.HeatCapacity, there.heat},
                {&r.Susceptibility, there.susceptibility}};
            for (int i = 0; i < 4; ++i) {
                ASSERT_TRUE(along[i].first->ErrorKnown) << names[i] << " at T = " << r.Temperature;
                EXPECT_NEAR(along[i].first->Mean, along[i].second,
                            4 * along[i].first->StandardError)
                    << names[i] << " reweighted from T = " << temperature << " to "
                    << r.Temperature;
            }
        }
    }
}

TEST(LabIsing, AStoppedSweepPointGivesNoResult) {
    std::atomic<bool> stop{true};
    EXPECT_FALSE(live::RunSweepPoint(live::ExperimentSettingsFor(live::IsingSettings()), stop));
}

TEST(LabIsing, UnusableSettingsAreNamed) {
    const struct {
        int size;
        double temperature;
        std::int64_t sweeps;
        std::int64_t discarded;
        const char* field;
    } cases[] = {{1, 2, 10, 0, "Size"},      {1001, 2, 10, 0, "Size"},   {20, 2, 0, 0, "Sweeps"},
                 {20, 2, 10, 10, "Discard"}, {20, 2, 10, -2, "Discard"}, {20, 0.05, 10, 0, ""}};
    for (const auto& c : cases) {
        live::IsingSettings settings;
        settings.Size = c.size;
        settings.Temperature = c.temperature;
        settings.Sweeps = c.sweeps;
        settings.Equilibration = c.discarded;
        const std::string problem = live::CheckIsingSettings(settings);
        EXPECT_FALSE(problem.empty()) << c.size << " " << c.temperature;
        EXPECT_EQ(problem.rfind(c.field, 0), 0u) << problem;
    }
    EXPECT_EQ(live::CheckIsingSettings(live::IsingSettings()), "");
    live::IsingSettings chosen;
    chosen.Equilibration = live::kEquilibrationAuto;
    EXPECT_EQ(live::CheckIsingSettings(chosen), "");
    EXPECT_TRUE(live::ExperimentSettingsFor(chosen).EquilibrationFromData);
}

// A pace lets steps fall due one by one: the first at once, the k-th after
// (k - 1) / rate seconds; none is owed twice, a new rate or a restart owes
// nothing from before, and full speed owes everything.
TEST(LabPace, StepsFallDueAtTheRateFromWhenItWasSet) {
    using namespace std::chrono_literals;
    const live::Pacer::Clock::time_point t0{};
    live::Pacer pacer;
    EXPECT_TRUE(pacer.FullSpeed());
    EXPECT_EQ(pacer.Due(t0), INT64_MAX);
    pacer.SetRate(4.0, t0);
    EXPECT_FALSE(pacer.FullSpeed());
    EXPECT_EQ(pacer.Due(t0), 1);
    EXPECT_EQ(pacer.Due(t0 + 249ms), 1);
    EXPECT_EQ(pacer.Due(t0 + 250ms), 2);
    EXPECT_EQ(pacer.Due(t0 + 1000ms), 5);
    pacer.Made(3);
    EXPECT_EQ(pacer.Due(t0 + 1000ms), 2);
    EXPECT_EQ(pacer.NextDue(), t0 + 750ms);
    pacer.Made(2);
    EXPECT_EQ(pacer.Due(t0 + 1000ms), 0);
    EXPECT_EQ(pacer.NextDue(), t0 + 1250ms);
    // A run held for a minute owes nothing when it goes on.
    pacer.Restart(t0 + 60s);
    EXPECT_EQ(pacer.Due(t0 + 60s), 1);
    EXPECT_EQ(pacer.Due(t0 + 59s), 0);
    pacer.SetRate(0.5, t0);
    EXPECT_EQ(pacer.Due(t0 + 1999ms), 1);
    EXPECT_EQ(pacer.Due(t0 + 2s), 2);
    for (double fullSpeed : {0.0, -3.0, std::nan("")}) {
        pacer.SetRate(fullSpeed, t0);
        EXPECT_TRUE(pacer.FullSpeed()) << fullSpeed;
    }
}

TEST(LabCsv, NumbersReadBackToTheSameDouble) {
    for (const double value : {0.0, -2269.8161234567891, 1e-300, 0.1, 618.96405489718})
        EXPECT_EQ(std::stod(live::CsvNumber(value)), value);
    EXPECT_EQ(live::CsvNumber(std::nan("")), "");
}

}  // namespace
