// The dilute gas's pressure against the model's exact second virial
// coefficient: Z = 1 + B2 rho + O(rho^2). Runs at two particle counts give
// (Z - 1) / rho1, rho1 = (N - 1) / A the pair density of N particles; the
// line through the two seed means, taken to rho = 0, must meet B2 within three
// of its standard errors (those from the scatter of the seeds, not from the
// errors the runs print), and the runs' printed one-sigma intervals must cover
// their seed mean about as often as one sigma should.
// At a moderate density the line-removal pressure is held against line
// insertion in a Metropolis walk written here.
// TAMRIX_GAS_PRESSURE_FULL=1 runs the long cases (40 seeds of 300,000 steps,
// a sample every sweep, and walks ten times longer; minutes under the
// sanitizers, the figures in docs/pressure.md come from a release build).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "gas/Experiment.h"
#include "gas/GasSpecies.h"
#include "gas/PairPotential.h"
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

// The line-removal pressure at a moderate density against a route it shares
// nothing with: a Metropolis walk written here, in an (L-1) x L box, into
// which an empty grid column is put back at each of its L places, and a walk
// in the L x L box that counts its empty lines. Each configuration of the
// L x L box with empty column c is one configuration of the narrower box with
// c put back, so Q(L, L) <empty lines>_L = Q(L-1, L) <sum over c of
// exp(-dU(c) / T)>_(L-1) exactly, while the engine takes
// Q(L-1, L) / Q(L, L) = <LineSum>_L / L. TAMRIX_GAS_PRESSURE_FULL=1 runs both
// sides ten times longer.
class RectangleWalk {
  public:
    RectangleWalk(const gas::PairPotential& potential, std::int32_t width, std::int32_t height,
                  std::int32_t particles, double temperature, std::uint64_t seed)
        : width_(width), height_(height), temperature_(temperature), random_(seed) {
        // Pair energies by shortest differences; inserting a column widens the
        // box by one, so the table reaches one column further.
        reachX_ = width / 2 + 2;
        for (std::int32_t dx = 0; dx < reachX_; ++dx)
            for (std::int32_t dy = 0; dy <= height / 2; ++dy)
                energy_.push_back(potential.TableEnergy(gas::RoundedGridDistance(dx, dy)));
        // A square lattice as even as the box allows.
        const auto side = static_cast<std::int32_t>(std::ceil(std::sqrt(particles)));
        for (std::int32_t i = 0; i < particles; ++i) {
            x_.push_back((i % side) * width / side);
            y_.push_back((i / side) * height / side);
        }
    }

    void Sweep() {
        std::uniform_int_distribution<std::size_t> pick(0, x_.size() - 1);
        std::uniform_int_distribution<std::int32_t> step(-8, 8);
        std::uniform_real_distribution<double> uniform(0.0, 1.0);
        for (std::size_t move = 0; move < x_.size(); ++move) {
            const std::size_t k = pick(random_);
            const std::int32_t nx = Wrap(x_[k] + step(random_), width_);
            const std::int32_t ny = Wrap(y_[k] + step(random_), height_);
            double change = 0.0;
            bool occupied = false;
            for (std::size_t l = 0; l < x_.size() && !occupied; ++l) {
                if (l == k) continue;
                occupied = nx == x_[l] && ny == y_[l];
                change += Pair(nx - x_[l], ny - y_[l], width_) -
                          Pair(x_[k] - x_[l], y_[k] - y_[l], width_);
            }
            if (occupied) continue;
            if (change <= 0.0 || uniform(random_) < std::exp(-change / temperature_)) {
                x_[k] = nx;
                y_[k] = ny;
            }
        }
    }

    // The sum over the width + 1 places c of exp(-dU(c) / T), where dU(c) is
    // the change of energy when an empty column is put in at c: particles at
    // c and beyond move one column on, and the box is one column wider. With
    // the particles in order of x, a place leaves the first k where they
    // are; a pair (i, j), i < j, is split by it when i < k <= j, and its
    // energy is then `apart` (its x difference one longer), else `together`
    // (the same difference in the wider box).
    double InsertionSum() const {
        const std::size_t n = x_.size();
        std::vector<std::size_t> order(n);
        for (std::size_t i = 0; i < n; ++i) order[i] = i;
        std::sort(order.begin(), order.end(),
                  [&](std::size_t a, std::size_t b) { return x_[a] < x_[b]; });
        double always = 0.0;
        std::vector<double> split(n + 1, 0.0);  // differences over k
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = i + 1; j < n; ++j) {
                const std::size_t a = order[i], b = order[j];
                const std::int32_t dx = x_[b] - x_[a];
                const std::int32_t dy = y_[b] - y_[a];
                const double now = Pair(dx, dy, width_);
                const double together = Pair(dx, dy, width_ + 1);
                const double apart = Pair(dx + 1, dy, width_ + 1);
                always += together - now;
                split[i + 1] += apart - together;
                split[j + 1] -= apart - together;
            }
        std::vector<double> change(n + 1, 0.0);  // dU for each k
        double running = 0.0;
        for (std::size_t k = 0; k <= n; ++k) {
            running += split[k];
            change[k] = always + running;
        }
        double sum = 0.0;
        std::size_t k = 0;
        for (std::int32_t c = 0; c <= width_; ++c) {
            while (k < n && x_[order[k]] < c) ++k;
            sum += std::exp(-change[k] / temperature_);
        }
        return sum;
    }

    // Empty columns and empty rows, the mean of the two.
    double EmptyLines() const {
        std::vector<char> column(static_cast<std::size_t>(width_), 0);
        std::vector<char> row(static_cast<std::size_t>(height_), 0);
        for (std::size_t k = 0; k < x_.size(); ++k) {
            column[static_cast<std::size_t>(x_[k])] = 1;
            row[static_cast<std::size_t>(y_[k])] = 1;
        }
        const auto empty = [](const std::vector<char>& lines) {
            return static_cast<double>(std::count(lines.begin(), lines.end(), 0));
        };
        return 0.5 * (empty(column) + empty(row));
    }

  private:
    static std::int32_t Wrap(std::int32_t c, std::int32_t n) { return ((c % n) + n) % n; }
    double Pair(std::int32_t dx, std::int32_t dy, std::int32_t width) const {
        dx = std::abs(dx);
        dy = std::abs(dy);
        dx = std::min(dx, width - dx);
        dy = std::min(dy, height_ - dy);
        return energy_[static_cast<std::size_t>(dx * (height_ / 2 + 1) + dy)];
    }

    std::int32_t width_, height_, reachX_ = 0;
    double temperature_;
    std::mt19937_64 random_;
    std::vector<double> energy_;
    std::vector<std::int32_t> x_, y_;
};

