// The magnet's error bars where a student meets them first: short runs near
// Tc, a field, the ordered phase. A run with no bar is honest; a bar that
// misses is not. So among the runs that print a bar, the one-sigma interval
// must hold the exact value about 68 % of the time, and hardly any bar may
// miss by three of itself. References: Kaufman's E/N and C and a transfer
// matrix's |m| and chi computed here, every state of the 4 x 4 lattice in a
// field summed here, and for lattices too large for either, long runs of an
// independent cluster code (WolffReference.h, checked against the transfer
// matrix below).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ising/ExactSolution.h"
#include "ising/Experiment.h"
#include "tests/isingexperiment/FiniteLattice.h"
#include "tests/isingexperiment/WolffReference.h"

namespace {

constexpr double kTc = 2.269185314213022;

struct Reference {
    double absMagnetisation = NAN, susceptibility = NAN, energy = NAN, heatCapacity = NAN,
           magnetisation = NAN;
};

// Every state of the 4 x 4 torus in a field h: E/N with the field's part,
// C, <m>, <|m|> and the chi of |m|.
Reference FourByFourInAField(double temperature, double field) {
    const exact::Enumeration e = exact::Enumerate(4, temperature, field);
    return {e.absMagnetisation, e.susceptibility, e.energyPerSpin, e.heatCapacity, e.magnetisation};
}

struct Case {
    const char* name;
    int edge;
    double temperature;
    double field;
    std::int64_t sweeps;
    int runs;
    Reference exact;
};

struct Verdicts {
    int known = 0, covered = 0, wild = 0;
};

Verdicts Judge(const std::vector<ising::ExperimentResult>& results,
               montecarlo::MeanAndError ising::Observables::*member, double exact) {
    Verdicts v;
    for (const ising::ExperimentResult& r : results) {
        const montecarlo::MeanAndError& value = r.Averages.*member;
        if (!value.ErrorKnown) continue;
        ++v.known;
        const double z = std::abs(value.Mean - exact) / value.StandardError;
        if (z <= 1.0) ++v.covered;
        if (z > 3.0) ++v.wild;
    }
    return v;
}

// exact::TransferMatrix(8, kTc), which takes a minute under the sanitizers:
// kept here, and made again by the full run (TAMRIX_EDGE_COVERAGE_FULL=1).
constexpr exact::Magnetisation kEightAtTc = {0.777331092786854, 1.20340485304655};

// Kaufman's answers for E/N and C, and the transfer matrix's for L = 8.
Reference Exact(int edge, double temperature) {
    const ising::FiniteLatticeAverages k = ising::KaufmanAverages(edge, temperature);
    Reference r;
    r.energy = k.EnergyPerSpin;
    r.heatCapacity = k.HeatCapacityPerSpin;
    if (edge == 8 && temperature == kTc) {
        r.absMagnetisation = kEightAtTc.absMagnetisation;
        r.susceptibility = kEightAtTc.susceptibility;
    }
    return r;
}

Reference WithCluster(Reference r, const wolff::Reference& cluster) {
    r.absMagnetisation = cluster.absMagnetisation;
    r.susceptibility = cluster.susceptibility;
    return r;
}

// The suite runs fewer runs of the cases, enough to catch a wrong bar;
// TAMRIX_EDGE_COVERAGE_FULL=1 (a release build: about a minute) runs them all
// and makes the transfer matrix's L = 8 answer again.
TEST(EdgeCoverage, RunsThatPrintABarHoldTheExactValue) {
    const bool full = std::getenv("TAMRIX_EDGE_COVERAGE_FULL") != nullptr;
    struct Sized {
        Case c;
        int fullRuns;
    };
    const Sized table[] = {
        {{"L = 8 at Tc, 300 sweeps", 8, kTc, 0.0, 300, 200, Exact(8, kTc)}, 400},
        {{"L = 8 at Tc, 1000 sweeps", 8, kTc, 0.0, 1000, 200, Exact(8, kTc)}, 400},
        {{"L = 4 at T = 1.5 in h = 0.05, 50000 sweeps", 4, 1.5, 0.05, 50000, 20,
          FourByFourInAField(1.5, 0.05)},
         40},
        {{"L = 20 at T = 2, 2000 sweeps", 20, 2.0, 0.0, 2000, 48,
          WithCluster(Exact(20, 2.0), wolff::kTwentyAtTwo)},
         200},
        {{"L = 32 at T = 2.3, 5000 sweeps", 32, 2.3, 0.0, 5000, 4,
          WithCluster(Exact(32, 2.3), wolff::kThirtyTwoAtTwoPointThree)},
         16},
        {{"L = 64 at Tc, 2000 sweeps", 64, kTc, 0.0, 2000, 2, Exact(64, kTc)}, 24},
    };
    if (full) {
        const exact::Magnetisation made = exact::TransferMatrix(8, kTc);
        EXPECT_NEAR(made.absMagnetisation, kEightAtTc.absMagnetisation, 1e-13);
        EXPECT_NEAR(made.susceptibility, kEightAtTc.susceptibility, 1e-12);
    }
    std::vector<Case> cases;
    for (const Sized& sized : table) {
        Case c = sized.c;
        if (full) c.runs = sized.fullRuns;
        if (c.runs > 0) cases.push_back(c);
    }
    std::uint64_t seed = 41000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ising::ExperimentSettings base;
        base.Edge = c.edge;
        base.Field = c.field;
        base.Start = ising::StartPattern::Random;
        base.Generator = ising::GeneratorKind::Independent;
        base.Seed = seed += 1000;
        base.Steps = c.sweeps * c.edge * c.edge;
        base.EquilibrationFromData = true;
        const std::vector<ising::ExperimentResult> results =
            ising::RunExperiments(ising::SweepSettings(base, {c.temperature}, c.runs), false);
        struct Observable {
            const char* name;
            montecarlo::MeanAndError ising::Observables::*member;
            double exact;
        };
        const Observable observables[] = {
            {"<|m|>", &ising::Observables::AbsMagnetisation, c.exact.absMagnetisation},
            {"<E>/N", &ising::Observables::EnergyPerSpin, c.exact.energy},
            {"C", &ising::Observables::HeatCapacity, c.exact.heatCapacity},
            {"chi", &ising::Observables::Susceptibility, c.exact.susceptibility},
            {"<m>", &ising::Observables::Magnetisation, c.exact.magnetisation},
        };
        for (const Observable& o : observables) {
            if (std::isnan(o.exact)) continue;
            SCOPED_TRACE(o.name);
            const Verdicts v = Judge(results, o.member, o.exact);
            std::printf("%-44s %-6s %3d of %3d with a bar, coverage %.3f, %d beyond 3 sigma\n",
                        c.name, o.name, v.known, c.runs,
                        v.known ? static_cast<double>(v.covered) / v.known : 0.0, v.wild);
            // A bar three times too short is a wrong bar; one run in twenty
            // may miss that far by chance.
            EXPECT_LE(v.wild, 1 + v.known / 20);
            if (v.known >= 40) {
                const double coverage = static_cast<double>(v.covered) / v.known;
                EXPECT_GE(coverage, 0.55);
                EXPECT_LE(coverage, 0.80);
            }
        }
    }
}

