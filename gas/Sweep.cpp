// Sweeps: each run gets its own state and the generator start that the serial
// order would have given it, so runs can go to any thread.
#include "gas/Sweep.h"

#include <algorithm>
#include <functional>

#include "gas/GasSpecies.h"
#include "gas/GasState.h"
#include "montecarlo/ParallelMap.h"

namespace gas {
namespace {

// A positive count in the setting wins over the plan's options. The result may still be 0 when
// neither names a count; SweepRunBytes then keeps the count that reading the inputs gave.
std::int32_t ParticlesOf(const SweepPlan& plan, const SweepSetting& setting) {
    return setting.Particles > 0 ? setting.Particles : plan.Options.Particles;
}

}  // namespace

std::string CheckSweep(const SweepPlan& plan) {
    if (plan.Settings.empty()) return "no setting to run";
    for (const SweepSetting& setting : plan.Settings) {
        // Each setting is read into a fresh state, so nothing an earlier setting left behind can
        // sway this one's verdict.
        GasState scratch;
        InitializeGasState(scratch);
        const ReadResult read =
            ReadRunParameters(scratch, plan.ConfigurationsText, setting.BoxText,
                              setting.TemperatureText, setting.SpeciesIndex, {});
        if (!read.Accepted) return read.Refusal;
        // The reading must come first: it leaves in scratch the particle count that the asked
        // count is judged against.
        const std::string refusal =
            ParticleCountRefusal(ParticlesOf(plan, setting), scratch.ParticleCount);
        if (!refusal.empty()) return refusal;
    }
    return {};
}

std::int32_t SweepSteps(const SweepPlan& plan) {
    GasState scratch;
    InitializeGasState(scratch);
    // The first setting can stand for all because ConfigurationsText is shared by the whole plan.
    // The plan must hold at least one setting, since front() of an empty vector is undefined.
    const SweepSetting& first = plan.Settings.front();
    ReadRunParameters(scratch, plan.ConfigurationsText, first.BoxText, first.TemperatureText,
                      first.SpeciesIndex, {});
    return scratch.ConfigCount;
}

std::int64_t SweepRunBytes(const SweepPlan& plan) {
    std::int64_t most = 0;
    for (const SweepSetting& setting : plan.Settings) {
        GasState scratch;
        InitializeGasState(scratch);
        const ReadResult read =
            ReadRunParameters(scratch, plan.ConfigurationsText, setting.BoxText,
                              setting.TemperatureText, setting.SpeciesIndex, {});
        // A refused setting adds nothing to the maximum, so a plan with no accepted setting gives
        // 0.
        if (!read.Accepted) continue;
        if (ParticlesOf(plan, setting) > 0) scratch.ParticleCount = ParticlesOf(plan, setting);
        // Two coordinates per particle, with one slot more than the count because particles are
        // numbered from 1: 100 particles take 2 * 101 * 4 = 808 bytes. The count is widened first
        // so that the product is formed in 64 bits.
        const std::int64_t positions = 2 * (std::int64_t{scratch.ParticleCount} + 1) *
                                       static_cast<std::int64_t>(sizeof(std::int32_t));
        most = std::max(most,
                        TableBytes(read.Parameters) + positions +
                            ObservationBytes(scratch.ConfigCount, scratch.BoxLength,
                                             scratch.ParticleCount, plan.Options) +
                            2 * ResultBytes(scratch.ConfigCount, scratch.BoxLength, plan.Options));
    }
    return most;
}

std::vector<SweepRun> RunSweep(const SweepPlan& plan) {
    std::vector<SweepRun> runs;
    RunSweep(plan, [&runs](SweepRun&& run) {
        runs.push_back(std::move(run));
        return true;
    });
    return runs;
}

bool RunSweep(const SweepPlan& plan, const std::function<bool(SweepRun&& run)>& take) {
    const std::size_t repeats = static_cast<std::size_t>(std::max(1, plan.Repeats));
    const std::size_t count = plan.Settings.size() * repeats;
    // Held in 64 bits because the skip below multiplies it: 500,000 steps at run index 2,000 make
    // 4,000,000,000 draws, past the signed 32-bit range.
    const std::uint64_t steps = static_cast<std::uint64_t>(SweepSteps(plan));
    const std::function<SweepRun(std::size_t)> job = [&](std::size_t index) {
        SweepRun run;
        // Repeats are the inner loop: with 3 repeats, index 7 is setting 2, repeat 1.
        run.Setting = index / repeats;
        run.Repeat = static_cast<std::int32_t>(index % repeats);
        const SweepSetting& setting = plan.Settings[run.Setting];

        GasState state;
        InitializeGasState(state);
        // Every earlier run drew exactly four numbers a step.
        state.RandState = ProgramStateAfter(state.RandState, 4 * steps * index);
        ExperimentOptions options = plan.Options;
        // The seed depends on the run's index alone, so the thread that takes the run and the
        // moment it starts change nothing.
        options.Seed = plan.Options.Seed + index;
        options.Observe = true;
        options.Particles = ParticlesOf(plan, setting);

        SilentRunView view;
        const RunInputs inputs{plan.ConfigurationsText, setting.BoxText, setting.TemperatureText,
                               setting.SpeciesIndex};
        run.Run = RunGas(state, inputs, view, options, &run.Record.Result);
        run.Record.Species =
            std::string(SpeciesTable[static_cast<std::size_t>(setting.SpeciesIndex)].ListText);
        // Read from the state after RunGas, so the record holds the numbers the run used and not
        // the input texts. BoxLength counts tenths of an angstrom: 500 is recorded as 50.
        run.Record.Temperature = state.Temperature;
        run.Record.BoxAngstroms = state.BoxLength / 10;
        run.Record.Configurations = state.ConfigCount;
        run.Record.Run = run.Repeat + 1;
        run.Record.ResultText = run.Run.ResultText;
        return run;
    };
    // The index can be dropped because results arrive in run order; take's answer is passed on, so
    // its false ends the sweep.
    const std::function<bool(std::size_t, SweepRun &&)> inOrder =
        [&take](std::size_t, SweepRun&& run) { return take(std::move(run)); };
    return montecarlo::ParallelForEachInOrder<SweepRun>(count, job, inOrder, plan.Threads);
}

}  // namespace gas
