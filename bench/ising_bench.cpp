// The Ising experiment's speed: single-spin steps per second with each
// generator, and a sweep of 8 independent runs on every core against one.
#include <benchmark/benchmark.h>

#include <vector>

#include "ising/Experiment.h"

namespace {

// Steps of one long run at T = 2.27, state kept across iterations.
void IsingSteps(benchmark::State& state, ising::GeneratorKind generator) {
    ising::ExperimentSettings settings;
    settings.Edge = static_cast<int>(state.range(0));
    settings.Temperature = 2.27;
    settings.Generator = generator;
    settings.Steps = ising::LargestSweepCount * ising::SiteCount(settings);
    ising::ExperimentRun run(settings);
    constexpr std::int64_t kSteps = 1 << 20;
    for (auto _ : state) {
        run.Advance(kSteps);
        benchmark::DoNotOptimize(run.Energy());
    }
    state.SetItemsProcessed(state.iterations() * kSteps);
}
void ProgramGenerator(benchmark::State& state) {
    IsingSteps(state, ising::GeneratorKind::Program);
}
void IndependentGenerator(benchmark::State& state) {
    IsingSteps(state, ising::GeneratorKind::Independent);
}
BENCHMARK(ProgramGenerator)->Arg(20)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(IndependentGenerator)->Arg(20)->Arg(100)->Unit(benchmark::kMillisecond);

// Eight temperatures of a 32 x 32 magnet, 2000 sweeps each, on `threads` threads.
void SweepOfEight(benchmark::State& state) {
    ising::ExperimentSettings base;
    base.Edge = 32;
    base.Generator = ising::GeneratorKind::Independent;
    base.Steps = 2000 * ising::SiteCount(base);
    base.EquilibrationSweeps = 400;
    const std::vector<double> temperatures = {1.5, 1.8, 2.0, 2.2, 2.27, 2.4, 2.7, 3.0};
    const auto runs = ising::SweepSettings(base, temperatures, 1);
    for (auto _ : state) {
        const auto results =
            ising::RunExperiments(runs, false, static_cast<unsigned>(state.range(0)));
        benchmark::DoNotOptimize(results.back().FinalEnergy);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(runs.size()) *
                            base.Steps);
}
BENCHMARK(SweepOfEight)->Arg(1)->Arg(2)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
