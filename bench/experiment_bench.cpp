// What the experiments cost: the independent generator against the program's
// in the Monte Carlo loop, the observables (a trace every 1000 steps, and the
// Lab's whole analysis) against the plain loop, the pressure's samples and the
// exact B2 sum, and a sweep of 8 runs on all cores against one core.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gas/Experiment.h"
#include "gas/GasSpecies.h"
#include "gas/GasState.h"
#include "gas/PairPotential.h"
#include "gas/Pressure.h"
#include "gas/RunParameters.h"
#include "gas/Simulation.h"
#include "gas/Sweep.h"

namespace {

struct Prepared {
    gas::GasState state;
    gas::RunParameters parameters;
};

// Helium at 100 K on its starting lattice, melted for 20,000 steps of the
// program's generator, or of the independent one when `independent` is given.
bool Prepare(Prepared& run, const std::string& box, const char* configurations = "500000",
             montecarlo::Xoshiro256StarStar* independent = nullptr) {
    gas::InitializeGasState(run.state);
    const gas::ReadResult read =
        gas::ReadRunParameters(run.state, configurations, box, "100", 0, {});
    if (!read.Accepted) return false;
    run.parameters = read.Parameters;
    if (!gas::BuildTables(run.state, run.parameters, [] { return true; })) return false;
    gas::PlaceLattice(run.state, run.parameters);
    gas::RunStepsWith(run.state, run.parameters, 20000, {}, independent, nullptr);
    return true;
}

void PerParticle(benchmark::State& bench, const Prepared& run, std::int64_t steps) {
    const double others = run.state.ParticleCount - 1.0;
    bench.counters["ns/particle"] =
        benchmark::Counter(static_cast<double>(bench.iterations()) * steps * others,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The loop per generator. The two generators leave the gas in different
// states (the program's gathers it into a band, whose pairs hit fewer cache
// lines of the tables), so each iteration starts again from one fluid melted
// by the independent generator: what differs is then only the generator.
void Loop(benchmark::State& bench, const std::string& box, bool independent) {
    Prepared run;
    montecarlo::Xoshiro256StarStar melter(2);
    if (!Prepare(run, box, "500000", &melter)) {
        bench.SkipWithError("the run could not be prepared");
        return;
    }
    const std::vector<std::int32_t> x = run.state.PosX, y = run.state.PosY;
    montecarlo::Xoshiro256StarStar generator(1);
    constexpr std::int32_t kSteps = 1000;
    std::int64_t rejected = 0;
    for (auto _ : bench) {
        std::copy(x.begin(), x.end(), run.state.PosX.begin());
        std::copy(y.begin(), y.end(), run.state.PosY.begin());
        rejected += independent ? gas::RunStepsWith(run.state, run.parameters, kSteps, {},
                                                    &generator, nullptr)
                                : gas::RunSteps(run.state, run.parameters, kSteps);
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(rejected);
    PerParticle(bench, run, kSteps);
}

void ProgramBox40(benchmark::State& bench) {
    Loop(bench, "40", false);
}
void IndependentBox40(benchmark::State& bench) {
    Loop(bench, "40", true);
}
void ProgramBox200(benchmark::State& bench) {
    Loop(bench, "200", false);
}
void IndependentBox200(benchmark::State& bench) {
    Loop(bench, "200", true);
}

// Each generator in its own steady state, as whole runs meet it.
void FreeLoop(benchmark::State& bench, bool independent) {
    Prepared run;
    montecarlo::Xoshiro256StarStar generator(1);
    if (!Prepare(run, "40", "500000", independent ? &generator : nullptr)) {
        bench.SkipWithError("the run could not be prepared");
        return;
    }
    constexpr std::int32_t kSteps = 1000;
    std::int64_t rejected = 0;
    for (auto _ : bench) {
        rejected += gas::RunStepsWith(run.state, run.parameters, kSteps, {},
                                      independent ? &generator : nullptr, nullptr);
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(rejected);
    PerParticle(bench, run, kSteps);
}

void ProgramOwnStateBox40(benchmark::State& bench) {
    FreeLoop(bench, false);
}
void IndependentOwnStateBox40(benchmark::State& bench) {
    FreeLoop(bench, true);
}

// A whole observed run of 100,000 steps at 40 angstroms (the box where the
// per-step work weighs most): a trace every 1000 steps, the energy series of
// the second half and the tally, against the same run unobserved; and
// analysed as the Lab analyses it: the energy of every step, configurations
// sampled for g(r) from the start, the averaged part chosen from the series,
// and the errors of the mean and of every g(r) bin taken at the end.
void ObservedRun(benchmark::State& bench, bool observe, bool analyse = false) {
    std::int64_t steps = 0;
    for (auto _ : bench) {
        bench.PauseTiming();
        Prepared run;
        if (!Prepare(run, "40", "100000")) {
            bench.SkipWithError("the run could not be prepared");
            return;
        }
        gas::ExperimentOptions options;
        options.Observe = observe;
        options.TraceInterval = observe ? 1000 : 0;
        options.AverageFromData = analyse;
        options.PairCorrelation = analyse;
        bench.ResumeTiming();
        gas::GasExperiment experiment(run.state, run.parameters, options);
        while (!experiment.Done()) experiment.Advance(1000);
        steps += experiment.StepsDone();
        benchmark::DoNotOptimize(experiment.RunningEnergy());
        if (analyse) {
            bool completed = true;
            const gas::ExperimentResult result =
                experiment.Finish(experiment.FullEnergy([] { return true; }, completed));
            benchmark::DoNotOptimize(result.MeanEnergy.StandardError);
        }
    }
    bench.counters["ns/step"] = benchmark::Counter(
        static_cast<double>(steps), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void UnobservedRunBox40(benchmark::State& bench) {
    ObservedRun(bench, false);
}
void TracedRunBox40(benchmark::State& bench) {
    ObservedRun(bench, true);
}
void AnalysedRunBox40(benchmark::State& bench) {
    ObservedRun(bench, true, true);
}

// What the pressure costs: a run of the independent generator with the
// minimum image and the hard core (helium, 100 K, 200 sweeps, observed from
// the first step), without the pressure (sweeps 0), with a sample every sweep,
// and a sample every kDefaultPressureSweeps sweeps. Arguments: box, sweeps.
// 200 sweeps hold five samples 40 sweeps apart, the default's share of a long
// run; a shorter run would take its first sample with a larger share.
void PressureRun(benchmark::State& bench) {
    const std::string box = std::to_string(bench.range(0));
    const auto sweeps = static_cast<std::int32_t>(bench.range(1));
    Prepared probe;
    if (!Prepare(probe, box, "1000")) {
        bench.SkipWithError("the run could not be prepared");
        return;
    }
    const std::string length = std::to_string(200 * probe.state.ParticleCount);
    std::int64_t steps = 0;
    for (auto _ : bench) {
        bench.PauseTiming();
        Prepared run;
        if (!Prepare(run, box, length.c_str())) {
            bench.SkipWithError("the run could not be prepared");
            return;
        }
        gas::ExperimentOptions options;
        options.Kind = gas::Generator::Independent;
        options.Model = {true, true};
        options.Observe = true;
        options.AverageFrom = 1;
        options.Pressure = sweeps > 0;
        options.PressureSweeps = std::max(1, sweeps);
        bench.ResumeTiming();
        gas::GasExperiment experiment(run.state, run.parameters, options);
        while (!experiment.Done()) experiment.Advance(1000);
        bool completed = true;
        const gas::ExperimentResult result =
            experiment.Finish(experiment.FullEnergy([] { return true; }, completed));
        benchmark::DoNotOptimize(result.Pressure.Pressure.Mean);
        steps += experiment.StepsDone();
    }
    bench.counters["ns/step"] = benchmark::Counter(
        static_cast<double>(steps), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The model's exact B2 of one species at kT = epsilon: a sum over the grid
// differences out to 10 sigma and the continuum's tail, whatever the box. The
// argument is the species' place in the list; CCl4 (7), the largest sigma,
// has the most grid points (about 350,000).
void SecondVirialSum(benchmark::State& bench) {
    const gas::Species& species = gas::SpeciesTable[static_cast<std::size_t>(bench.range(0))];
    const gas::PairPotential potential =
        gas::PairPotential::LennardJones(species.EpsilonK, species.SigmaAngstrom);
    for (auto _ : bench)
        benchmark::DoNotOptimize(gas::GridSecondVirial(potential, species.EpsilonK, true));
}

// The continuum's B2 beside it, which every run with the pressure also
// computes once: an integral of 200,000 Simpson intervals.
void ContinuumSecondVirialIntegral(benchmark::State& bench) {
    const gas::Species& species = gas::SpeciesTable[1];
    const gas::PairPotential potential =
        gas::PairPotential::LennardJones(species.EpsilonK, species.SigmaAngstrom);
    for (auto _ : bench)
        benchmark::DoNotOptimize(gas::ContinuumSecondVirial(potential, species.EpsilonK));
}

// 8 runs of the independent generator (helium, 40 angstroms, 30,000 steps), on
// the given number of threads; wall-clock time.
void Sweep(benchmark::State& bench) {
    gas::SweepPlan plan;
    plan.Settings = {{0, "100", "40"}};
    plan.ConfigurationsText = "30000";
    plan.Repeats = 8;
    plan.Options.Kind = gas::Generator::Independent;
    plan.Threads = static_cast<unsigned>(bench.range(0));
    for (auto _ : bench) benchmark::DoNotOptimize(gas::RunSweep(plan).size());
}

}  // namespace

BENCHMARK(ProgramBox40)->Unit(benchmark::kMicrosecond);
BENCHMARK(IndependentBox40)->Unit(benchmark::kMicrosecond);
BENCHMARK(ProgramBox200)->Unit(benchmark::kMicrosecond);
BENCHMARK(IndependentBox200)->Unit(benchmark::kMicrosecond);
BENCHMARK(ProgramOwnStateBox40)->Unit(benchmark::kMicrosecond);
BENCHMARK(IndependentOwnStateBox40)->Unit(benchmark::kMicrosecond);
BENCHMARK(UnobservedRunBox40)->Unit(benchmark::kMillisecond);
BENCHMARK(TracedRunBox40)->Unit(benchmark::kMillisecond);
BENCHMARK(AnalysedRunBox40)->Unit(benchmark::kMillisecond);
BENCHMARK(PressureRun)
    ->ArgsProduct({{40, 120}, {0, 1, gas::kDefaultPressureSweeps}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(SecondVirialSum)->Arg(0)->Arg(1)->Arg(7)->Unit(benchmark::kMillisecond);
BENCHMARK(ContinuumSecondVirialIntegral)->Unit(benchmark::kMillisecond);
BENCHMARK(Sweep)->Arg(1)->Arg(2)->UseRealTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
