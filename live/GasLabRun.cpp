// The live gas run on the gas engine's experiment.
#include "live/GasLabRun.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <new>
#include <span>

#include "gas/EquationOfState.h"
#include "gas/GasSpecies.h"
#include "gas/Observables.h"
#include "gas/Pressure.h"
#include "gas/Simulation.h"

namespace live {

// Carries one gas run from text settings to results, in short calls between which the caller can
// draw, change the temperature or stop. Prepare comes first: it fills state_ and parameters_,
// builds the tables, places the lattice and only then creates experiment_. Advance, FullEnergy and
// Finish use experiment_ unchecked, so they need a Prepare that returned true, while the pressure
// readings come back empty without one. The options are derived again from settings_ whenever a
// result is written, so its text describes the settings the run was prepared with.
gas::ExperimentOptions ExperimentOptionsFor(const GasSettings& settings) {
    gas::ExperimentOptions options;
    options.Kind = settings.Source;
    options.Seed = settings.Seed;
    options.Model.HardCore = settings.HardCore;
    options.Model.MinimumImage = settings.MinimumImage;
    options.Observe = true;
    options.TraceInterval = settings.TraceInterval;
    // Three cases come out of one number: 5000 averages from step 5000, 0 lets the data choose,
    // and kAverageSecondHalf (-1) gives 0 with the data flag off, which leaves the engine's own
    // default.
    options.AverageFrom = std::max(0, settings.AverageFrom);
    options.AverageFromData = settings.AverageFrom == 0;
    options.PairCorrelation = true;
    // Copied before the pressure names are appended below; a name already present keeps its place
    // and is not added twice.
    options.Sampled = settings.Sampled;
    options.Particles = settings.Particles;
    options.Pressure = settings.Pressure;
    // As tamrix-gas --pressure: the pressure's rows after any named.
    if (settings.Pressure)
        for (const std::string& name : gas::PressureNames())
            if (std::find(options.Sampled.begin(), options.Sampled.end(), name) ==
                options.Sampled.end())
                options.Sampled.push_back(name);
    return options;
}

GasLabRun::GasLabRun() = default;
GasLabRun::~GasLabRun() = default;

bool GasLabRun::Prepare(const GasSettings& settings, const std::function<bool()>& keepGoing,
                        std::string& message) {
    settings_ = settings;
    notice_.clear();
    trace_.clear();
    rampStart_ = -1;
    // The old experiment was built on state_, so it goes before that state is overwritten. It also
    // means that a refusal below leaves no experiment behind.
    experiment_.reset();
    // A fresh state for every run: the program generator starts where a
    // program start leaves it, and no run shares anything with another.
    state_ = gas::GasState();
    gas::InitializeGasState(state_);
    if (settings.TraceInterval < 1 || settings.TraceInterval > gas::kMaxConfigurations) {
        message = "Trace every: enter a whole number of steps from 1 to 500,000.";
        return false;
    }
    // Reading the texts also fills state_, which is why the later checks can use ConfigCount and
    // ParticleCount. A notice is kept for the caller and does not by itself refuse the run.
    const gas::ReadResult read = gas::ReadRunParameters(
        state_, settings.StepsText, settings.BoxText, settings.TemperatureText,
        settings.SpeciesIndex,
        [this](const std::string& prompt, const std::string&) { notice_ = prompt; });
    if (!read.Accepted) {
        message = read.Refusal;
        return false;
    }
    // -1 is the one negative value let through, and the last step itself is allowed: with 30000
    // steps, 30000 passes and 30001 is refused.
    if ((settings.AverageFrom < 0 && settings.AverageFrom != kAverageSecondHalf) ||
        settings.AverageFrom > state_.ConfigCount) {
        message = "Average from step: enter a step from 0 (auto) to the run's " +
                  std::to_string(state_.ConfigCount) + " steps.";
        return false;
    }
    if (settings.Particles != 0 && settings.Source != montecarlo::Generator::Independent) {
        message = kParticlesNeedIndependent;
        return false;
    }
    if (const std::string refusal =
            gas::ParticleCountRefusal(settings.Particles, state_.ParticleCount);
        !refusal.empty()) {
        message = refusal;
        return false;
    }
    // Overwritten only now because the refusal above compares the request with the lattice's own
    // count; 0 keeps that count.
    if (settings.Particles > 0) state_.ParticleCount = settings.Particles;
    parameters_ = read.Parameters;
    try {
        if (!gas::BuildTables(state_, parameters_, keepGoing)) {
            message = "Stopped while the tables were built.";
            return false;
        }
    } catch (const std::bad_alloc&) {
        // Assigning new empty objects gives the memory of half-built tables back, where clear() on
        // a vector would keep its capacity.
        state_.EnergyTable = std::vector<double>();
        state_.DistanceTable = gas::DistanceTableData();
        message =
            "Box Size: the lookup tables for this box could not be allocated. Enter a "
            "smaller Box Size.";
        return false;
    }
    gas::PlaceLattice(state_, parameters_);
    if (settings.MinimumImage && !gas::TableCoversMinimumImage(state_)) {
        message = "Box Size: the distance table does not reach half the box.";
        return false;
    }
    // Asked once more so that a stop arriving after the last question inside BuildTables still
    // prevents the experiment from being created.
    if (!keepGoing()) {
        message = "Stopped while the tables were built.";
        return false;
    }
    // The observer base is private, so the conversion from this compiles only inside the class and
    // not within make_unique. The experiment reports trace points through this pointer, which ties
    // it to this object's address.
    gas::ExperimentObserver* observer = this;
    experiment_ = std::make_unique<gas::GasExperiment>(state_, parameters_,
                                                       ExperimentOptionsFor(settings), observer);
    return true;
}

// A step weighs the moved particle against the N - 1 others at its old and its trial place, hence
// 2(N - 1) pair energies. For N = 1001 that is 2000, giving 250 steps; for N = 101 it is 200,
// giving 2500, which is cut to 1000. The inner max avoids a division by zero for a single
// particle.
std::int32_t GasLabRun::StretchSteps() const {
    const std::int64_t perStep =
        2 * static_cast<std::int64_t>(std::max(1, state_.ParticleCount - 1));
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(500000 / perStep, 1, 1000));
}

