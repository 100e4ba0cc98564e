// The gas run's numeric work and the order of its steps. The window and the
// runner differ only in the RunView they pass.
#include "gas/Simulation.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <new>

#include "gas/PairSums.h"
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
    const PairTables tables = PairTablesOf(state);
    const StepSumFunction sumStepEnergies = PairSumKernelsFor(tables).step[0];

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
        sumStepEnergies(tables, x, y, n, m, ox, oy, nx, ny, eo, en);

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
    SumStepEnergies(PairTablesOf(state), state.PosX.data(), state.PosY.data(), state.ParticleCount,
                    m, ox, oy, nx, ny, eo, en);
}

double TotalPairEnergy(const GasState& state, const PhaseYield& yield, bool& completed) {
    const std::int32_t n = state.ParticleCount;
    const std::int32_t* x = state.PosX.data();
    const std::int32_t* y = state.PosY.data();
    const PairTables tables = PairTablesOf(state);
    const RowSumFunction addRowEnergies = PairSumKernelsFor(tables).row[0];
    PhaseClock clock;
    double total = 0.0;
    completed = true;
    for (std::int32_t k = 1; k <= n - 1; ++k) {
        total = addRowEnergies(tables, x, y, k + 1, n + 1, x[k], y[k], total);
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
