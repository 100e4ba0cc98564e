// The Ising experiment's speed: single-spin steps per second with each
// generator, a sweep of 8 independent runs on every core against one, the
// Metropolis sweep of a large lattice beside a checkerboard sweep written
// here as the reference of what this machine can do, and Wolff's cluster
// flips at Tc.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "ising/Experiment.h"
#include "montecarlo/Xoshiro256.h"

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

constexpr double kTc = 2.269185314213022;

// ns per attempted flip is the reciprocal of items per second, so both
// rates are items: attempted flips. 1000 stands for the large lattice, the
// largest edge a run takes.
void MetropolisSweep(benchmark::State& state, ising::GeneratorKind generator) {
    ising::ExperimentSettings settings;
    settings.Edge = static_cast<int>(state.range(0));
    settings.Temperature = kTc;
    settings.Start = ising::StartPattern::Random;
    settings.Generator = generator;
    settings.Steps = 1'000'000 * ising::SiteCount(settings);
    ising::ExperimentRun run(settings);
    for (auto _ : state) {
        run.AdvanceSweeps(1);
        benchmark::DoNotOptimize(run.Energy());
    }
    state.SetItemsProcessed(state.iterations() * ising::SiteCount(settings));
}
void MetropolisSweepIndependent(benchmark::State& state) {
    MetropolisSweep(state, ising::GeneratorKind::Independent);
}
void MetropolisSweepProgram(benchmark::State& state) {
    MetropolisSweep(state, ising::GeneratorKind::Program);
}
BENCHMARK(MetropolisSweepIndependent)->Arg(256)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(MetropolisSweepProgram)->Arg(256)->Arg(1000)->Unit(benchmark::kMillisecond);

// The three draws a step takes and nothing else: the generator's share of a step.
void ThreeDrawsPerStep(benchmark::State& state) {
    montecarlo::Xoshiro256StarStar random(1);
    constexpr std::int64_t kSteps = 1 << 20;
    for (auto _ : state) {
        float sum = 0.0f;
        for (std::int64_t i = 0; i < kSteps; ++i)
            sum += random.NextFloat() + random.NextFloat() + random.NextFloat();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kSteps);
}
BENCHMARK(ThreeDrawsPerStep)->Unit(benchmark::kMillisecond);

// The reference: a checkerboard Metropolis sweep of the same model, sites
// in order (first the sites with x + y even, then the odd ones), one draw
// per site, the acceptance from a table by the neighbour sum, the lattice
// as bytes without a border (the wrap from a row's neighbour indices).
// Statistically a different chain, but every site is tried once a sweep.
class Checkerboard {
  public:
    Checkerboard(int edge, double temperature, std::uint64_t seed)
        : edge_(edge), spins_(static_cast<std::size_t>(edge) * edge), random_(seed) {
        for (std::int8_t& s : spins_) s = random_.NextFloat() < 0.5f ? 1 : -1;
        for (int sum = -4; sum <= 4; ++sum)
            accept_[sum + 4] = static_cast<float>(std::exp(-2.0 * sum / temperature));
    }
    void Sweep() {
        for (int parity = 0; parity < 2; ++parity)
            for (int y = 0; y < edge_; ++y) {
                std::int8_t* row = &spins_[static_cast<std::size_t>(y) * edge_];
                const std::int8_t* up =
                    &spins_[static_cast<std::size_t>((y + edge_ - 1) % edge_) * edge_];
                const std::int8_t* down =
                    &spins_[static_cast<std::size_t>((y + 1) % edge_) * edge_];
                for (int x = (y + parity) & 1; x < edge_; x += 2) {
                    const int left = x == 0 ? edge_ - 1 : x - 1;
                    const int right = x == edge_ - 1 ? 0 : x + 1;
                    // s times the neighbour sum, -4..4: the flip costs 2 J of each.
                    const int local = row[x] * (row[left] + row[right] + up[x] + down[x]);
                    if (random_.NextFloat() < accept_[local + 4])
                        row[x] = static_cast<std::int8_t>(-row[x]);
                }
            }
    }
    int Magnetisation() const {
        int m = 0;
        for (std::int8_t s : spins_) m += s;
        return m;
    }

  private:
    int edge_;
    std::vector<std::int8_t> spins_;
    montecarlo::Xoshiro256StarStar random_;
    float accept_[9] = {};
};

void CheckerboardSweep(benchmark::State& state) {
    const int edge = static_cast<int>(state.range(0));
    Checkerboard lattice(edge, kTc, 1);
    for (auto _ : state) {
        lattice.Sweep();
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(lattice.Magnetisation());
    state.SetItemsProcessed(state.iterations() * edge * edge);
}
BENCHMARK(CheckerboardSweep)->Arg(256)->Arg(1000)->Arg(1024)->Unit(benchmark::kMillisecond);

// Wolff at Tc: a sweep is the flips that turn over about L x L spins; the
// counters give cluster flips and spins turned per second.
void WolffAtTc(benchmark::State& state) {
    ising::ExperimentSettings settings;
    settings.Edge = static_cast<int>(state.range(0));
    settings.Temperature = kTc;
    settings.Start = ising::StartPattern::Random;
    settings.Generator = ising::GeneratorKind::Independent;
    settings.Update = ising::Algorithm::Wolff;
    settings.Steps = 1'000'000 * ising::SiteCount(settings);
    ising::ExperimentRun run(settings);
    run.AdvanceSweeps(200);  // the pilot, and past the random start
    const std::int64_t clusters = run.Clusters(), turned = run.Accepted();
    for (auto _ : state) {
        run.AdvanceSweeps(1);
        benchmark::DoNotOptimize(run.Energy());
    }
    state.counters["cluster_flips"] = benchmark::Counter(
        static_cast<double>(run.Clusters() - clusters), benchmark::Counter::kIsRate);
    state.counters["spins_turned"] = benchmark::Counter(
        static_cast<double>(run.Accepted() - turned), benchmark::Counter::kIsRate);
    state.counters["flips_per_sweep"] = run.FlipsPerSweep();
}
BENCHMARK(WolffAtTc)->Arg(256)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