std::int32_t GasLabRun::Advance(std::int32_t maxSteps, gas::StepReport* lastStep) {
    const std::int32_t before = experiment_->StepsDone();
    experiment_->Advance(maxSteps, lastStep);
    // Counted from the engine, not taken from maxSteps, because the run may reach its end within
    // the stretch.
    return experiment_->StepsDone() - before;
}

// The other particles are read from state_ as it is now, so ask before the next Advance, after
// which one of them may have moved.
std::vector<gas::PairChange> GasLabRun::PairChanges(const gas::StepReport& step) const {
    return gas::StepPairChanges(state_, settings_.MinimumImage, step.Particle, step.OldX, step.OldY,
                                step.TrialX, step.TrialY);
}

std::optional<double> GasLabRun::FullEnergy(const std::function<bool()>& keepGoing) const {
    bool completed = true;
    const double total = experiment_->FullEnergy(keepGoing, completed);
    // A sum broken off by keepGoing covers only some of the pairs, so it is dropped and not
    // returned as an energy.
    if (!completed) return std::nullopt;
    return total;
}

// The full sum is passed in, here and in Finish and Record, so the caller computes it once and all
// three agree on it.
std::string GasLabRun::ResultText(double fullEnergy) const {
    return gas::ExperimentResultText(gas::ResultText(fullEnergy, Rejected(), state_.ConfigCount),
                                     ExperimentOptionsFor(settings_));
}

gas::ExperimentResult GasLabRun::Finish(double fullEnergy) const {
    return experiment_->Finish(fullEnergy);
}

gas::ExperimentRecord GasLabRun::Record(double fullEnergy,
                                        const gas::ExperimentResult& result) const {
    gas::ExperimentRecord record;
    const std::size_t species = static_cast<std::size_t>(settings_.SpeciesIndex);
    record.Species = std::string(gas::SpeciesTable[species].ListText);
    record.Temperature = state_.Temperature;
    // Grid units are tenths of an angstrom: 400 becomes 40.
    record.BoxAngstroms = state_.BoxLength / 10;
    record.Configurations = state_.ConfigCount;
    record.Run = 1;
    record.ResultText = ResultText(fullEnergy);
    record.Result = result;
    return record;
}

