// The lab's runs against exact answers: the main window's run and step (the
// engine's own loop), full sums, the 4 x 4 Ising magnet enumerated state by
// state, the exact infinite-lattice curves and uniformly scattered particles.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "gas/Simulation.h"
#include "ising/IsingMagnet.h"
#include "lab/GasLabRun.h"
#include "lab/IsingLabRun.h"
#include "lab/LabCsv.h"

namespace {

const auto kAlways = [] { return true; };

lab::GasLabRun Prepared(const lab::GasSettings& settings) {
    lab::GasLabRun run;
    std::string message;
    EXPECT_TRUE(run.Prepare(settings, kAlways, message)) << message;
    return run;
}

void RunToEnd(lab::GasLabRun& run) {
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
    const gas::RunResult expected = gas::RunGas(state, {c.steps, c.box, c.temperature, c.species}, view);
    ASSERT_EQ(expected.End, gas::RunEnd::Finished);

    lab::GasSettings settings;
    settings.SpeciesIndex = c.species;
    settings.TemperatureText = c.temperature;
    settings.BoxText = c.box;
    settings.StepsText = c.steps;
    settings.TraceInterval = c.traceInterval;
    lab::GasLabRun run = Prepared(settings);
    RunToEnd(run);
    EXPECT_EQ(run.State().PosX, state.PosX);
    EXPECT_EQ(run.State().PosY, state.PosY);
    EXPECT_EQ(run.Rejected(), expected.RejectedCount);
    const std::optional<double> full = run.FullEnergy(kAlways);
    ASSERT_TRUE(full);
    EXPECT_EQ(run.ResultText(*full), expected.ResultText);
    // The trace is the start plus the accepted changes; it must land on the sum.
    EXPECT_NEAR(run.TrackedEnergy(), *full, 1e-9 * std::max(1.0, std::fabs(*full)));
    EXPECT_EQ(run.Trace().back().Step, run.Configurations());
    EXPECT_DOUBLE_EQ(run.Trace().back().Energy, run.TrackedEnergy());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LabGasAgainstWindowRun,
    testing::Values(GasCase{"DefaultsOfTheWindow", 0, "100", "40", "30000", 1000},
                    GasCase{"ColdArgonOddTrace", 1, "20", "30", "7777", 333},
                    GasCase{"XenonSmallBox", 2, "300", "12.6", "2500", 1},
                    GasCase{"MethaneLargerBox", 6, "150", "90", "3000", 1000}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LabGas, RefusedInputsGiveTheWindowsMessageAndNoRun) {
    const struct {
        const char* box;
        const char* steps;
        const char* expected;
    } cases[] = {{"0.4", "100", "Box Size"}, {"40", "0", "Number of Configurations"},
                 {"1639", "100", "megabytes"}, {"40", "abc", "Number of Configurations"}};
    for (const auto& c : cases) {
        lab::GasSettings settings;
        settings.BoxText = c.box;
        settings.StepsText = c.steps;
        lab::GasLabRun run;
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
        lab::GasSettings settings;
        settings.StepsText = "100000";
        settings.HardCore = hardCore;
        lab::GasLabRun run = Prepared(settings);
        std::int64_t most = 0;
        while (!run.Finished()) {
            run.Advance(1000);
            most = std::max(most, run.CoincidentPairs());
        }
        if (hardCore) {
            EXPECT_EQ(most, 0);
            const std::optional<double> full = run.FullEnergy(kAlways);
            EXPECT_NEAR(run.TrackedEnergy(), *full, 1e-9 * std::fabs(*full));
        } else {
            EXPECT_GT(most, 0);
        }
    }
}

TEST(LabGas, IndependentRunsRepeatForOneSeedAndDifferForAnother) {
    auto endPositions = [](std::uint64_t seed) {
        lab::GasSettings settings;
        settings.StepsText = "5000";
        settings.Source = lab::Generator::Independent;
        settings.Seed = seed;
        lab::GasLabRun run = Prepared(settings);
        RunToEnd(run);
        return run.State().PosX;
    };
    EXPECT_EQ(endPositions(7), endPositions(7));
    EXPECT_NE(endPositions(7), endPositions(8));
}

TEST(LabGas, SeedsAreWholeNumbersThatFitSixtyFourBits) {
    EXPECT_EQ(lab::ParseSeed("0"), 0u);
    EXPECT_EQ(lab::ParseSeed("18446744073709551615"), 18446744073709551615ull);
    for (const char* bad : {"", "-1", "1.5", "12abc", " 3", "18446744073709551616", "0x10"})
        EXPECT_FALSE(lab::ParseSeed(bad)) << bad;
}

// Uniformly scattered particles are an ideal gas: every bin of g(r) is 1
// within its counting error (five standard errors, fixed seed).
TEST(LabGas, PairCorrelationOfScatteredParticlesIsOne) {
    constexpr std::int32_t kSide = 400;
    constexpr std::size_t kParticles = 120;
    montecarlo::Xoshiro256StarStar generator(99);
    lab::PairHistogram histogram(kSide, 5.0);
    std::vector<std::int32_t> x(kParticles), y(kParticles);
    for (int sample = 0; sample < 400; ++sample) {
        for (std::size_t i = 0; i < kParticles; ++i) {
            x[i] = static_cast<std::int32_t>(generator.NextDouble() * (kSide + 1));
            y[i] = static_cast<std::int32_t>(generator.NextDouble() * (kSide + 1));
        }
        histogram.Add(x.data(), y.data(), kParticles);
    }
    const lab::PairCorrelation g = histogram.Normalised(0.5);
    ASSERT_EQ(g.Values.size(), 40u);
    const double pairs = 0.5 * kParticles * (kParticles - 1) * 400;
    for (std::size_t b = 2; b < g.Values.size(); ++b) {
        // The counting error of a bin with E expected pairs is sqrt(E) / E.
        const double expected = pairs * (lab::SquareDistanceFraction((b + 1) * 5.0 / kSide) -
                                         lab::SquareDistanceFraction(b * 5.0 / kSide));
        EXPECT_NEAR(g.Values[b], 1.0, 5.0 / std::sqrt(expected)) << "bin " << b;
    }
}

TEST(LabGas, SquareDistanceFractionIsTheUniformPairsCumulativeDistribution) {
    // At the side: pi - 8/3 + 1/2 of the pairs (the rest reach into the corners).
    EXPECT_NEAR(lab::SquareDistanceFraction(1.0), std::numbers::pi - 8.0 / 3.0 + 0.5, 1e-15);
    // Close pairs see no edge: the fraction is the disc's area, pi r^2.
    EXPECT_NEAR(lab::SquareDistanceFraction(1e-4) / (std::numbers::pi * 1e-8), 1.0, 1e-3);
    EXPECT_EQ(lab::SquareDistanceFraction(0.0), 0.0);
}

TEST(LabGas, MeanEnergyTakesOnlyTheMarkedPart) {
    std::vector<lab::GasTracePoint> trace = {{0, 1000, 0}, {10, 900, 0.5}, {20, 100, 0.5},
                                             {30, 300, 0.5}};
    const montecarlo::MeanAndError mean = lab::MeanEnergyPerParticle(trace, 20, 10);
    EXPECT_DOUBLE_EQ(mean.Mean, 20.0);
}

// ---- Ising -----------------------------------------------------------------

// The lab's L x L step at L = 20 is the main window's step: the same draws
// give the same lattice after every step, and the tracked totals stay equal
// to the summed ones.
TEST(LabIsing, StepOfSizeTwentyIsTheMainWindowsStep) {
    for (const double temperature : {0.5, 2.27, 5.0}) {
        lab::IsingSettings settings;
        settings.Temperature = temperature;
        lab::IsingLabRun run(settings);
        ising::Lattice lattice = ising::InitialLattice();
        ising::UniformGenerator generator;
        const double beta = 1.0 / temperature;
        for (int step = 1; step <= 3000; ++step) {
            const float u1 = generator.Next(), u2 = generator.Next(), u3 = generator.Next();
            const ising::StepOutcome outcome = ising::Step(lattice, beta, u1, u2, u3);
            ASSERT_EQ(run.Step(u1, u2, u3), outcome.accepted) << "step " << step;
        }
        for (int x = 1; x <= 20; ++x)
            for (int y = 1; y <= 20; ++y)
                ASSERT_EQ(run.Spins()[static_cast<std::size_t>((y - 1) * 20 + x - 1)],
                          lattice.spins[x][y]);
        EXPECT_EQ(run.TotalMagnetisation(), 2 * lattice.upCount - 400);
        EXPECT_EQ(run.TotalMagnetisation(), run.SummedMagnetisation());
        EXPECT_EQ(run.TotalEnergy(), run.SummedEnergy());
    }
}

TEST(LabIsing, StartsAreHalfUpAndRandom) {
    lab::IsingSettings settings;
    settings.Size = 10;
    settings.Start = lab::IsingStart::Half;
    EXPECT_EQ(lab::IsingLabRun(settings).TotalMagnetisation(), 0);
    EXPECT_EQ(lab::IsingLabRun(settings).TotalEnergy(), -200 + 2 * 10 * 2);
    settings.Start = lab::IsingStart::Up;
    EXPECT_EQ(lab::IsingLabRun(settings).TotalMagnetisation(), 100);
    EXPECT_EQ(lab::IsingLabRun(settings).TotalEnergy(), -200);
    settings.Start = lab::IsingStart::Random;
    settings.Source = lab::Generator::Independent;
    const lab::IsingLabRun random(settings);
    EXPECT_LT(std::abs(random.TotalMagnetisation()), 40);
    EXPECT_EQ(random.TotalEnergy(), random.SummedEnergy());
}

TEST(LabIsing, TemperatureChangeIsRecordedFromTheNextSweep) {
    lab::IsingSettings settings;
    settings.Size = 8;
    settings.Temperature = 1.5;
    lab::IsingLabRun run(settings);
    run.Sweep();
    run.SetTemperature(3.0);
    run.Sweep();
    ASSERT_EQ(run.Trace().size(), 2u);
    EXPECT_EQ(run.Trace()[0].Temperature, 1.5);
    EXPECT_EQ(run.Trace()[1].Temperature, 3.0);
}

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

// The lab's sweep point against the enumeration, within three standard
// errors, at three temperatures (fixed seeds; 20,000 sweeps after 1,000).
TEST(LabIsing, FourByFourMagnetAgreesWithExactEnumeration) {
    std::atomic<bool> stop{false};
    for (const double temperature : {1.5, 2.27, 3.5}) {
        lab::IsingSettings settings;
        settings.Size = 4;
        settings.Sweeps = 21000;
        settings.Start = lab::IsingStart::Up;
        settings.Source = lab::Generator::Independent;
        settings.Seed = 4444;
        const lab::IsingSweepPoint point = lab::RunSweepPoint(settings, temperature, 0, 1000, stop);
        ASSERT_TRUE(point.Completed);
        const Exact exact = EnumerateFourByFour(temperature);
        const std::pair<const montecarlo::MeanAndError*, double> checks[] = {
            {&point.AbsMagnetisation, exact.absM},
            {&point.Energy, exact.energy},
            {&point.HeatCapacity, exact.heat},
            {&point.Susceptibility, exact.susceptibility}};
        const char* names[] = {"<|m|>", "<E>/N", "C", "chi"};
        for (int i = 0; i < 4; ++i) {
            EXPECT_GT(checks[i].first->StandardError, 0.0) << names[i];
            EXPECT_NEAR(checks[i].first->Mean, checks[i].second, 3 * checks[i].first->StandardError)
                << names[i] << " at T = " << temperature;
        }
    }
}

TEST(LabIsing, ExactCurvesOfTheInfiniteLattice) {
    const double tc = lab::CriticalTemperature();
    EXPECT_NEAR(tc, 2.269185314213022, 1e-12);
    // At Tc the energy per spin is -sqrt 2; cold it approaches -2, hot -2 tanh(1/T).
    EXPECT_NEAR(lab::OnsagerEnergy(tc), -std::numbers::sqrt2, 1e-9);
    EXPECT_NEAR(lab::OnsagerEnergy(tc * (1 + 1e-9)), -std::numbers::sqrt2, 1e-6);
    EXPECT_NEAR(lab::OnsagerEnergy(0.5), -2.0, 1e-6);
    EXPECT_NEAR(lab::OnsagerEnergy(1000.0), -2.0 * std::tanh(1.0 / 1000.0), 1e-8);
    // Yang: (1 - sinh(2/T)^-4)^(1/8) below Tc, 0 above it.
    EXPECT_NEAR(lab::YangMagnetisation(2.0), std::pow(1 - std::pow(std::sinh(1.0), -4), 0.125), 1e-15);
    EXPECT_NEAR(lab::YangMagnetisation(2.0), 0.911319, 1e-6);
    EXPECT_NEAR(lab::YangMagnetisation(0.5), 1.0, 1e-6);
    EXPECT_EQ(lab::YangMagnetisation(tc), 0.0);
    EXPECT_EQ(lab::YangMagnetisation(3.0), 0.0);
}

TEST(LabIsing, UnusableSettingsAreNamed) {
    const struct {
        int size;
        double temperature;
        std::int32_t sweeps;
        const char* field;
    } cases[] = {{1, 2, 10, "Size"}, {513, 2, 10, "Size"}, {20, 0.05, 10, "Temperature"},
                 {20, std::nan(""), 10, "Temperature"}, {20, 2, 0, "Sweeps"}};
    for (const auto& c : cases) {
        lab::IsingSettings settings;
        settings.Size = c.size;
        settings.Temperature = c.temperature;
        settings.Sweeps = c.sweeps;
        EXPECT_EQ(lab::CheckIsingSettings(settings).rfind(c.field, 0), 0u) << c.field;
    }
    EXPECT_EQ(lab::CheckIsingSettings(lab::IsingSettings()), "");
}

TEST(LabCsv, NumbersReadBackToTheSameDouble) {
    for (const double value : {0.0, -2269.8161234567891, 1e-300, 0.1, 618.96405489718})
        EXPECT_EQ(std::stod(lab::CsvNumber(value)), value);
    EXPECT_EQ(lab::CsvNumber(std::nan("")), "");
}

}  // namespace
