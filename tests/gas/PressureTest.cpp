// The pair potential, the model's second virial coefficient and the pressure's
// line sum, each against a computation written here another way: a brute-force
// sum over the whole grid square, the virial form of the continuum integral,
// and the partition functions of two boxes summed configuration by
// configuration.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "gas/GasSpecies.h"
#include "gas/GasState.h"
#include "gas/PairPotential.h"
#include "gas/Pressure.h"
#include "gas/RunParameters.h"
#include "gas/Simulation.h"

namespace {

gas::PairPotential Of(const gas::Species& species) {
    return gas::PairPotential::LennardJones(species.EpsilonK, species.SigmaAngstrom);
}

TEST(PairPotential, ForceIsMinusTheSlopeOfTheEnergy) {
    const gas::PairPotential argon = Of(gas::SpeciesTable[1]);
    for (double r : {2.9, 3.42, 3.84, 5.0, 9.0}) {
        const double h = 1e-6 * r;
        const double slope = (argon.Energy(r + h) - argon.Energy(r - h)) / (2 * h);
        EXPECT_NEAR(argon.Virial(r), -r * slope, 1e-6 * std::abs(r * slope) + 1e-9) << r;
    }
    EXPECT_EQ(argon.TableEnergy(0), 0.0);
    EXPECT_NEAR(argon.Energy(std::pow(2.0, 1.0 / 6.0) * 3.42), -124.0, 1e-9);
}

// -1/2 the sum of the Mayer function over the grid square of half-side
// `reach` grid units, distances rounded with hypot, each difference visited.
double BruteForceGridB2(const gas::PairPotential& potential, double temperature, bool hardCore,
                        std::int32_t reach) {
    double sum = 0.0;
    for (std::int32_t dx = -reach; dx <= reach; ++dx)
        for (std::int32_t dy = -reach; dy <= reach; ++dy) {
            if (dx == 0 && dy == 0) {
                sum += hardCore ? -1.0 : 0.0;
                continue;
            }
            const long r = std::lround(std::hypot(static_cast<double>(dx), dy));
            sum += std::exp(-potential.Energy(r * 0.1) / temperature) - 1.0;
        }
    return -0.5 * sum * 0.01;
}

// The continuum B2 in its virial form, (pi / 2T) times the integral of
// r F(r) exp(-U/T) r dr, by the trapezoid rule in log r.
double VirialFormB2(const gas::PairPotential& potential, double temperature, double sigma) {
    const int steps = 400000;
    const double from = std::log(0.5 * sigma);
    const double to = std::log(60.0 * sigma);
    const double h = (to - from) / steps;
    double sum = 0.0;
    for (int i = 0; i <= steps; ++i) {
        const double r = std::exp(from + i * h);
        // r F exp(-U/T) r dr, and dr = r d(log r).
        const double term =
            r * potential.Virial(r) * std::exp(-potential.Energy(r) / temperature) * r;
        sum += (i == 0 || i == steps) ? 0.5 * term : term;
    }
    // Beyond, r F is -24 epsilon sigma^6 / r^6 to a part in 10^8.
    const double reach = 60.0 * sigma;
    const double tail =
        -potential.FourEpsilon * 6.0 * potential.Sigma6 / (4.0 * std::pow(reach, 4));
    return std::acos(-1.0) / (2.0 * temperature) * (sum * h + tail);
}

TEST(SecondVirial, GridSumMatchesBruteForceAndTheContinuumMatchesItsVirialForm) {
    struct Case {
        int species;
        double temperature;
    };
    // Helium and argon at about epsilon / k and 2 epsilon / k, and helium
    // well above its Boyle temperature.
    const Case cases[] = {{0, 10.22}, {0, 20.44}, {0, 50.0}, {1, 124.0}, {1, 248.0}};
    for (const Case& c : cases) {
        const gas::Species& species = gas::SpeciesTable[static_cast<std::size_t>(c.species)];
        const gas::PairPotential potential = Of(species);
        const double sigma = species.SigmaAngstrom;
        const double grid = gas::GridSecondVirial(potential, c.temperature, true);
        // 25 sigma leaves out a tail below 10^-4 A^2.
        const std::int32_t reach = static_cast<std::int32_t>(25 * sigma / 0.1);
        EXPECT_NEAR(grid, BruteForceGridB2(potential, c.temperature, true, reach), 2e-4)
            << species.ListText << " " << c.temperature;
        // The hard core's one excluded point is half a grid cell.
        EXPECT_NEAR(grid - gas::GridSecondVirial(potential, c.temperature, false), 0.005, 1e-12);
        const double continuum = gas::ContinuumSecondVirial(potential, c.temperature);
        EXPECT_NEAR(continuum, VirialFormB2(potential, c.temperature, sigma),
                    1e-6 * std::abs(continuum))
            << species.ListText << " " << c.temperature;
        // The grid changes it by a percent or two at most.
        EXPECT_NEAR(grid, continuum, 0.02 * std::abs(continuum) + 0.02);
    }
    // B2 / sigma^2 depends only on kT / epsilon.
    const gas::Species& helium = gas::SpeciesTable[0];
    const gas::Species& argon = gas::SpeciesTable[1];
    EXPECT_NEAR(gas::ContinuumSecondVirial(Of(helium), 2 * helium.EpsilonK) /
                    (helium.SigmaAngstrom * helium.SigmaAngstrom),
                gas::ContinuumSecondVirial(Of(argon), 2 * argon.EpsilonK) /
                    (argon.SigmaAngstrom * argon.SigmaAngstrom),
                1e-9);
}

TEST(SecondVirial, AgreesWithAnIndependentPrototypeAndShowsTheContinuousForcesError) {
    // Figures of an earlier prototype (helium at 10 and 50 K): the model's
    // own B2, and what the virial of the continuous force converges to.
    const gas::PairPotential helium = Of(gas::SpeciesTable[0]);
    EXPECT_NEAR(gas::GridSecondVirial(helium, 10.0, true), -7.59, 0.01);
    EXPECT_NEAR(gas::GridSecondVirial(helium, 50.0, true), 6.34, 0.01);
    EXPECT_NEAR(gas::ContinuousForceSecondVirial(helium, 10.0), -8.07, 0.01);
    EXPECT_NEAR(gas::ContinuousForceSecondVirial(helium, 50.0), 6.21, 0.01);
}

TEST(SecondVirial, BoyleTemperatureIsWhereTheGridSumChangesSignNearTheContinuums) {
    for (int index : {0, 1}) {
        const gas::Species& species = gas::SpeciesTable[static_cast<std::size_t>(index)];
        SCOPED_TRACE(species.ListText);
        const gas::PairPotential potential = Of(species);
        const double boyle = gas::BoyleTemperature(potential, true);
        EXPECT_LT(gas::GridSecondVirial(potential, boyle - 0.002, true), 0.0);
        EXPECT_GT(gas::GridSecondVirial(potential, boyle + 0.002, true), 0.0);
        // The continuum's (whose B2 / sigma^2 depends on kT / epsilon alone):
        // the grid moves it by less than a percent.
        double low = species.EpsilonK, high = 10.0 * species.EpsilonK;
        for (int halving = 0; halving < 16; ++halving) {
            const double middle = 0.5 * (low + high);
            if (gas::ContinuumSecondVirial(potential, middle) < 0.0)
                low = middle;
            else
                high = middle;
        }
        std::printf("%s: Boyle temperature %.3f K (kT/epsilon %.4f), continuum's %.4f\n",
                    std::string(species.ListText).c_str(), boyle, boyle / species.EpsilonK,
                    low / species.EpsilonK);
        EXPECT_NEAR(boyle / species.EpsilonK, low / species.EpsilonK, 0.01);
    }
}

// Three particles on an lx x ly periodic grid, every configuration: the
// partition function, pairs at their shortest periodic distance.
double PartitionFunction(const gas::PairPotential& potential, std::int32_t lx, std::int32_t ly,
                         double temperature, bool hardCore) {
    const std::int32_t sites = lx * ly;
    auto pairEnergy = [&](std::int32_t a, std::int32_t b, bool& blocked) {
        std::int32_t dx = std::abs(a % lx - b % lx);
        std::int32_t dy = std::abs(a / lx - b / lx);
        dx = std::min(dx, lx - dx);
        dy = std::min(dy, ly - dy);
        if (dx == 0 && dy == 0 && hardCore) blocked = true;
        return potential.TableEnergy(
            static_cast<std::int32_t>(std::lround(std::hypot(static_cast<double>(dx), dy))));
    };
    double q = 0.0;
    for (std::int32_t i = 0; i < sites; ++i)
        for (std::int32_t j = 0; j < sites; ++j)
            for (std::int32_t k = 0; k < sites; ++k) {
                bool blocked = false;
                const double u = pairEnergy(i, j, blocked) + pairEnergy(i, k, blocked) +
                                 pairEnergy(j, k, blocked);
                if (!blocked) q += std::exp(-u / temperature);
            }
    return q;
}

TEST(PressureSampler, LineSumGivesTheSmallerBoxsPartitionFunctionExactly) {
    // A small dense system where the walls, the wrap of the arcs and the
    // coordinate L (the same line as 0) all occur: ln Q(L, L) - ln Q(L-1, L)
    // = ln L - ln <LineSum>, the average taken over every configuration.
    const std::int32_t L = 8;
    const gas::PairPotential potential = gas::PairPotential::LennardJones(4.0, 0.3);
    struct Case {
        double temperature;
        bool hardCore;
    };
    for (const Case c : {Case{5.0, false}, Case{5.0, true}, Case{1.5, true}}) {
        gas::GasState state;
        gas::InitializeGasState(state);
        gas::RunParameters parameters;
        parameters.Potential = potential;
        parameters.TableCount = 2 * L;
        state.BoxLength = L;
        state.ParticleCount = 3;
        state.Temperature = c.temperature;
        ASSERT_TRUE(gas::BuildTables(state, parameters, [] { return true; }));
        state.PosX.assign(4, 0);
        state.PosY.assign(4, 0);
        gas::PressureSampler sampler(potential, L);
        double weights = 0.0;
        double weightedSums = 0.0;
        const std::int32_t sites = L * L;
        for (std::int32_t i = 0; i < sites; ++i)
            for (std::int32_t j = 0; j < sites; ++j)
                for (std::int32_t k = 0; k < sites; ++k) {
                    const std::int32_t site[3] = {i, j, k};
                    for (int p = 0; p < 3; ++p) {
                        // The second particle writes column 0 as L.
                        state.PosX[p + 1] = site[p] % L == 0 && p == 1 ? L : site[p] % L;
                        state.PosY[p + 1] = site[p] / L;
                    }
                    bool blocked = false;
                    double u = 0.0;
                    for (int a = 1; a <= 3; ++a)
                        for (int b = a + 1; b <= 3; ++b) {
                            std::int32_t dx = std::abs(state.PosX[a] - state.PosX[b]);
                            std::int32_t dy = std::abs(state.PosY[a] - state.PosY[b]);
                            dx = std::min(dx, L - dx);
                            dy = std::min(dy, L - dy);
                            blocked |= c.hardCore && dx == 0 && dy == 0;
                            u += state.EnergyTable[static_cast<std::size_t>(
                                state.DistanceTable(dx, dy))];
                        }
                    if (blocked) continue;
                    const double w = std::exp(-u / c.temperature);
                    weights += w;
                    weightedSums += w * sampler.Sample(state).LineSum;
                }
        const double exact =
            std::log(PartitionFunction(potential, L, L, c.temperature, c.hardCore)) -
            std::log(PartitionFunction(potential, L - 1, L, c.temperature, c.hardCore));
        EXPECT_NEAR(std::log(static_cast<double>(L)) - std::log(weightedSums / weights), exact,
                    1e-10)
            << c.temperature << " " << c.hardCore;
    }
}

TEST(PressureFromSamples, NoFreeLineMeansNoPressureAndAnIdealGasHasZOfOne) {
    const gas::PairPotential none = gas::PairPotential::LennardJones(0.0, 1.0);
    const std::vector<double> zeros(200, 0.0);
    const gas::PressureResult dense =
        gas::PressureFromSamples(zeros, zeros, 10, 100, 50.0, none, false);
    EXPECT_FALSE(dense.Defined);
    EXPECT_NE(std::string(dense.Undefined).find("no grid line"), std::string::npos);
    // Without interactions the line sum's mean is L (1 - 1/L)^N.
    const std::int32_t L = 1000;
    const std::int32_t n = 40;
    const std::vector<double> ideal(400, L * std::pow(1.0 - 1.0 / L, n));
    const gas::PressureResult result =
        gas::PressureFromSamples(ideal, zeros, n, L, 50.0, none, false);
    ASSERT_TRUE(result.Defined);
    EXPECT_NEAR(result.Compressibility.Mean, 1.0, 1e-12);
    EXPECT_NEAR(result.Pressure.Mean, n / 10000.0 * 50.0, 1e-12);
}

}  // namespace
