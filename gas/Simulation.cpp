// The gas run's numeric work and the order of its steps. The window and the
// runner differ only in the RunView they pass.
#include "gas/Simulation.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <new>

#include "gas/MemoryCheck.h"
#include "gas/Rounding.h"
#include "platform/runtime.h"

namespace gas {
namespace {

using Clock = std::chrono::steady_clock;

// Long phases hand the window a turn this often, so it never looks frozen.
constexpr auto kYieldInterval = std::chrono::milliseconds(100);

class PhaseClock {
  public:
    bool Due() {
        const Clock::time_point now = Clock::now();
        if (now - last_ < kYieldInterval) return false;
        last_ = now;
        return true;
    }
    void Restart() { last_ = Clock::now(); }

  private:
    Clock::time_point last_ = Clock::now();
};

// The sums of one step run over other particles [first, last): Eo and En are
// two chains of additions in particle order, so their results are those of the
// plain loop bit for bit.
inline void AccumulatePair(const std::int32_t* x, const std::int32_t* y, std::int32_t first,
                           std::int32_t last, std::int32_t ox, std::int32_t oy, std::int32_t nx,
                           std::int32_t ny, const std::int32_t* distance, std::int32_t extent,
                           const double* energy, double& eo, double& en) {
    double oldSum = eo;
    double newSum = en;
    for (std::int32_t l = first; l < last; ++l) {
        const std::int32_t px = x[l];
        const std::int32_t py = y[l];
        oldSum += energy[distance[std::abs(ox - px) * extent + std::abs(oy - py)]];
        newSum += energy[distance[std::abs(nx - px) * extent + std::abs(ny - py)]];
    }
    eo = oldSum;
    en = newSum;
}

// The same sums for tables too large for the nearer caches: the distance cells
// of a particle a few places ahead are requested early, so that their memory
// latencies overlap; the additions keep their order.
inline void AccumulatePairAhead(const std::int32_t* x, const std::int32_t* y, std::int32_t first,
                                std::int32_t last, std::int32_t ox, std::int32_t oy,
                                std::int32_t nx, std::int32_t ny, const std::int32_t* distance,
                                std::int32_t extent, const double* energy, double& eo, double& en) {
    constexpr std::int32_t kAhead = 32;
    double oldSum = eo;
    double newSum = en;
    std::int32_t l = first;
    for (; l + kAhead < last; ++l) {
        const std::int32_t ax = x[l + kAhead];
        const std::int32_t ay = y[l + kAhead];
        __builtin_prefetch(distance + std::abs(ox - ax) * extent + std::abs(oy - ay));
        __builtin_prefetch(distance + std::abs(nx - ax) * extent + std::abs(ny - ay));
        const std::int32_t px = x[l];
        const std::int32_t py = y[l];
        oldSum += energy[distance[std::abs(ox - px) * extent + std::abs(oy - py)]];
        newSum += energy[distance[std::abs(nx - px) * extent + std::abs(ny - py)]];
    }
    eo = oldSum;
    en = newSum;
    AccumulatePair(x, y, l, last, ox, oy, nx, ny, distance, extent, energy, eo, en);
}

// Eo and En of one step, over the other particles 1..n in order, m left out.
inline void SumStepEnergies(const std::int32_t* x, const std::int32_t* y, std::int32_t n,
                            std::int32_t m, std::int32_t ox, std::int32_t oy, std::int32_t nx,
                            std::int32_t ny, const std::int32_t* distance, std::int32_t extent,
                            const double* energy, bool farTable, double& eo, double& en) {
    if (farTable) {
        AccumulatePairAhead(x, y, 1, m, ox, oy, nx, ny, distance, extent, energy, eo, en);
        AccumulatePairAhead(x, y, m + 1, n + 1, ox, oy, nx, ny, distance, extent, energy, eo, en);
    } else {
        AccumulatePair(x, y, 1, m, ox, oy, nx, ny, distance, extent, energy, eo, en);
        AccumulatePair(x, y, m + 1, n + 1, ox, oy, nx, ny, distance, extent, energy, eo, en);
    }
}

// A distance table of a few megabytes no longer sits in the core's own cache
// (measured: early requests pay off at 32 MB and cost at 1.3 MB).
bool IsFarTable(const DistanceTableData& table) {
    return table.size() * sizeof(std::int32_t) > (4u << 20);
}

// Steps per stretch of the Monte Carlo loop between looks at the clock: a
// divisor of 1000, so the redraw after every 1000th step falls on a stretch's
// end, and small enough that a stretch of a large box takes a few milliseconds.
std::int32_t StretchLength(std::int32_t particles) {
    constexpr std::int32_t kDivisors[] = {1000, 500, 250, 200, 125, 100, 50, 25, 20, 10, 5, 4, 2};
    constexpr std::int64_t kPairEnergiesPerStretch = 1000000;
    const std::int64_t perStep = 2 * static_cast<std::int64_t>(particles > 1 ? particles - 1 : 1);
    for (std::int32_t divisor : kDivisors)
        if (divisor * perStep <= kPairEnergiesPerStretch) return divisor;
    return 1;
}

std::string AllocationRefusal(std::int32_t boxLength) {
    const TableMemory memory = TableMemoryFor(boxLength / 10);
    return "Box Size: the lookup tables for a box of " +
           platform::FormatThousands(boxLength / 10, ",") + " angstroms need about " +
           platform::FormatThousands((memory.TotalKB + 500) / 1000, ",") + " megabytes (" +
           platform::FormatThousands(memory.TotalKB, ",") +
           " kilobytes) of memory, which could not be allocated. Enter a smaller Box Size.";
}

// What BuildTables allocates, and what the previous run's tables hold.
std::int64_t TableBytes(const RunParameters& parameters) {
    const std::int64_t extent = static_cast<std::int64_t>(parameters.TableCount) + 2;
    return extent * static_cast<std::int64_t>(sizeof(double)) +
           extent * extent * static_cast<std::int64_t>(sizeof(std::int32_t));
}

std::int64_t HeldTableBytes(const GasState& state) {
    return static_cast<std::int64_t>(state.EnergyTable.capacity() * sizeof(double) +
                                     state.DistanceTable.size() * sizeof(std::int32_t));
}

}  // namespace

bool BuildTables(GasState& state, const RunParameters& parameters, const PhaseYield& yield) {
    // Release the previous run's tables first, so both never live at once.
    state.EnergyTable = std::vector<double>();
    state.DistanceTable = DistanceTableData();

    const std::int32_t count = parameters.TableCount;
    const std::int32_t extent = count + 2;

    state.EnergyTable.assign(static_cast<std::size_t>(extent), 0.0);
    for (std::int32_t i = 1; i <= count + 1; ++i) {
        const double r = i * 0.1;
        const double r6 = r * r * r * r * r * r;
        const double r12 = r6 * r6;
        double e = parameters.Sigma12 / r12 - parameters.Sigma6 / r6;
        e = parameters.FourEpsilon * e;
        state.EnergyTable[static_cast<std::size_t>(i)] = e;
    }

    const std::size_t side = static_cast<std::size_t>(extent);
    std::unique_ptr<std::int32_t[]> cells(new std::int32_t[side * side]);
    PhaseClock clock;
    for (std::int32_t j = 0; j < extent; ++j) {
        std::int32_t* row = cells.get() + static_cast<std::size_t>(j) * side;
        if (j == count + 1) {
            for (std::int32_t k = 0; k < extent; ++k) row[k] = 0;
        } else {
            for (std::int32_t k = 0; k <= count; ++k) {
                // Under the memory ceiling j*j + k*k stays far below 2^31.
                const std::int64_t sum =
                    static_cast<std::int64_t>(j) * j + static_cast<std::int64_t>(k) * k;
                row[k] =
                    static_cast<std::int32_t>(std::nearbyint(std::sqrt(static_cast<double>(sum))));
            }
            row[count + 1] = 0;
        }
        if (clock.Due() && !yield()) return false;
    }
    state.DistanceTable.cells = std::move(cells);
    state.DistanceTable.extent = extent;
    return true;
}

void PlaceLattice(GasState& state, const RunParameters& parameters) {
    const std::int32_t n = state.ParticleCount;
    const std::int32_t spacing = parameters.LatticeSpacing;
    const std::int32_t boxLength = state.BoxLength;
    state.PosX.assign(static_cast<std::size_t>(n) + 1, 0);
    state.PosY.assign(static_cast<std::size_t>(n) + 1, 0);
    std::int32_t x = 0;
    std::int32_t y = 0;
    for (std::int32_t p = 1; p <= n; ++p) {
        state.PosX[static_cast<std::size_t>(p)] = x;
        state.PosY[static_cast<std::size_t>(p)] = y;
        if (x + spacing <= boxLength) {
            x += spacing;
        } else {
            x = 0;
            y += spacing;
        }
    }
}

std::int32_t RunSteps(GasState& state, const RunParameters& parameters, std::int32_t count) {
    const std::int32_t n = state.ParticleCount;
    const std::int32_t boxLength = state.BoxLength;
    const double maxStep = parameters.MaxStep;
    const double halfStep = parameters.MaxStep * 0.5;
    const double inverseTemperature = state.InvTemperature;
    std::int32_t* x = state.PosX.data();
    std::int32_t* y = state.PosY.data();
    const std::int32_t* distance = state.DistanceTable.cells.get();
    const std::int32_t extent = state.DistanceTable.extent;
    const double* energy = state.EnergyTable.data();
    const bool farTable = IsFarTable(state.DistanceTable);

    std::int32_t rejected = 0;
    for (std::int32_t step = 0; step < count; ++step) {
        const float u1 = NextUniform(state);
        // In double the product is exact, so m never reaches n + 1.
        const std::int32_t m =
            static_cast<std::int32_t>(static_cast<double>(u1) * static_cast<double>(n)) + 1;
        const std::int32_t ox = x[m];
        const std::int32_t oy = y[m];

        const float u2 = NextUniform(state);
        const std::int32_t nx =
            WrapCoordinate(static_cast<std::int32_t>(
                               std::nearbyint(static_cast<double>(u2) * maxStep - halfStep + ox)),
                           boxLength);
        const float u3 = NextUniform(state);
        const std::int32_t ny =
            WrapCoordinate(static_cast<std::int32_t>(
                               std::nearbyint(static_cast<double>(u3) * maxStep - halfStep + oy)),
                           boxLength);

        double eo = 0.0;
        double en = 0.0;
        SumStepEnergies(x, y, n, m, ox, oy, nx, ny, distance, extent, energy, farTable, eo, en);

        const double de = en - eo;
        const double p = de > 0 ? std::exp(-de * inverseTemperature) : 2.0;
        const float u4 = NextUniform(state);
        if (static_cast<float>(p) >= u4) {
            x[m] = nx;
            y[m] = ny;
        } else {
            ++rejected;
        }
    }
    return rejected;
}

void StepEnergies(const GasState& state, std::int32_t m, std::int32_t ox, std::int32_t oy,
                  std::int32_t nx, std::int32_t ny, double& eo, double& en) {
    eo = 0.0;
    en = 0.0;
    SumStepEnergies(state.PosX.data(), state.PosY.data(), state.ParticleCount, m, ox, oy, nx, ny,
                    state.DistanceTable.cells.get(), state.DistanceTable.extent,
                    state.EnergyTable.data(), IsFarTable(state.DistanceTable), eo, en);
}

double TotalPairEnergy(const GasState& state, const PhaseYield& yield, bool& completed) {
    const std::int32_t n = state.ParticleCount;
    const std::int32_t* x = state.PosX.data();
    const std::int32_t* y = state.PosY.data();
    const std::int32_t* distance = state.DistanceTable.cells.get();
    const std::int32_t extent = state.DistanceTable.extent;
    const double* energy = state.EnergyTable.data();
    PhaseClock clock;
    double total = 0.0;
    completed = true;
    for (std::int32_t k = 1; k <= n - 1; ++k) {
        const std::int32_t xk = x[k];
        const std::int32_t yk = y[k];
        for (std::int32_t l = k + 1; l <= n; ++l)
            total += energy[distance[std::abs(xk - x[l]) * extent + std::abs(yk - y[l])]];
        if (clock.Due() && !yield()) {
            completed = false;
            return total;
        }
    }
    return total;
}

std::string ResultText(double totalEnergy, std::int32_t rejected, std::int32_t configurations) {
    return "Energy = " + platform::NumberText(totalEnergy) + " Fraction Rejected = " +
           platform::NumberText(static_cast<double>(rejected) /
                                static_cast<double>(configurations));
}

RunResult RunGas(GasState& state, const RunInputs& inputs, RunView& view) {
    RunResult result;
    result.End = RunEnd::ProgramEnding;

    view.SizePlot();
    view.SetStatus("Initializing ...");
    if (!view.Yield()) return result;

    const ReadResult read = ReadRunParameters(
        state, inputs.ConfigurationsText, inputs.BoxText, inputs.TemperatureText,
        inputs.SpeciesIndex, [&view](const std::string& prompt, const std::string& title) {
            view.ShowConfigLimit(prompt, title);
        });
    if (!read.Accepted) {
        result.End = RunEnd::Refused;
        result.Refusal = read.Refusal;
        view.ShowRefusal(read.Refusal);
        return result;
    }
    const RunParameters& parameters = read.Parameters;

    view.SetPlotScale(state.BoxLength);

    // Refused while nothing is allocated: an allocation the system cannot back
    // would otherwise succeed and the process be killed while the tables fill.
    if (!TablesFitAvailableMemory(TableBytes(parameters), HeldTableBytes(state),
                                  AvailableMemoryForRun())) {
        result.End = RunEnd::Refused;
        result.Refusal = AllocationRefusal(state.BoxLength);
        view.ShowRefusal(result.Refusal);
        return result;
    }

    const PhaseYield yield = [&view] { return view.Yield(); };
    try {
        if (!BuildTables(state, parameters, yield)) return result;
        PlaceLattice(state, parameters);
    } catch (const std::bad_alloc&) {
        state.EnergyTable = std::vector<double>();
        state.DistanceTable = DistanceTableData();
        result.End = RunEnd::Refused;
        result.Refusal = AllocationRefusal(state.BoxLength);
        view.ShowRefusal(result.Refusal);
        return result;
    }

    const float radius = static_cast<float>(parameters.LatticeSpacing * 0.5);
    view.ShowPlot();
    view.DrawParticles(state, radius);
    if (!view.AskToBegin()) return result;

    view.SetStatus("Starting Monte Carlo ...");
    if (!view.Yield()) return result;
    view.SetBusyPointer(true);

    const std::int32_t configurations = state.ConfigCount;
    const std::int32_t stretch = StretchLength(state.ParticleCount);
    std::int32_t rejected = 0;
    std::int32_t done = 0;
    Clock::duration loopTime{};
    PhaseClock clock;
    while (done < configurations) {
        const std::int32_t steps = std::min(stretch, configurations - done);
        const Clock::time_point start = Clock::now();
        rejected += RunSteps(state, parameters, steps);
        loopTime += Clock::now() - start;
        done += steps;
        if (done % 1000 == 0) {
            view.DrawParticles(state, radius);
            if (!view.Yield()) return result;
            clock.Restart();
        } else if (clock.Due()) {
            // Large boxes only: 1000 of their steps would hold the window too long.
            if (!view.Yield()) return result;
        }
    }
    result.LoopSeconds = std::chrono::duration<double>(loopTime).count();
    result.PairEnergies = 2 * static_cast<std::int64_t>(state.ParticleCount - 1) * configurations;

    view.Beep();
    bool completed = true;
    const double total = TotalPairEnergy(state, yield, completed);
    if (!completed) return result;

    result.End = RunEnd::Finished;
    result.TotalEnergy = total;
    result.RejectedCount = rejected;
    result.ResultText = ResultText(total, rejected, configurations);
    view.SetStatus(result.ResultText);
    view.SetBusyPointer(false);
    return result;
}

}  // namespace gas