gas::PressureResult GasLabRun::PressureSoFar(std::int32_t from) const {
    gas::PressureResult none;
    if (!settings_.Pressure || !experiment_) return none;
    if (!settings_.MinimumImage) {
        none.Undefined = gas::kNoPressureWithoutMinimumImage;
        return none;
    }
    const std::span<const std::int32_t> steps = experiment_->PressureSteps();
    // The sample steps ascend, so a binary search finds the first sample at or after from. With
    // samples at 100, 200 and 300 and from = 150, first is 1. The same index cuts the line sums
    // and the virials, which run parallel to the steps; a from beyond the last sample leaves both
    // empty.
    const std::size_t first = static_cast<std::size_t>(
        std::lower_bound(steps.begin(), steps.end(), from) - steps.begin());
    gas::PressureResult result = gas::PressureFromSamples(
        experiment_->PressureLineSums().subspan(first),
        experiment_->PressureVirials().subspan(first), state_.ParticleCount, state_.BoxLength,
        state_.Temperature, parameters_.Potential, settings_.HardCore);
    // Expressed in steps: one sweep is as many steps as there are particles.
    result.SampleInterval =
        std::max(1, state_.ParticleCount) * ExperimentOptionsFor(settings_).PressureSweeps;
    return result;
}

std::vector<PressurePoint> GasLabRun::PressureTrace() const {
    std::vector<PressurePoint> points;
    if (!experiment_) return points;
    const std::span<const std::int32_t> steps = experiment_->PressureSteps();
    const std::span<const double> sums = experiment_->PressureLineSums();
    const double ideal = gas::Density(state_.ParticleCount, state_.BoxLength) * state_.Temperature;
    points.reserve(steps.size());
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const double interaction = gas::InteractionPressure(sums[i], state_.ParticleCount,
                                                            state_.BoxLength, state_.Temperature);
        // Values that are not finite are left out, so there can be fewer points than samples; each
        // point therefore carries its own step.
        if (std::isfinite(interaction)) points.push_back({steps[i], ideal + interaction});
    }
    return points;
}

// Gives -1 when an x lies outside the box, which callers must tell apart from a count. Particles
// are numbered from 1, so index 0 of the position arrays is skipped.
std::int64_t GasLabRun::CoincidentPairs() const {
    // Particles bucketed by x, then each short bucket's y values sorted.
    // Coordinates lie in 0..L; with minimum image 0 and L are one point.
    const std::int32_t n = state_.ParticleCount;
    const std::int32_t side = std::max(0, state_.BoxLength);
    const bool periodic = settings_.MinimumImage;
    // With minimum image and L = 400, x = 0 and x = 400 both land in column 400.
    auto fold = [&](std::int32_t c) { return periodic && c == 0 ? side : c; };
    const std::size_t columns = static_cast<std::size_t>(side) + 1;
    // Each count is stored one place up, so that after the running sum first[c] is where column c
    // begins and first[c + 1] where it ends. For x = 0, 2, 2 in three columns the counts 0, 1, 0,
    // 2 become 0, 1, 1, 3, and column 2 owns places 1 and 2.
    std::vector<std::int32_t> first(columns + 1, 0);
    for (std::int32_t p = 1; p <= n; ++p) {
        const std::int32_t x = fold(state_.PosX[static_cast<std::size_t>(p)]);
        if (x < 0 || static_cast<std::size_t>(x) >= columns) return -1;
        ++first[static_cast<std::size_t>(x) + 1];
    }
    for (std::size_t c = 1; c <= columns; ++c) first[c] += first[c - 1];
    std::vector<std::int32_t> ys(static_cast<std::size_t>(n));
    // A separate write position for each column, because first must keep the column bounds for the
    // counting below.
    std::vector<std::int32_t> fill(first.begin(), first.end() - 1);
    for (std::int32_t p = 1; p <= n; ++p) {
        const std::size_t column =
            static_cast<std::size_t>(fold(state_.PosX[static_cast<std::size_t>(p)]));
        ys[static_cast<std::size_t>(fill[column]++)] =
            fold(state_.PosY[static_cast<std::size_t>(p)]);
    }
    std::int64_t pairs = 0;
    for (std::size_t c = 0; c < columns; ++c) {
        const auto begin = ys.begin() + first[c];
        const auto end = ys.begin() + first[c + 1];
        if (end - begin < 2) continue;
        std::sort(begin, end);
        // Sorting has put equal y values side by side, and a group of g gives g(g - 1)/2 pairs: 5,
        // 5, 5, 9 yields 3 from the fives and 0 from the nine.
        for (auto i = begin; i != end;) {
            auto j = i;
            while (j != end && *j == *i) ++j;
            const std::int64_t group = j - i;
            pairs += group * (group - 1) / 2;
            i = j;
        }
    }
    return pairs;
}

}  // namespace live
