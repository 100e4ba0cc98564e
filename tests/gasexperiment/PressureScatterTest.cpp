// The dilute gas's pressure against the model's exact second virial
// coefficient: Z = 1 + B2 rho + O(rho^2). Runs at two particle counts give
// (Z - 1) / rho1, rho1 = (N - 1) / A the pair density of N particles; the
// line through the two seed means, taken to rho = 0, must meet B2 within three
// of its standard errors (those from the scatter of the seeds, not from the
// errors the runs print), and the runs' printed one-sigma intervals must cover
// their seed mean about as often as one sigma should.
// TAMRIX_GAS_PRESSURE_FULL=1 runs the long case (40 seeds of 300,000 steps,
// a sample every sweep; minutes under the sanitizers, the figures in
// docs/pressure.md come from a release build).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "gas/Experiment.h"
#include "gas/GasSpecies.h"
#include "gas/Pressure.h"
#include "gas/Sweep.h"
#include "montecarlo/Statistics.h"

namespace {

struct Density {
    double pairDensity = 0.0;    // rho1, per square angstrom
    std::vector<double> values;  // (Z - 1) / rho1 of each run with an error
    std::vector<double> errors;  // its printed standard error
    double exact = 0.0;          // the model's B2
};

Density Measure(int species, const std::string& temperature, const std::string& box,
                std::int32_t particles, std::int32_t seeds, const std::string& steps,
                std::int32_t averageFrom, std::int32_t pressureSweeps) {
    gas::SweepPlan plan;
    plan.Settings = {{species, temperature, box, particles}};
    plan.ConfigurationsText = steps;
    plan.Repeats = seeds;
    plan.Options.Kind = gas::Generator::Independent;
    plan.Options.Seed = 7300 + static_cast<std::uint64_t>(particles) * 1000;
    plan.Options.Model = {true, true};
    plan.Options.AverageFrom = averageFrom;
    plan.Options.Pressure = true;
    plan.Options.PressureSweeps = pressureSweeps;
    Density d;
    for (const gas::SweepRun& run : gas::RunSweep(plan)) {
        EXPECT_EQ(run.Run.End, gas::RunEnd::Finished);
        const gas::PressureResult& p = run.Record.Result.Pressure;
        EXPECT_TRUE(p.Defined) << p.Undefined;
        if (!p.Defined || !p.Compressibility.ErrorKnown) continue;
        d.pairDensity = p.Density * (particles - 1) / particles;
        d.values.push_back((p.Compressibility.Mean - 1.0) / d.pairDensity);
        d.errors.push_back(p.Compressibility.StandardError / d.pairDensity);
        d.exact = p.SecondVirial;
    }
    return d;
}

TEST(DilutePressure, MeetsTheExactSecondVirialCoefficientAtZeroDensity) {
    const bool full = std::getenv("TAMRIX_GAS_PRESSURE_FULL") != nullptr;
    struct Case {
        int species;
        const char* temperature;  // epsilon / k and 2 epsilon / k
    };
    const Case cases[] = {{0, "20.44"}, {1, "124"}};
    const std::int32_t seeds = full ? 40 : 10;
    const std::string steps = full ? "300000" : "60000";
    int covered = 0;
    int intervals = 0;
    for (const Case& c : cases) {
        const std::string name =
            std::string(gas::SpeciesTable[static_cast<std::size_t>(c.species)].ListText) + " at " +
            c.temperature + " K";
        SCOPED_TRACE(name);
        // A few tens of atoms in 150 A; the averaged part starts after 600
        // sweeps, far past the lattice's melting.
        const Density low =
            Measure(c.species, c.temperature, "150", 15, seeds, steps, 9001, full ? 1 : 2);
        const Density high =
            Measure(c.species, c.temperature, "150", 30, seeds, steps, 18001, full ? 1 : 2);
        ASSERT_GE(low.values.size(), seeds * 0.8);
        ASSERT_GE(high.values.size(), seeds * 0.8);
        double scatterOverError = 0.0;
        double means[2], standardErrors[2];
        int i = 0;
        for (const Density* d : {&low, &high}) {
            const montecarlo::MeanAndDeviation seen = montecarlo::Describe(d->values);
            means[i] = seen.Mean;
            standardErrors[i] =
                seen.StandardDeviation / std::sqrt(static_cast<double>(d->values.size()));
            double squares = 0.0;
            for (std::size_t k = 0; k < d->values.size(); ++k) {
                covered += std::abs(d->values[k] - seen.Mean) < d->errors[k];
                ++intervals;
                squares += d->errors[k] * d->errors[k];
            }
            scatterOverError += 0.5 * seen.StandardDeviation /
                                std::sqrt(squares / static_cast<double>(d->values.size()));
            ++i;
        }
        const double a = low.pairDensity;
        const double b = high.pairDensity;
        const double atZero = (b * means[0] - a * means[1]) / (b - a);
        const double error = std::hypot(b * standardErrors[0], a * standardErrors[1]) / (b - a);
        std::printf(
            "%s: (Z-1)/rho1 = %.3f +- %.3f (N = 15), %.3f +- %.3f (N = 30); at zero density "
            "%.3f +- %.3f; exact B2 %.4f A^2; seed scatter over printed error %.2f\n",
            name.c_str(), means[0], standardErrors[0], means[1], standardErrors[1], atZero, error,
            low.exact, scatterOverError);
        EXPECT_LT(std::abs(atZero - low.exact), 3.0 * error);
    }
    // An honest one-sigma interval covers about 68 %; three binomial standard
    // deviations either side (55 to 80 % in the full run).
    const double share = static_cast<double>(covered) / intervals;
    const double spread = 3.0 * std::sqrt(0.68 * 0.32 / intervals);
    std::printf("one-sigma intervals covering their seed mean: %d of %d (%.2f)\n", covered,
                intervals, share);
    EXPECT_GT(share, 0.68 - spread);
    EXPECT_LT(share, 0.68 + spread);
}

}  // namespace
