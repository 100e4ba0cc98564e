// The gas run's numeric work and the order of its steps. The window and the
// runner differ only in the RunView they pass.
#include "gas/Simulation.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <new>
#include <type_traits>

#include "gas/Experiment.h"
#include "gas/MemoryCheck.h"
#include "gas/PairLoop.h"
#include "gas/PairPotential.h"
#include "gas/PairSums.h"
#include "gas/Rounding.h"
#include "platform/memory/AvailableMemory.h"
#include "platform/runtime/Runtime.h"

namespace gas {
namespace {

using Clock = std::chrono::steady_clock;

// Long phases hand the window a turn this often, so it never looks frozen.
std::atomic<std::int64_t> yieldIntervalMilliseconds{100};

// A timer that a long loop polls once per row or stretch. Due() answers true when the interval has
// passed and then starts the next interval itself, so callers can write clock.Due() && !yield()
// and hand over a turn without keeping any time of their own.
class PhaseClock {
  public:
    bool Due() {
        const Clock::time_point now = Clock::now();
        // The interval is read afresh on each call, so a new setting takes effect in a phase
        // already under way. An interval of 0 makes every call due.
        if (now - last_ < LongPhaseYieldInterval()) return false;
        last_ = now;
        return true;
    }
    // For a caller that has just yielded for another reason: the next turn then comes a full
    // interval after that one.
    void Restart() { last_ = Clock::now(); }