// A run in a field that never weighed the other side of m says so, and none
// of its averages has a bar; without a field, a short run near Tc that never
// turned over has none either.
TEST(EdgeCoverage, ARunThatMissedTheSlowMotionSaysSo) {
    ising::ExperimentSettings inField;
    inField.Edge = 4;
    inField.Temperature = 1.5;
    inField.Field = 0.3;
    inField.Start = ising::StartPattern::Up;
    inField.Generator = ising::GeneratorKind::Independent;
    inField.Seed = 7;
    inField.Steps = 5000 * 16;
    inField.EquilibrationFromData = true;
    const ising::ExperimentResult field = ising::RunExperiment(inField, false);
    EXPECT_GT(field.Averages.UnvisitedWeight, 0.001);
    EXPECT_LT(field.Averages.UnvisitedWeight, 0.003);  // exp(-2 h N |m| / T) = 0.0017
    EXPECT_FALSE(field.Averages.Magnetisation.ErrorKnown);
    EXPECT_FALSE(field.Averages.EnergyPerSpin.ErrorKnown);
    EXPECT_NE(ising::UnvisitedWarning(field.Averages).find("% of the weight"), std::string::npos)
        << ising::UnvisitedWarning(field.Averages);
    EXPECT_EQ(montecarlo::ValueWithError(field.Averages.Magnetisation,
                                         ising::SweepSpacing(field.Averages))
                  .find("too short"),
              std::string::npos);

    // Deep in the ordered phase nothing needs to turn: the bars stay.
    ising::ExperimentSettings ordered = inField;
    ordered.Edge = 20;
    ordered.Field = 0.0;
    ordered.Steps = 2000 * 400;
    const ising::ExperimentResult cold = ising::RunExperiment(ordered, false);
    EXPECT_EQ(cold.Averages.Turns, 0);
    EXPECT_TRUE(cold.Averages.AbsMagnetisation.ErrorKnown);
    EXPECT_TRUE(cold.Averages.EnergyPerSpin.ErrorKnown);
    EXPECT_EQ(cold.Averages.UnvisitedWeight, 0.0);
}

// The cluster reference itself, against the transfer matrix at L = 6 and Tc.
TEST(EdgeCoverage, TheClusterReferenceAgreesWithTheTransferMatrix) {
    const wolff::Reference cluster = wolff::Measure(6, kTc, 20000, 5);
    const exact::Magnetisation matrix = exact::TransferMatrix(6, kTc);
    EXPECT_NEAR(cluster.absMagnetisation, matrix.absMagnetisation,
                3 * cluster.absMagnetisationError);
    EXPECT_NEAR(cluster.susceptibility, matrix.susceptibility, 3 * cluster.susceptibilityError);
}

}  // namespace
