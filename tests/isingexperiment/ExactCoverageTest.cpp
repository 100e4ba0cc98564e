// The Ising averages' error bars against exact finite-lattice answers over
// many seeds: a one-sigma bar must hold the exact value about 68 % of the
// time, and the runs' pooled mean must agree with it, C and chi included
// (which a short run's plain variance would put low).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "ising/ExactSolution.h"
#include "ising/Experiment.h"
#include "tests/isingexperiment/Coverage.h"
#include "tests/isingexperiment/FiniteLattice.h"

namespace {

// The transfer matrix and Kaufman's formula against every state of the
// 4 x 4 lattice summed one by one, below, near and above Tc.
TEST(FiniteLattice, KaufmanAndTheTransferMatrixAgreeWithEnumeration) {
    for (double temperature : {1.5, 2.269, 3.5}) {
        SCOPED_TRACE(temperature);
        const exact::Enumeration states = exact::Enumerate(4, temperature);
        const ising::FiniteLatticeAverages kaufman = ising::KaufmanAverages(4, temperature);
        const exact::Magnetisation matrix = exact::TransferMatrix(4, temperature);
        EXPECT_NEAR(kaufman.EnergyPerSpin, states.energyPerSpin, 1e-10);
        EXPECT_NEAR(kaufman.HeatCapacityPerSpin, states.heatCapacity, 1e-9);
        EXPECT_NEAR(matrix.absMagnetisation, states.absMagnetisation, 1e-12);
        EXPECT_NEAR(matrix.susceptibility, states.susceptibility, 1e-10);
    }
}

// 400 runs of the 6 x 6 lattice at T = 2.269 (tau_int of |m| about 5.5
// sweeps), 1000 sweeps each from a random start, the equilibration chosen
// from the data as the Lab does: long enough for nearly every run to have
// its error bars, short enough that the old plateau rule of block averaging
// held the exact value only 53 to 55 % of the time here. Each bar covers the
// exact value 55 to 80 % of the time (the coverage's own scatter is 2.4 %),
// and the pooled mean lies within 2 pooled standard errors of it.
TEST(ExactCoverage, ErrorBarsAtTheCriticalPointHoldTheExactValues) {
    constexpr int kEdge = 6, kRuns = 400;
    constexpr double kTemperature = 2.269;
    ising::ExperimentSettings base;
    base.Edge = kEdge;
    base.Start = ising::StartPattern::Random;
    base.Generator = ising::GeneratorKind::Independent;
    base.Seed = 19000;
    base.Steps = 1000 * kEdge * kEdge;
    base.EquilibrationFromData = true;
    const std::vector<ising::ExperimentResult> results =
        ising::RunExperiments(ising::SweepSettings(base, {kTemperature}, kRuns), false);

    const ising::FiniteLatticeAverages kaufman = ising::KaufmanAverages(kEdge, kTemperature);
    const exact::Magnetisation matrix = exact::TransferMatrix(kEdge, kTemperature);
    struct Observable {
        const char* name;
        montecarlo::MeanAndError ising::Observables::*member;
        double exact;
    };
    const Observable observables[] = {
        {"<|m|>", &ising::Observables::AbsMagnetisation, matrix.absMagnetisation},
        {"<E>/N", &ising::Observables::EnergyPerSpin, kaufman.EnergyPerSpin},
        {"C", &ising::Observables::HeatCapacity, kaufman.HeatCapacityPerSpin},
        {"chi", &ising::Observables::Susceptibility, matrix.susceptibility},
    };
    for (const Observable& o : observables) {
        SCOPED_TRACE(o.name);
        const exact::Coverage v = exact::CoverageOf(results, o.member, o.exact);
        std::printf(
            "%-5s exact %.5f, pooled %.5f +- %.5f (%+.2f), %d of %d with an error, "
            "coverage %.3f\n",
            o.name, o.exact, v.pooled.Mean, v.pooledError,
            (v.pooled.Mean - o.exact) / v.pooledError, v.known, kRuns, v.rate);
        // A few runs that never turned over often enough are rightly told
        // they are too short; nearly all have their bars.
        EXPECT_GE(v.known, 0.85 * kRuns);
        EXPECT_GE(v.rate, 0.55);
        EXPECT_LE(v.rate, 0.80);
        EXPECT_NEAR(v.pooled.Mean, o.exact, 2.0 * v.pooledError);
    }
}

}  // namespace