  private:
    Clock::time_point last_ = Clock::now();
};

// Whether another particle than m sits on (nx, ny); with the minimum image a
// coordinate 0 and a coordinate L are the same point.
template <bool MinimumImage>
inline bool IsOccupied(const std::int32_t* x, const std::int32_t* y, std::int32_t n, std::int32_t m,
                       std::int32_t nx, std::int32_t ny, std::int32_t boxLength) {
    bool occupied = false;
    // Slot 0 of the position arrays holds no particle, so the scan runs from 1 to n inclusive. The
    // test l != m lets a particle stay where it is: a displacement that rounds to 0 is not blocked
    // by its own old position.
    for (std::int32_t l = 1; l <= n; ++l)
        occupied |= AxisDifference<MinimumImage>(nx, x[l], boxLength) == 0 &&
                    AxisDifference<MinimumImage>(ny, y[l], boxLength) == 0 && l != m;
    return occupied;
}

// Declared ahead of its definition because the Monte Carlo loop restarts its tally from the full
// sum.
template <bool MinimumImage>
double SumAllPairs(const GasState& state, const PhaseYield& yield, bool& completed);

// The Monte Carlo loop, one instantiation per generator, model, tally and
// report. The independent generator draws the same four numbers a step, in the
// same order, as the program's; only where they come from differs. The report
// copies what the step computed and changes nothing of it.
template <bool Independent, bool HardCore, bool MinimumImage, bool Tally, bool Report>
std::int32_t MonteCarloSteps(GasState& state, const RunParameters& parameters, std::int32_t count,
                             montecarlo::Xoshiro256StarStar* independent, StepTally* tally,
                             StepReport* report) {
    const std::int32_t n = state.ParticleCount;
    const std::int32_t boxLength = state.BoxLength;
    const double maxStep = parameters.MaxStep;
    const double halfStep = parameters.MaxStep * 0.5;
    const double inverseTemperature = state.InvTemperature;
    // Raw pointers taken once for the whole call; they stay valid because the loop changes
    // positions in place and does not resize the vectors.
    std::int32_t* x = state.PosX.data();
    std::int32_t* y = state.PosY.data();
    const PairTables tables = PairTablesOf(state);
    // The bool indexes the kernel pair: 0 for plain differences, 1 for the minimum image. The
    // lookup is made before the loop so that a step costs one indirect call.
    const StepSumFunction sumStepEnergies = PairSumKernelsFor(tables).step[MinimumImage];
    // Draws are consumed in a fixed order: particle, x displacement, y displacement, acceptance.
    // Moving, skipping or adding a call shifts every later number and gives a different run from
    // the same seed.
    auto draw = [&]() -> float {
        if constexpr (Independent)
            return independent->NextFloat();
        else
            return NextUniform(state);
    };

    std::int32_t rejected = 0;
    for (std::int32_t step = 0; step < count; ++step) {
        // Picks the particle: with n = 100, u1 = 0.505 gives 50.5, cut to 50, so m = 51. The + 1
        // matches the arrays, whose particles start at index 1.
        const float u1 = draw();
        // In double the product is exact, so m never reaches n + 1.
        const std::int32_t m =
            static_cast<std::int32_t>(static_cast<double>(u1) * static_cast<double>(n)) + 1;
        const std::int32_t ox = x[m];
        const std::int32_t oy = y[m];

        // The displacement spans MaxStep, centred on the old place. With MaxStep = 25, halfStep is
        // 12.5, so u2 = 0.9 and ox = 40 give 22.5 - 12.5 + 40 = 50, while u2 = 0 gives 27.5, which
        // rounds to the even 28.
        const float u2 = draw();
        const auto displacedX = static_cast<std::int32_t>(
            std::nearbyint(static_cast<double>(u2) * maxStep - halfStep + ox));
        // The displaced value can fall outside the box by up to half of MaxStep, so it is wrapped
        // before any table lookup. The unwrapped value is kept only for the report.
        const std::int32_t nx = WrapCoordinate(displacedX, boxLength);
        const float u3 = draw();
        const auto displacedY = static_cast<std::int32_t>(
            std::nearbyint(static_cast<double>(u3) * maxStep - halfStep + oy));
        const std::int32_t ny = WrapCoordinate(displacedY, boxLength);

        // Both energies stay 0 for a blocked move, which skips the sums; the report then shows an
        // energy change of 0.
        double eo = 0.0;
        double en = 0.0;
        bool blocked = false;
        if constexpr (HardCore) blocked = IsOccupied<MinimumImage>(x, y, n, m, nx, ny, boxLength);
        if (!blocked) sumStepEnergies(tables, x, y, n, m, ox, oy, nx, ny, eo, en);

        // A move that does not raise the energy gets 2.0, above any draw, and needs no
        // exponential. Otherwise, with a rise of 10 K at 100 K, p = exp(-0.1), about 0.905, so the
        // move is taken when u4 is at most that.
        const double de = en - eo;
        const double p = de > 0 ? std::exp(-de * inverseTemperature) : 2.0;
        // Drawn on a blocked move too: every step makes its four draws, so a
        // hard-core run uses the very numbers of the run without it.
        const float u4 = draw();
        // Compared in single precision, the type of the draw. Rounding p first can decide a close
        // case differently from a comparison in double, so the cast is part of the result.
        bool accept = static_cast<float>(p) >= u4;
        // The program's generator never draws 0; xoshiro256** can, and a move
        // whose probability rounds to 0 must still never be taken.
        if constexpr (Independent) accept = accept && static_cast<float>(p) > 0.0f;
        // Needed because a blocked move has de = 0 and hence p = 2.0, which would pass the
        // comparison above.
        if constexpr (HardCore) accept = accept && !blocked;
        if (accept) {
            // Stored before the tally is touched, because a restarted tally sums over the
            // positions in the state and must include this move. On rejection nothing is written,
            // and the old configuration stands for another step.
            x[m] = nx;
            y[m] = ny;
            if constexpr (Tally) {
                tally->Accept(eo, en);
                // Rare (a start with overlapping particles): the whole sum.
                if (tally->LostPrecision()) {
                    // The yield passed here always says to go on, so the sum runs to its end and
                    // completed need not be checked.
                    bool completed = true;
                    tally->Start(SumAllPairs<MinimumImage>(
                        state, [] { return true; }, completed));
                    ++tally->Resums;
                }
            }
        } else {
            // Blocked moves count as rejected too.
            ++rejected;
        }
        // Written after accepted and rejected steps alike. The index starts at 0 in each call, so
        // the array needs room for count values from the pointer given.
        if constexpr (Tally)
            if (tally->EnergyAfterStep) tally->EnergyAfterStep[step] = tally->Energy();
        // Each step overwrites the one report, so after a call with count above 1 it describes the
        // last step only.
        if constexpr (Report) {
            *report = {.Particle = m,
                       .U1 = u1,
                       .U2 = u2,
                       .U3 = u3,
                       .U4 = u4,
                       .OldX = ox,
                       .OldY = oy,
                       .DisplacedX = displacedX,
                       .DisplacedY = displacedY,
                       .TrialX = nx,
                       .TrialY = ny,
                       .OldEnergy = eo,
                       .NewEnergy = en,
                       .EnergyChange = de,
                       .InverseTemperature = inverseTemperature,
                       .Probability = p,
                       .RoundedProbability = static_cast<float>(p),
                       .Blocked = blocked,
                       .Accepted = accept};
        }
    }
    return rejected;
}

// Turns the run-time choices into template arguments, one at a time, so that
// each combination is its own loop and no step asks which it is.
template <bool... Chosen>
struct LoopChoice {
    // Takes the first remaining bool, appends it to the template list and recurses with the rest.
    // With the choices false, true, ... the chain goes LoopChoice<>, LoopChoice<false>,
    // LoopChoice<false, true> and so on. The bools must therefore arrive in the order of
    // MonteCarloSteps' template parameters.
    template <typename... Rest>
    static std::int32_t Run(GasState& state, const RunParameters& parameters, std::int32_t count,
                            montecarlo::Xoshiro256StarStar* independent, StepTally* tally,
                            StepReport* report, bool next, Rest... rest) {
        if (next)
            return LoopChoice<Chosen..., true>::Run(state, parameters, count, independent, tally,
                                                    report, rest...);
        return LoopChoice<Chosen..., false>::Run(state, parameters, count, independent, tally,
                                                 report, rest...);
    }
    // Ends the recursion: chosen when no bools are left, by which time Chosen holds all five. For
    // shorter lists this body is not instantiated, since nothing calls it there.
    static std::int32_t Run(GasState& state, const RunParameters& parameters, std::int32_t count,
                            montecarlo::Xoshiro256StarStar* independent, StepTally* tally,
                            StepReport* report) {
        return MonteCarloSteps<Chosen...>(state, parameters, count, independent, tally, report);
    }
};

// The sum of all pair energies, pairs (k, l) with k < l in order, a row at a
// time; completed is false when yield said to stop.
template <bool MinimumImage>
double SumAllPairs(const GasState& state, const PhaseYield& yield, bool& completed) {
    const std::int32_t n = state.ParticleCount;
    const std::int32_t* x = state.PosX.data();
    const std::int32_t* y = state.PosY.data();
    const PairTables tables = PairTablesOf(state);
    const RowSumFunction addRowEnergies = PairSumKernelsFor(tables).row[MinimumImage];
    PhaseClock clock;
    double total = 0.0;
    completed = true;
    // Row k covers partners k + 1 to n; the end passed, n + 1, is exclusive. With n = 4 the rows
    // hold 3, 2 and 1 pairs. With 0 or 1 particles there is no row and the total is 0.
    for (std::int32_t k = 1; k <= n - 1; ++k) {
        // The running total goes into each row and comes back, instead of row subtotals being
        // added afterwards. Floating-point addition depends on order, so subtotals could change
        // the last digits.
        total = addRowEnergies(tables, x, y, k + 1, n + 1, x[k], y[k], total);
        // A stopped sum returns only the rows done so far, so callers must look at completed
        // before using the value.
        if (clock.Due() && !yield()) {
            completed = false;
            return total;
        }
    }
    return total;
}

// Steps per stretch of the Monte Carlo loop between looks at the clock: a
// divisor of 1000, so the redraw after every 1000th step falls on a stretch's
// end, and small enough that a stretch of a large box takes a few milliseconds.
std::int32_t StretchLength(std::int32_t particles) {
    constexpr std::int32_t kDivisors[] = {1000, 500, 250, 200, 125, 100, 50, 25, 20, 10, 5, 4, 2};
    constexpr std::int64_t kPairEnergiesPerStretch = 1000000;
    // A step needs an old and a new energy for each other particle. With 501 particles that is
    // 1,000 per step and the stretch is 1000; with 5,001 it is 10,000 and the stretch is 100. The
    // divisors must stay in descending order, because the first that fits is returned.
    const std::int64_t perStep = 2 * static_cast<std::int64_t>(particles > 1 ? particles - 1 : 1);
    for (std::int32_t divisor : kDivisors)
        if (divisor * perStep <= kPairEnergiesPerStretch) return divisor;
    return 1;
}

// Lengths in the run are tenths of an angstrom, hence the division by 10. A boxLength of 1000 is a
// box of 100 angstroms, whose tables come to 8,009 kilobytes, and (8009 + 500) / 1000 shows as 8
// megabytes.
std::string AllocationRefusal(std::int32_t boxLength) {
    const TableMemory memory = TableMemoryFor(boxLength / 10);
    return "Box Size: the lookup tables for a box of " +
           platform::FormatThousands(boxLength / 10, ",") + " angstroms need about " +
           platform::FormatThousands((memory.TotalKB + 500) / 1000, ",") + " megabytes (" +
           platform::FormatThousands(memory.TotalKB, ",") +
           " kilobytes) of memory, which could not be allocated. Enter a smaller Box Size.";
}

// What the previous run's tables hold.
std::int64_t HeldTableBytes(const GasState& state) {
    // BuildTables frees this memory before it allocates, so the memory check is given it alongside
    // what the system reports as available.
    return static_cast<std::int64_t>(state.EnergyTable.capacity() * sizeof(double) +
                                     state.DistanceTable.size() * sizeof(std::int32_t));
}

}  // namespace

std::int64_t TableBytes(const RunParameters& parameters) {
    // Mirrors the sizes BuildTables allocates, with the two extra entries that TableMemoryFor
    // leaves out. A TableCount of 1414 gives an extent of 1416 and 11,328 + 8,020,224 = 8,031,552
    // bytes. Change both functions together.
    const std::int64_t extent = static_cast<std::int64_t>(parameters.TableCount) + 2;
    return extent * static_cast<std::int64_t>(sizeof(double)) +
           extent * extent * static_cast<std::int64_t>(sizeof(std::int32_t));
}

void SetLongPhaseYieldInterval(std::chrono::milliseconds interval) {
    yieldIntervalMilliseconds = interval.count();
}

// Relaxed order is enough because the number stands alone: no other data is published with it.
std::chrono::milliseconds LongPhaseYieldInterval() {
    return std::chrono::milliseconds(yieldIntervalMilliseconds.load(std::memory_order_relaxed));
}

// Builds the two-stage lookup behind every pair energy: DistanceTable turns a pair of axis
// differences into a whole distance, which then indexes EnergyTable. Returns false when yield says
// to stop; the state then has its new energy table but no distance table, and must not be used for
// steps.
bool BuildTables(GasState& state, const RunParameters& parameters, const PhaseYield& yield) {
    // Release the previous run's tables first, so both never live at once.
    state.EnergyTable = std::vector<double>();
    state.DistanceTable = DistanceTableData();

    // The count is the box diagonal in grid units, 1414 for a box length of 1000. Indices run from
    // 0 to count + 1, hence the extent of count + 2.
    const std::int32_t count = parameters.TableCount;
    const std::int32_t extent = count + 2;

    // Entry 0 keeps its 0, so a pair whose table distance is 0 adds no energy. The zero border of
    // the distance table relies on this.
    state.EnergyTable.assign(static_cast<std::size_t>(extent), 0.0);
    for (std::int32_t i = 1; i <= count + 1; ++i)
        state.EnergyTable[static_cast<std::size_t>(i)] = parameters.Potential.TableEnergy(i);

    const std::size_t side = static_cast<std::size_t>(extent);
    // This form of new leaves the cells uninitialized, which is why the loop writes the border
    // zeros explicitly: every cell must be set. The owner releases the block if the loop returns
    // early.
    std::unique_ptr<std::int32_t[]> cells(new std::int32_t[side * side]);
    PhaseClock clock;
    for (std::int32_t j = 0; j < extent; ++j) {
        std::int32_t* row = cells.get() + static_cast<std::size_t>(j) * side;
        if (j == count + 1) {
            for (std::int32_t k = 0; k < extent; ++k) row[k] = 0;
        } else {
            for (std::int32_t k = 0; k <= count; ++k) {
                row[k] = RoundedGridDistance(j, k);
            }
            row[count + 1] = 0;
        }
        // Asked once per row, so a single row is the longest stretch without a look at the clock.
        if (clock.Due() && !yield()) return false;
    }
    // Handed over only when complete, so the state does not hold a partly filled distance table.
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
    // Fills rows from the origin. With a box length of 100 and a spacing of 40, x takes 0, 40 and
    // 80, then the next row starts at y = 40. Only x is tested against the box, so the particle
    // count must keep y inside it; the count from ReadRunParameters, 2 rows of 3 here, stops at
    // about half the height.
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
    // Every option is off, so the null pointers are not used: the code that would read them is
    // compiled out.
    return MonteCarloSteps<false, false, false, false, false>(state, parameters, count, nullptr,
                                                              nullptr, nullptr);
}

// The pointers act as switches as well as data: a non-null generator replaces the program's own,
// and a non-null tally or report turns on its part of the loop.
std::int32_t RunStepsWith(GasState& state, const RunParameters& parameters, std::int32_t count,
                          const ModelSwitches& model, montecarlo::Xoshiro256StarStar* independent,
                          StepTally* tally, StepReport* report) {
    // The choice is made once per call, never inside the loop.
    return LoopChoice<>::Run(state, parameters, count, independent, tally, report,
                             independent != nullptr, model.HardCore, model.MinimumImage,
                             tally != nullptr, report != nullptr);
}

// Splits one step's energies into a share per partner, in index order. Particle m is skipped and
// both of its places come in as arguments, so the result is the same whether or not the move has
// already been stored.
std::vector<PairChange> StepPairChanges(const GasState& state, bool minimumImage, std::int32_t m,
                                        std::int32_t ox, std::int32_t oy, std::int32_t nx,
                                        std::int32_t ny) {
    std::vector<PairChange> changes;
    // The max keeps an empty state from turning -1 into a huge unsigned size.
    changes.reserve(static_cast<std::size_t>(std::max(0, state.ParticleCount - 1)));
    auto energy = [&](std::int32_t dx, std::int32_t dy) {
        return state.EnergyTable[static_cast<std::size_t>(state.DistanceTable(dx, dy))];
    };
    // The argument carries its choice in its type, so the run-time flag becomes a template
    // argument. The walk supplies the differences from the old place; those from the trial place
    // are worked out inside.
    auto shares = [&](auto rule) {
        constexpr bool kMinimumImage = decltype(rule)::value;
        const std::int32_t* x = state.PosX.data();
        const std::int32_t* y = state.PosY.data();
        const std::int32_t boxLength = state.BoxLength;
        ForEachFrom<kMinimumImage>(
            x, y, 1, state.ParticleCount, ox, oy, boxLength,
            [&](std::int32_t l, std::int32_t dx, std::int32_t dy) {
                if (l == m) return;
                changes.push_back({l, energy(dx, dy),
                                   energy(AxisDifference<kMinimumImage>(nx, x[l], boxLength),
                                          AxisDifference<kMinimumImage>(ny, y[l], boxLength))});
            });
    };
    if (minimumImage)
        shares(std::true_type{});
    else
        shares(std::false_type{});
    return changes;
}

// RunGas asks this after BuildTables, since it reads the extent actually built. A box length of
// 1000 gives 1416 - 2 = 1414, well over the 500 needed.
bool TableCoversMinimumImage(const GasState& state) {
    // A minimum-image difference is at most L/2 in each direction; row cnt + 1
    // is the table's zero border, so the last usable index is extent - 2.
    return state.DistanceTable.extent - 2 >= state.BoxLength / 2;
}

// Calls the summing template directly, where the loop goes through a kernel picked by
// PairSumKernelsFor. The state is only read.
void StepEnergies(const GasState& state, std::int32_t m, std::int32_t ox, std::int32_t oy,
                  std::int32_t nx, std::int32_t ny, double& eo, double& en) {
    SumStepEnergies<false>(PairTablesOf(state), state.PosX.data(), state.PosY.data(),
                           state.ParticleCount, m, ox, oy, nx, ny, eo, en);
}

void StepEnergiesMinimumImage(const GasState& state, std::int32_t m, std::int32_t ox,
                              std::int32_t oy, std::int32_t nx, std::int32_t ny, double& eo,
                              double& en) {
    SumStepEnergies<true>(PairTablesOf(state), state.PosX.data(), state.PosY.data(),
                          state.ParticleCount, m, ox, oy, nx, ny, eo, en);
}

double TotalPairEnergyMinimumImage(const GasState& state, const PhaseYield& yield,
                                   bool& completed) {
    return SumAllPairs<true>(state, yield, completed);
}

std::int32_t CoincidentPairs(const GasState& state, bool minimumImage) {
    std::int32_t pairs = 0;
    ForEachPair(state, minimumImage,
                [&](std::int32_t, std::int32_t, std::int32_t dx, std::int32_t dy) {
                    // The comparison adds 0 or 1. Pairs are counted, not particles: three
                    // particles on one point count as 3.
                    pairs += dx == 0 && dy == 0;
                });
    return pairs;
}

double TotalPairEnergy(const GasState& state, const PhaseYield& yield, bool& completed) {
    return SumAllPairs<false>(state, yield, completed);
}

// The casts make this a real division, so 250 rejected of 1000 gives 0.25. The number of
// configurations must not be 0; ReadRunParameters accepts none below 1.
std::string ResultText(double totalEnergy, std::int32_t rejected, std::int32_t configurations) {
    return "Energy = " + platform::NumberText(totalEnergy) + " Fraction Rejected = " +
           platform::NumberText(static_cast<double>(rejected) /
                                static_cast<double>(configurations));
}

RunResult RunGas(GasState& state, const RunInputs& inputs, RunView& view) {
    return RunGas(state, inputs, view, ExperimentOptions{}, nullptr);
}

RunResult RunGas(GasState& state, const RunInputs& inputs, RunView& view,
                 const ExperimentOptions& options, ExperimentResult* observed,
                 ExperimentObserver* observer) {
    RunResult result;
    // Set first, so that each early return after a yield, a question or a phase that was told to
    // stop reports this ending without further work. Refusals and the normal end overwrite it.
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
    // Refers into read, which lives until this function returns and so outlasts the experiment
    // that is given the parameters.
    const RunParameters& parameters = read.Parameters;
    // Checked while ParticleCount still holds the number derived from the box; the next statement
    // may replace it.
    if (const std::string refusal = ParticleCountRefusal(options.Particles, state.ParticleCount);
        !refusal.empty()) {
        result.End = RunEnd::Refused;
        result.Refusal = refusal;
        view.ShowRefusal(refusal);
        return result;
    }
    // Must come before the lattice, the experiment and the stretch length, which all go by this
    // count. A value of 0 or less keeps the derived number.
    if (options.Particles > 0) state.ParticleCount = options.Particles;

    view.SetPlotScale(state.BoxLength);

    // Refused while nothing is allocated: an allocation the system cannot back
    // would otherwise succeed and the process be killed while the tables fill.
    if (!TablesFitAvailableMemory(TableBytes(parameters), HeldTableBytes(state),
                                  platform::AvailableMemory())) {
        result.End = RunEnd::Refused;
        result.Refusal = AllocationRefusal(state.BoxLength);
        view.ShowRefusal(result.Refusal);
        return result;
    }

    const PhaseYield yield = [&view] { return view.Yield(); };
    // Covers the tables and the position arrays. On failure both tables are released, so a refused
    // run does not hold on to memory.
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

    if (options.Model.MinimumImage && !TableCoversMinimumImage(state)) {
        result.End = RunEnd::Refused;
        result.Refusal = "Box Size: the distance table does not reach half the box.";
        view.ShowRefusal(result.Refusal);
        return result;
    }

    // Half the lattice spacing, so neighbours in the starting lattice are drawn just touching: a
    // spacing of 40 gives a radius of 20.
    const float radius = static_cast<float>(parameters.LatticeSpacing * 0.5);
    view.ShowPlot();
    view.DrawParticles(state, radius);
    if (!view.AskToBegin()) return result;

    view.SetStatus("Starting Monte Carlo ...");
    if (!view.Yield()) return result;
    view.SetBusyPointer(true);

    const std::int32_t configurations = state.ConfigCount;
    GasExperiment experiment(state, parameters, options, observer);
    const std::int32_t stretch = StretchLength(state.ParticleCount);
    std::int32_t rejected = 0;
    std::int32_t done = 0;
    Clock::duration loopTime{};
    PhaseClock clock;
    while (done < configurations) {
        // The last stretch is cut to what is left: 1,500 configurations in stretches of 1000 run
        // as 1000 and 500.
        const std::int32_t steps = std::min(stretch, configurations - done);
        // Only the steps are timed; drawing and yielding fall outside the two clock readings.
        const Clock::time_point start = Clock::now();
        rejected += experiment.Advance(steps);
        loopTime += Clock::now() - start;
        done += steps;
        // Stretches divide 1000, so done meets each multiple exactly, for example 250, 500, 750,
        // 1000.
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
    // Widened before multiplying: 5,001 particles and 500,000 configurations give 5,000,000,000,
    // too large for 32 bits. Blocked moves are counted as if their sums had been made.
    result.PairEnergies = 2 * static_cast<std::int64_t>(state.ParticleCount - 1) * configurations;

    view.Beep();
    bool completed = true;
    const double total = experiment.FullEnergy(yield, completed);
    if (!completed) return result;
    // Needs the completed total, so it follows the check above; the plain overload passes null and
    // skips it.
    if (observed) *observed = experiment.Finish(total);

    // Set only here, when nothing further can stop the run.
    result.End = RunEnd::Finished;
    result.TotalEnergy = total;
    result.RejectedCount = rejected;
    result.ResultText = ExperimentResultText(ResultText(total, rejected, configurations), options);
    view.SetStatus(result.ResultText);
    view.SetBusyPointer(false);
    return result;
}

}  // namespace gas
