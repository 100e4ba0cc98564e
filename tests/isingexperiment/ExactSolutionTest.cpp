// The infinite-lattice curves drawn beside a sweep: checked at points known
// in closed form and against Onsager's free energy, integrated here
// independently of the formulas under test.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "ising/ExactSolution.h"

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

}  // namespace
