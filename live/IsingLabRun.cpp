// The live Ising settings and sweep points on the Ising engine.
#include "live/IsingLabRun.h"

namespace live {

// Translates the lab's Ising settings for the engine, checks them, and runs single temperatures of
// a sweep to their end. CheckIsingSettings applies the lab's own limits and then passes the
// translated settings to the engine's check. RunSweepPoint takes settings already translated,
// advances a run one sweep at a time and packs it with ResultOf. The functions keep no state
// between calls; the stop flag is the one thing RunSweepPoint watches from outside.
ising::ExperimentSettings ExperimentSettingsFor(const IsingSettings& settings) {
    ising::ExperimentSettings s;
    s.Edge = settings.Size;
    s.Temperature = settings.Temperature;
    s.Start = settings.Start;
    // A sweep is one step per spin, so 1000 sweeps of a 20 by 20 lattice are 400,000 steps.
    s.Steps = settings.Sweeps * settings.Size * settings.Size;
    // The automatic choice travels as a flag with 0 sweeps, so its marker value never reaches the
    // engine as a count.
    s.EquilibrationFromData = settings.Equilibration == kEquilibrationAuto;
    s.EquilibrationSweeps = s.EquilibrationFromData ? 0 : settings.Equilibration;
    s.Generator = settings.Source;
    s.Seed = settings.Seed;
    s.Field = settings.Field;
    s.Update = settings.Update;
    return s;
}

std::string CheckIsingSettings(const IsingSettings& settings) {
    if (settings.Size < ising::SmallestExperimentEdge ||
        settings.Size > ising::LargestExperimentEdge)
        return "Size: enter a whole number of spins per side from " +
               std::to_string(ising::SmallestExperimentEdge) + " to " +
               std::to_string(ising::LargestExperimentEdge) + ".";
    if (settings.Sweeps < 1 || settings.Sweeps > ising::LargestSweepCount)
        return "Sweeps: enter a whole number from 1 to " +
               std::to_string(ising::LargestSweepCount) + ".";
    // At least one sweep must remain to average over: of 1000 sweeps, 999 may be discarded but not
    // 1000.
    if ((settings.Equilibration < 0 && settings.Equilibration != kEquilibrationAuto) ||
        settings.Equilibration >= settings.Sweeps)
        return "Discard first sweeps: enter fewer than the " + std::to_string(settings.Sweeps) +
               " sweeps of a run.";
    // Comes last because the translation multiplies Sweeps by Size squared, and the checks above
    // have bounded both by now.
    return ising::CheckSettings(ExperimentSettingsFor(settings));
}

ising::ExperimentResult ResultOf(const ising::ExperimentRun& run) {
    ising::ExperimentResult result;
    result.Settings = run.Settings();
    result.Accepted = run.Accepted();
    // A cluster update's lines report its clusters and flips a sweep.
    result.Clusters = run.Clusters();
    result.FlipsPerSweep = run.FlipsPerSweep();
    result.FinalUpCount = run.UpCount();
    result.FinalMagnetisation = run.Magnetisation();
    result.FinalEnergy = run.Energy();
    result.Averages =
        ising::Summarize(run.Trace(), ising::SiteCount(run.Settings()),
                         run.Settings().EquilibrationSweeps, run.Settings().EquilibrationFromData);
    result.Trace = run.Trace();
    return result;
}

std::optional<SweepPoint> RunSweepPoint(
    const ising::ExperimentSettings& settings, const std::atomic<bool>& stop,
    const std::function<void(const ising::ExperimentRun&)>& watch, bool keepTrace) {
    ising::ExperimentRun run(settings);
    while (!run.Finished()) {
        // Relaxed order is enough since the flag guards no other data. A stop is heard within one
        // sweep, and the unfinished point is dropped.
        if (stop.load(std::memory_order_relaxed)) return std::nullopt;
        run.AdvanceSweeps(1);
        if (watch) watch(run);
    }
    SweepPoint point{ResultOf(run), {}};
    // Has to come before the trace is cleared, as the result is read here with its trace. A
    // refused reading leaves Curve empty, and the point is still returned.
    const ising::HistogramReading reading = ising::ReadHistogram(point.Result);
    if (reading.Refusal.empty())
        point.Curve = ising::ReweightedCurve(reading.Sweeps, kReweightedPoints);
    if (!keepTrace) point.Result.Trace.clear();
    return point;
}

std::vector<double> SweepTemperatures(double first, double last, int count) {
    std::vector<double> temperatures;
    // Both ends are included: 1.5 to 3.5 in 5 points gives 1.5, 2, 2.5, 3, 3.5. A single point
    // takes first, avoiding a division by zero, and a count of 0 gives an empty list.
    for (int i = 0; i < count; ++i)
        temperatures.push_back(count == 1 ? first : first + (last - first) * i / (count - 1));
    return temperatures;
}

}  // namespace live
