// The exact curves drawn beside a sweep: the infinite lattice checked at
// points known in closed form and against Onsager's free energy, integrated
// here independently of the formulas under test; Kaufman's finite torus
// against its states counted one by one, against the infinite lattice, the
// published finite-size law at Tc, and a long run of the engine at L = 16.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>
#include <vector>

#include "ising/ExactSolution.h"
#include "ising/Experiment.h"

namespace {

TEST(ExactSolution, CriticalTemperatureAndEllipticIntegralAtKnownValues) {
    EXPECT_NEAR(ising::CriticalTemperature(), 2.269185314213022, 1e-14);
    EXPECT_NEAR(ising::CompleteEllipticIntegralFirstKind(0.0), std::numbers::pi / 2, 1e-15);
    // K(1/sqrt 2) = Gamma(1/4)^2 / (4 sqrt(pi)).
    EXPECT_NEAR(ising::CompleteEllipticIntegralFirstKind(1.0 / std::numbers::sqrt2),
                std::pow(std::tgamma(0.25), 2) / (4.0 * std::sqrt(std::numbers::pi)), 1e-14);
}

TEST(ExactSolution, EnergyAtTheCriticalPointAndTheLimits) {
    const double tc = ising::CriticalTemperature();
    EXPECT_NEAR(ising::OnsagerEnergyPerSpin(tc), -std::numbers::sqrt2, 1e-12);
    // Continuous through Tc, where the elliptic integral diverges.
    EXPECT_NEAR(ising::OnsagerEnergyPerSpin(tc * (1 - 1e-9)), -std::numbers::sqrt2, 1e-6);
    EXPECT_NEAR(ising::OnsagerEnergyPerSpin(tc * (1 + 1e-9)), -std::numbers::sqrt2, 1e-6);
    EXPECT_NEAR(ising::OnsagerEnergyPerSpin(0.1), -2.0, 1e-12);
    EXPECT_NEAR(ising::OnsagerEnergyPerSpin(0.01), -2.0, 1e-12);
    // High temperature: u ~ -2 tanh(1/T) to leading order.
    EXPECT_NEAR(ising::OnsagerEnergyPerSpin(1000.0), -2.0 * std::tanh(1e-3), 1e-8);
}

// -d/d(beta) of ln Z / N = ln 2 + (1 / (2 pi^2)) int_0^pi int_0^pi
// ln[cosh^2(2b) - sinh(2b)(cos t1 + cos t2)] dt1 dt2, by the midpoint rule
// (exponentially accurate for this smooth periodic integrand away from Tc)
// and a central difference in beta.
double FreeEnergyIntegral(double beta) {
    constexpr int points = 400;
    const double h = std::numbers::pi / points;
    const double c = std::cosh(2 * beta), s = std::sinh(2 * beta);
    double sum = 0.0;
    for (int i = 0; i < points; ++i)
        for (int j = 0; j < points; ++j)
            sum += std::log(c * c - s * (std::cos((i + 0.5) * h) + std::cos((j + 0.5) * h)));
    return std::log(2.0) + sum * h * h / (2 * std::numbers::pi * std::numbers::pi);
}

TEST(ExactSolution, EnergyIsTheBetaDerivativeOfOnsagersFreeEnergy) {
    for (double temperature : {1.0, 1.5, 2.0, 3.0, 5.0}) {
        const double beta = 1.0 / temperature, step = 1e-5;
        const double derivative =
            (FreeEnergyIntegral(beta + step) - FreeEnergyIntegral(beta - step)) / (2 * step);
        EXPECT_NEAR(ising::OnsagerEnergyPerSpin(temperature), -derivative, 1e-6) << temperature;
    }
}

// Yang's result in his own variable z = exp(-2 beta):
// m = (1 + z^2)^(1/4) (1 - 6 z^2 + z^4)^(1/8) / (1 - z^2)^(1/2).
TEST(ExactSolution, SpontaneousMagnetisationMatchesYangsFormInZ) {
    for (double temperature : {0.5, 1.0, 1.5, 2.0, 2.2, 2.26}) {
        const double z = std::exp(-2.0 / temperature), z2 = z * z;
        const double yang =
            std::pow(1 + z2, 0.25) * std::pow(1 - 6 * z2 + z2 * z2, 0.125) / std::sqrt(1 - z2);
        EXPECT_NEAR(ising::SpontaneousMagnetisation(temperature), yang, 1e-12) << temperature;
    }
    EXPECT_NEAR(ising::SpontaneousMagnetisation(0.1), 1.0, 1e-12);
    EXPECT_EQ(ising::SpontaneousMagnetisation(ising::CriticalTemperature()), 0.0);
    EXPECT_EQ(ising::SpontaneousMagnetisation(3.0), 0.0);
    // Just below Tc, m vanishes as (Tc - T)^(1/8).
    EXPECT_LT(ising::SpontaneousMagnetisation(ising::CriticalTemperature() - 1e-6), 0.25);
    EXPECT_GT(ising::SpontaneousMagnetisation(ising::CriticalTemperature() - 1e-6), 0.0);
}

TEST(ExactSolution, HeatCapacityIsTheTemperatureDerivativeOfTheEnergy) {
    EXPECT_NEAR(ising::CompleteEllipticIntegralSecondKind(0.0), std::numbers::pi / 2, 1e-15);
    EXPECT_EQ(ising::CompleteEllipticIntegralSecondKind(1.0), 1.0);
    // E(1/sqrt 2) = [Gamma(1/4)^2 / 8 + pi^2 / Gamma(1/4)^2] / sqrt(pi) (Legendre's relation).
    const double g = std::pow(std::tgamma(0.25), 2);
    EXPECT_NEAR(ising::CompleteEllipticIntegralSecondKind(1.0 / std::numbers::sqrt2),
                (g / 8 + std::numbers::pi * std::numbers::pi / g) / std::sqrt(std::numbers::pi),
                1e-14);
    for (double temperature : {0.5, 1.0, 1.5, 2.0, 2.2, 2.35, 3.0, 5.0, 20.0}) {
        const double h = 1e-5 * temperature;
        const double slope = (ising::OnsagerEnergyPerSpin(temperature + h) -
                              ising::OnsagerEnergyPerSpin(temperature - h)) /
                             (2 * h);
        EXPECT_NEAR(ising::OnsagerHeatCapacityPerSpin(temperature), slope, 1e-7 * (1 + slope))
            << temperature;
    }
    EXPECT_TRUE(std::isinf(ising::OnsagerHeatCapacityPerSpin(ising::CriticalTemperature())));
}

// Every state of the L x L torus (L = 2, 3, 4) sorted by its energy: the
// number of states at each energy, exact, then <E> and the spread about it
// in long double.
struct Enumerated {
    double energyPerSpin, heatCapacity;
};
Enumerated Enumerate(int edge, double temperature) {
    const int sites = edge * edge;
    std::vector<std::int64_t> states(4 * sites + 1, 0);  // by E + 2N, E from -2N to 2N
    for (std::uint32_t state = 0; state < (1u << sites); ++state) {
        auto spin = [&](int x, int y) {
            return ((state >> (((y + edge) % edge) * edge + (x + edge) % edge)) & 1u) ? 1 : -1;
        };
        int energy = 0;
        for (int y = 0; y < edge; ++y)
            for (int x = 0; x < edge; ++x) energy -= spin(x, y) * (spin(x + 1, y) + spin(x, y + 1));
        ++states[static_cast<std::size_t>(energy + 2 * sites)];
    }
    long double z = 0, sum = 0;
    for (std::size_t i = 0; i < states.size(); ++i) {
        const long double w = states[i] * std::exp(-static_cast<long double>(i) / temperature);
        z += w;
        sum += w * i;
    }
    const long double mean = sum / z;
    long double spread = 0;
    for (std::size_t i = 0; i < states.size(); ++i)
        spread += states[i] * std::exp(-static_cast<long double>(i) / temperature) * (i - mean) *
                  (i - mean);
    spread /= z;
    return {static_cast<double>((mean - 2 * sites) / sites),
            static_cast<double>(spread /
                                (sites * static_cast<long double>(temperature) * temperature))};
}

TEST(KaufmanTorus, AgreesWithEveryStateCountedForSmallLattices) {
    for (int edge : {2, 3, 4})
        for (double temperature :
             {0.3, 0.5, 1.0, 2.0, ising::CriticalTemperature(), 2.5, 3.5, 10.0, 100.0}) {
            const ising::FiniteLatticeAverages exact = ising::KaufmanAverages(edge, temperature);
            const Enumerated counted = Enumerate(edge, temperature);
            EXPECT_NEAR(exact.EnergyPerSpin, counted.energyPerSpin, 1e-13)
                << "L " << edge << " T " << temperature;
            EXPECT_NEAR(exact.HeatCapacityPerSpin, counted.heatCapacity,
                        1e-12 * counted.heatCapacity + 1e-14)
                << "L " << edge << " T " << temperature;
        }
}

TEST(KaufmanTorus, LargeLatticesReachTheInfiniteOneAwayFromTc) {
    for (double temperature : {1.0, 1.5, 2.0, 2.2, 2.35, 2.5, 3.0, 5.0}) {
        const ising::FiniteLatticeAverages large = ising::KaufmanAverages(1000, temperature);
        EXPECT_NEAR(large.EnergyPerSpin, ising::OnsagerEnergyPerSpin(temperature), 1e-10)
            << temperature;
        EXPECT_NEAR(large.HeatCapacityPerSpin, ising::OnsagerHeatCapacityPerSpin(temperature), 1e-8)
            << temperature;
    }
}

// Ferdinand and Fisher (Phys. Rev. 185, 832, 1969): at Tc the torus's heat
// capacity grows as A0 ln L + B0 with A0 = 8 Kc^2 / pi = 0.494538 and
// B0 = 0.1381, the next terms falling as ln L / L.
TEST(KaufmanTorus, HeatCapacityAtTcFollowsTheFiniteSizeLaw) {
    const double tc = ising::CriticalTemperature();
    const double a0 = 8.0 / (tc * tc) / std::numbers::pi;
    EXPECT_NEAR(a0, 0.494538, 1e-6);
    const double c256 = ising::KaufmanAverages(256, tc).HeatCapacityPerSpin;
    const double c512 = ising::KaufmanAverages(512, tc).HeatCapacityPerSpin;
    EXPECT_NEAR(c512 - c256, a0 * std::log(2.0), 1e-3);
    EXPECT_NEAR(c512 - a0 * std::log(512.0), 0.1381, 1e-3);
    // Energy at Tc approaches -sqrt 2 from below as the lattice grows.
    double previous = -2.0;
    for (int edge : {16, 64, 256, 1000}) {
        const double energy = ising::KaufmanAverages(edge, tc).EnergyPerSpin;
        EXPECT_LT(energy, -std::numbers::sqrt2) << edge;
        EXPECT_GT(energy, previous) << edge;
        previous = energy;
    }
    EXPECT_NEAR(previous, -std::numbers::sqrt2, 2e-3);
}

TEST(KaufmanTorus, TemperaturesItCannotTakeGiveNoNumber) {
    for (double temperature : {0.0, -1.0, std::nan(""), static_cast<double>(INFINITY), 1e7})
        EXPECT_TRUE(std::isnan(ising::KaufmanAverages(20, temperature).EnergyPerSpin))
            << temperature;
    EXPECT_TRUE(std::isnan(ising::KaufmanAverages(1, 2.0).HeatCapacityPerSpin));
    // The ground state, and the extremes of the lab's temperature box.
    EXPECT_EQ(ising::KaufmanAverages(20, 0.01).EnergyPerSpin, -2.0);
    EXPECT_NEAR(ising::KaufmanAverages(20, 0.1).EnergyPerSpin, -2.0, 1e-30);
    // High temperature: -2 tanh(1/T) and a correction of order T^-3.
    EXPECT_NEAR(ising::KaufmanAverages(1000, 100.0).EnergyPerSpin, -2.0 * std::tanh(0.01), 1e-5);
    EXPECT_GE(ising::KaufmanAverages(1000, 0.1).HeatCapacityPerSpin, 0.0);
}

// A long run of the engine on the 16 x 16 torus (independent generator,
// fixed seeds; 40,000 sweeps after 2,000) lands within three standard errors
// of Kaufman's <E>/N and C, below and above Tc.
TEST(KaufmanTorus, ALongRunAtSixteenAgrees) {
    const double temperatures[] = {2.0, 2.6};
    for (std::size_t point = 0; point < 2; ++point) {
        ising::ExperimentSettings settings;
        settings.Edge = 16;
        settings.Temperature = temperatures[point];
        settings.Start = ising::StartPattern::Up;
        settings.Generator = ising::GeneratorKind::Independent;
        settings.Seed = 1600 + point;
        settings.Steps = 42'000LL * 256;
        settings.EquilibrationSweeps = 2000;
        const ising::Observables a = ising::RunExperiment(settings, false).Averages;
        const ising::FiniteLatticeAverages exact = ising::KaufmanAverages(16, settings.Temperature);
        const struct {
            const char* name;
            montecarlo::MeanAndError sampled;
            double exact;
        } rows[] = {{"<E>/N", a.EnergyPerSpin, exact.EnergyPerSpin},
                    {"C", a.HeatCapacity, exact.HeatCapacityPerSpin}};
        for (const auto& row : rows) {
            std::printf("L 16 T %g %-5s sampled %.5f +/- %.5f exact %.5f (%+.2f errors)\n",
                        settings.Temperature, row.name, row.sampled.Mean, row.sampled.StandardError,
                        row.exact, (row.sampled.Mean - row.exact) / row.sampled.StandardError);
            EXPECT_GT(row.sampled.StandardError, 0.0) << row.name;
            EXPECT_LT(row.sampled.StandardError, 0.03 * std::abs(row.exact)) << row.name;
            EXPECT_LE(std::abs(row.sampled.Mean - row.exact), 3.0 * row.sampled.StandardError)
                << row.name << " at " << settings.Temperature;
        }
    }
}

}  // namespace
