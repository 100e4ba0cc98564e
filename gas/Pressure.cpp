// The model's second virial coefficient by sums over its grid, and the pressure
// by removing a grid line: both exact for energies tabled at rounded distances,
// where the derivative of the energy that a virial needs is zero almost
// everywhere and an area scaled by a small factor moves particles off the grid.
#include "gas/Pressure.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "gas/EquationOfState.h"
#include "gas/PairLoop.h"

namespace gas {
namespace {

constexpr double kCellArea = kGridAngstroms * kGridAngstroms;
// The grid sums run to this many sigma; beyond, the pair energy changes so
// little over a grid step that the continuum's integral is the sum.
constexpr double kGridReachSigmas = 10.0;
// A change of energy above this many kT makes a term exp(-dU/T) smaller than
// any double beside 1: the line cannot be removed.
constexpr double kWallKT = 700.0;

// Simpson's rule over [a, b] with an even number of intervals.
template <typename F>
double Simpson(F f, double a, double b, int intervals) {
    const double h = (b - a) / intervals;
    double sum = f(a) + f(b);
    for (int i = 1; i < intervals; ++i) sum += f(a + i * h) * (i % 2 == 1 ? 4.0 : 2.0);
    return sum * h / 3.0;
}

// The integral of g(r) 2 pi r dr from R to infinity, with t = R / r on (0, 1]:
// g falls as r^-6 there, so the integrand vanishes as t^3 at t = 0.
template <typename G>
double TailIntegral(G g, double reach) {
    return Simpson(
        [&](double t) {
            return t <= 0.0 ? 0.0
                            : g(reach / t) * 2.0 * std::numbers::pi * reach * reach / (t * t * t);
        },
        0.0, 1.0, 2000);
}

// The grid differences (dx, dy) with dx, dy >= 0 and rounded distance up to
// reach, not (0, 0), each with the number of differences it stands for.
template <typename Visit>
void ForEachGridDifference(std::int32_t reach, Visit&& visit) {
    for (std::int32_t dx = 0; dx <= reach + 1; ++dx)
        for (std::int32_t dy = 0; dy <= reach + 1; ++dy) {
            if (dx == 0 && dy == 0) continue;
            const std::int32_t r = RoundedGridDistance(dx, dy);
            if (r > reach) continue;
            visit(dx, dy, r, (dx > 0 && dy > 0) ? 4.0 : 2.0);
        }
}

std::int32_t GridReach(const PairPotential& potential) {
    return static_cast<std::int32_t>(
        std::ceil(kGridReachSigmas * potential.Sigma() / kGridAngstroms));
}

}  // namespace

double GridSecondVirial(const PairPotential& potential, double temperature, bool hardCore) {
    const std::int32_t reach = GridReach(potential);
    double sum = hardCore ? -1.0 : 0.0;
    ForEachGridDifference(reach, [&](std::int32_t, std::int32_t, std::int32_t r, double count) {
        sum += count * std::expm1(-potential.TableEnergy(r) / temperature);
    });
    // Rounded distances up to reach are true distances below reach + 1/2.
    const double tail =
        TailIntegral([&](double r) { return std::expm1(-potential.Energy(r) / temperature); },
                     (reach + 0.5) * kGridAngstroms);
    return -0.5 * (sum * kCellArea + tail);
}

double ContinuumSecondVirial(const PairPotential& potential, double temperature) {
    const double sigma = potential.Sigma();
    // Inside 0.05 sigma the energy is above 10^16 epsilon: exp(-U/T) is 0.
    const double core = 0.05 * sigma;
    const double reach = kGridReachSigmas * sigma;
    auto mayer = [&](double r) { return std::expm1(-potential.Energy(r) / temperature); };
    const double inner = Simpson([&](double r) { return mayer(r) * 2.0 * std::numbers::pi * r; },
                                 core, reach, 200000);
    const double sum = -std::numbers::pi * core * core + inner + TailIntegral(mayer, reach);
    return -0.5 * sum;
}

double BoyleTemperature(const PairPotential& potential, bool hardCore) {
    double low = potential.Epsilon();
    double high = 10.0 * potential.Epsilon();
    while (high - low > 1e-3) {
        const double middle = 0.5 * (low + high);
        (GridSecondVirial(potential, middle, hardCore) < 0.0 ? low : high) = middle;
    }
    return 0.5 * (low + high);
}

double ContinuousForceSecondVirial(const PairPotential& potential, double temperature) {
    const std::int32_t reach = GridReach(potential);
    double sum = 0.0;
    ForEachGridDifference(reach, [&](std::int32_t dx, std::int32_t dy, std::int32_t r,
                                     double count) {
        const double r2 = (static_cast<double>(dx) * dx + static_cast<double>(dy) * dy) * kCellArea;
        sum += count * potential.VirialAtSquare(r2) *
               std::exp(-potential.TableEnergy(r) / temperature);
    });
    const double tail = TailIntegral(
        [&](double r) {
            return potential.Virial(r) * std::exp(-potential.Energy(r) / temperature);
        },
        (reach + 0.5) * kGridAngstroms);
    return (sum * kCellArea + tail) / (4.0 * temperature);
}

PressureSampler::PressureSampler(const PairPotential& potential, std::int32_t boxLength)
    : potential_(potential), boxLength_(std::max(1, boxLength)) {
    for (Axis* axis : {&columns_, &rows_}) {
        axis->Shift.assign(static_cast<std::size_t>(boxLength_) + 1, 0.0);
        axis->Walls.assign(static_cast<std::size_t>(boxLength_) + 1, 0);
        axis->Filled.assign(static_cast<std::size_t>(boxLength_), 0);
    }
}

PressureSample PressureSampler::Sample(const GasState& state) {
    const std::int32_t L = boxLength_;
    const double temperature = state.Temperature;
    const double wall = kWallKT * temperature;
    for (Axis* axis : {&columns_, &rows_}) {
        std::fill(axis->Shift.begin(), axis->Shift.end(), 0.0);
        std::fill(axis->Walls.begin(), axis->Walls.end(), 0);
        std::fill(axis->Filled.begin(), axis->Filled.end(), 0);
    }
    // Coordinates run 0..L, and 0 and L are one line of the periodic box; a
    // coordinate or a difference of two is in -L..L.
    auto line = [L](std::int32_t c) { return c < 0 ? c + L : (c >= L ? c - L : c); };
    for (std::int32_t p = 1; p <= state.ParticleCount; ++p) {
        ++columns_.Filled[static_cast<std::size_t>(line(state.PosX[static_cast<std::size_t>(p)]))];
        ++rows_.Filled[static_cast<std::size_t>(line(state.PosY[static_cast<std::size_t>(p)]))];
    }
    // The distance table's own rule, computed: a large box's table is tens of
    // megabytes, and five reads a pair from it would wait on memory.
    const double* table = state.EnergyTable.data();
    auto energy = [table](std::int32_t dx, std::int32_t dy) {
        return table[static_cast<std::size_t>(RoundedGridDistance(dx, dy))];
    };
    // Adds value to the lines first .. first + count - 1 of the ring.
    auto addRange = [L](auto& cells, std::int32_t first, std::int32_t count, auto value) {
        if (count <= 0) return;
        const std::int32_t end = first + count;
        cells[static_cast<std::size_t>(first)] += value;
        if (end <= L) {
            cells[static_cast<std::size_t>(end)] -= value;
        } else {
            cells[static_cast<std::size_t>(L)] -= value;
            cells[0] += value;
            cells[static_cast<std::size_t>(end - L)] -= value;
        }
    };
    double always[2] = {0.0, 0.0};
    std::int32_t alwaysWalls[2] = {0, 0};
    // Going forward along the axis, a pair's second particle is `forward`
    // lines past its first. Taking out a line strictly between them shortens
    // that way by one (the pair's energy becomes `inside`); taking out any
    // other line shortens the way round (`outside`). A change above the wall
    // forbids taking those lines out.
    auto addPair = [&](int which, Axis& axis, std::int32_t from, std::int32_t forward, double now,
                       double inside, double outside) {
        const double changeIn = inside - now;
        const double changeOut = outside - now;
        const bool wallIn = changeIn > wall;
        const bool wallOut = changeOut > wall;
        const std::int32_t first = from + 1 < L ? from + 1 : from + 1 - L;
        if (wallOut) {
            ++alwaysWalls[which];
            if (!wallIn) {
                addRange(axis.Walls, first, forward - 1, std::int32_t{-1});
                addRange(axis.Shift, first, forward - 1, changeIn);
            }
        } else {
            always[which] += changeOut;
            if (wallIn)
                addRange(axis.Walls, first, forward - 1, std::int32_t{1});
            else
                addRange(axis.Shift, first, forward - 1, changeIn - changeOut);
        }
    };
    double virial = 0.0;
    const std::int32_t* x = state.PosX.data();
    const std::int32_t* y = state.PosY.data();
    ForEachPair<true>(state, [&](std::int32_t k, std::int32_t l, std::int32_t dx, std::int32_t dy) {
        const double now = energy(dx, dy);
        if (dx != 0 || dy != 0)
            virial += potential_.VirialAtSquare(
                (static_cast<double>(dx) * dx + static_cast<double>(dy) * dy) * kCellArea);
        // No line lies between a pair one apart or on one line.
        const std::int32_t fx = line(x[l] - x[k]);
        addPair(0, columns_, line(x[k]), fx, now,
                fx > 1 ? energy(std::min(fx - 1, L - fx), dy) : now,
                energy(std::min(fx, L - 1 - fx), dy));
        const std::int32_t fy = line(y[l] - y[k]);
        addPair(1, rows_, line(y[k]), fy, now, fy > 1 ? energy(dx, std::min(fy - 1, L - fy)) : now,
                energy(dx, std::min(fy, L - 1 - fy)));
    });
    PressureSample sample;
    sample.LineSum = 0.5 * (LineSum(columns_, always[0], alwaysWalls[0], temperature) +
                            LineSum(rows_, always[1], alwaysWalls[1], temperature));
    sample.Virial = virial;
    return sample;
}

double PressureSampler::LineSum(const Axis& axis, double always, std::int32_t alwaysWalls,
                                double temperature) const {
    double sum = 0.0;
    double shift = 0.0;
    // Pairs that forbid every line but those between them count everywhere.
    std::int32_t walls = alwaysWalls;
    for (std::int32_t c = 0; c < boxLength_; ++c) {
        shift += axis.Shift[static_cast<std::size_t>(c)];
        walls += axis.Walls[static_cast<std::size_t>(c)];
        if (axis.Filled[static_cast<std::size_t>(c)] == 0 && walls == 0)
            sum += std::exp(-(always + shift) / temperature);
    }
    return sum;
}

double InteractionPressure(double meanLineSum, std::int32_t particles, std::int32_t boxLength,
                           double temperature) {
    if (!(meanLineSum > 0.0)) return std::numeric_limits<double>::quiet_NaN();
    // Q(L-1, L) / Q(L, L) = <LineSum> / L. Without interactions <LineSum> is
    // L (1 - 1/L)^N: taking that out leaves the interaction part, and the
    // ideal part is N T / A exactly.
    const double L = boxLength;
    const double idealLog = std::log(L) + particles * std::log1p(-1.0 / L);
    return temperature * (idealLog - std::log(meanLineSum)) / (L * kCellArea);
}

PressureResult PressureFromSamples(std::span<const double> lineSums,
                                   std::span<const double> virials, std::int32_t particles,
                                   std::int32_t boxLength, double temperature,
                                   const PairPotential& potential, bool hardCore,
                                   const montecarlo::SlowMode& slowest) {
    PressureResult result;
    const double side = boxLength * kGridAngstroms;
    const double area = side * side;
    result.Density = Density(particles, boxLength);
    result.IdealPressure = result.Density * temperature;
    result.SecondVirial = GridSecondVirial(potential, temperature, hardCore);
    result.ContinuumSecondVirial = ContinuumSecondVirial(potential, temperature);
    result.Sigma = potential.Sigma();
    result.ReducedDensity = ReducedDensity(particles, boxLength, result.Sigma);
    result.VirialLineZ = VirialCompressibility(result.SecondVirial, particles, boxLength);
    const montecarlo::MeanAndError sums = montecarlo::MeanWithError(lineSums, slowest);
    if (lineSums.empty() || !(sums.Mean > 0.0)) {
        result.Undefined =
            "no pressure: no grid line of the box was ever free to be taken out (the gas is "
            "too dense for this estimate, or too few configurations were sampled)";
        return result;
    }
    result.Defined = true;
    const double lineArea = boxLength * kCellArea;
    result.Interaction = sums;
    result.Interaction.Mean = InteractionPressure(sums.Mean, particles, boxLength, temperature);
    result.Interaction.StandardError = temperature * sums.StandardError / (sums.Mean * lineArea);
    result.Pressure = result.Interaction;
    result.Pressure.Mean += result.IdealPressure;
    result.Compressibility = montecarlo::Scaled(result.Pressure, 1.0 / result.IdealPressure);
    result.Reduced =
        montecarlo::Scaled(result.Pressure, result.Sigma * result.Sigma / potential.Epsilon());
    result.VirialPressure =
        montecarlo::Scaled(montecarlo::MeanWithError(virials, slowest), 0.5 / area);
    result.VirialPressure.Mean += result.IdealPressure;
    return result;
}

IsothermPoint CombineIsothermRuns(std::span<const PressureResult> runs) {
    IsothermPoint point;
    std::vector<double> values;
    const PressureResult* first = nullptr;
    for (const PressureResult& run : runs) {
        if (!run.Defined) continue;
        if (!first) first = &run;
        values.push_back(run.Compressibility.Mean);
    }
    if (!first) return point;
    point.Defined = true;
    point.Runs = static_cast<std::int32_t>(values.size());
    point.ReducedDensity = first->ReducedDensity;
    point.VirialLineZ = first->VirialLineZ;
    // One run keeps its own error, tau_int and effective samples.
    if (values.size() == 1) {
        point.Compressibility = first->Compressibility;
        return point;
    }
    // Runs of different seeds are independent: the error of their mean
    // comes from their scatter, whether or not each run could judge its own.
    const montecarlo::MeanAndDeviation seen = montecarlo::Describe(values);
    point.Compressibility.Mean = seen.Mean;
    point.Compressibility.StandardError =
        seen.StandardDeviation / std::sqrt(static_cast<double>(values.size()));
    point.Compressibility.ErrorKnown = true;
    point.Compressibility.EffectiveSamples = static_cast<double>(values.size());
    return point;
}

}  // namespace gas