TEST(ModeratePressure, LineRemovalAgreesWithLineInsertionInAWalkOfItsOwn) {
    const bool full = std::getenv("TAMRIX_GAS_PRESSURE_FULL") != nullptr;
    // Helium at 2 epsilon / k, 41 atoms in 30 A: rho sigma^2 = 0.30, where
    // the interaction part is a quarter of the pressure.
    const gas::Species& helium = gas::SpeciesTable[0];
    const double temperature = 20.44;
    const std::int32_t particles = 41;
    const std::int32_t L = 300;
    const gas::PairPotential potential =
        gas::PairPotential::LennardJones(helium.EpsilonK, helium.SigmaAngstrom);

    gas::SweepPlan plan;
    plan.Settings = {{0, "20.44", "30", particles}};
    // 12,000 sweeps, near the longest run there is (500,000 steps); the
    // long form repeats it over ten seeds.
    const std::int32_t scale = full ? 10 : 1;
    plan.ConfigurationsText = std::to_string(12000 * particles);
    plan.Repeats = scale;
    plan.Options.Kind = gas::Generator::Independent;
    plan.Options.Seed = 9101;
    plan.Options.Model = {true, true};
    plan.Options.AverageFrom = 500 * particles + 1;
    plan.Options.Pressure = true;
    plan.Options.PressureSweeps = 1;
    double sum = 0.0, squaredErrors = 0.0, ideal = 0.0, virialZ = 0.0, density = 0.0;
    for (const gas::SweepRun& run : gas::RunSweep(plan)) {
        ASSERT_EQ(run.Run.End, gas::RunEnd::Finished);
        const gas::PressureResult& p = run.Record.Result.Pressure;
        ASSERT_TRUE(p.Defined) << p.Undefined;
        ASSERT_TRUE(p.Interaction.ErrorKnown);
        sum += p.Interaction.Mean;
        squaredErrors += p.Interaction.StandardError * p.Interaction.StandardError;
        ideal = p.IdealPressure;
        density = p.ReducedDensity;
        virialZ += p.VirialPressure.Mean / p.IdealPressure / scale;
    }
    const double removed = sum / scale;
    const double removedError = std::sqrt(squaredErrors) / scale;

    // The walks here, sampled every sweep. The count of empty lines varies
    // little (its relative error is a fiftieth of the insertion sum's), so its
    // walk is short.
    std::vector<double> insertions, empties;
    RectangleWalk narrow(potential, L - 1, L, particles, temperature, 17);
    RectangleWalk square(potential, L, L, particles, temperature, 29);
    for (std::int32_t s = 0; s < 500; ++s) {
        narrow.Sweep();
        square.Sweep();
    }
    for (std::int32_t s = 0; s < 8000 * scale; ++s) {
        narrow.Sweep();
        insertions.push_back(narrow.InsertionSum());
    }
    for (std::int32_t s = 0; s < 2000 * scale; ++s) {
        square.Sweep();
        empties.push_back(square.EmptyLines());
    }
    const montecarlo::MeanAndError inserted = montecarlo::MeanWithError(insertions);
    const montecarlo::MeanAndError empty = montecarlo::MeanWithError(empties);
    ASSERT_TRUE(inserted.ErrorKnown && empty.ErrorKnown);

    // ln Q(L, L) - ln Q(L-1, L) over the line's area, less the ideal gas's
    // share L (1 - 1/L)^N of empty lines, as the engine takes it out.
    const double lineArea = L * 0.01;
    const double interaction =
        temperature / lineArea *
        (std::log(inserted.Mean) - std::log(empty.Mean) + particles * std::log1p(-1.0 / L));
    const double error =
        temperature / lineArea *
        std::hypot(inserted.StandardError / inserted.Mean, empty.StandardError / empty.Mean);
    std::printf(
        "helium at 20.44 K, rho sigma^2 = %.3f: Z by removing a line (engine) %.4f +- %.4f, by "
        "inserting one (walk here) %.4f +- %.4f; the continuous force's virial %.4f\n",
        density, 1.0 + removed / ideal, removedError / ideal, 1.0 + interaction / ideal,
        error / ideal, virialZ);
    const double combined = std::hypot(removedError, error);
    // The comparison has to be able to see the interaction at all.
    EXPECT_LT(combined, 0.25 * std::abs(removed));
    EXPECT_LT(std::abs(removed - interaction), 3.0 * combined);
}

}  // namespace
