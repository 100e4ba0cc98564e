// Speed of the gas run's Monte Carlo loop, reported as pair energies per second:
// each step sums 2 x (N - 1) pair energies from the lookup tables.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "gas/GasState.h"
#include "gas/RunParameters.h"
#include "gas/Simulation.h"

namespace {

struct Prepared {
    gas::GasState state;
    gas::RunParameters parameters;
};

// Helium at 100 K in a box of the given size, on its starting lattice, as a
// run stands after "Enter or OK to Begin".
bool Prepare(Prepared& run, const std::string& box) {
    gas::InitializeGasState(run.state);
    const gas::ReadResult read = gas::ReadRunParameters(run.state, "500000", box, "100", 0, {});
    if (!read.Accepted) return false;
    run.parameters = read.Parameters;
    if (!gas::BuildTables(run.state, run.parameters, [] { return true; })) return false;
    gas::PlaceLattice(run.state, run.parameters);
    return true;
}

void MonteCarloLoop(benchmark::State& bench, const std::string& box) {
    Prepared run;
    if (!Prepare(run, box)) {
        bench.SkipWithError("the run could not be prepared");
        return;
    }
    // Let the lattice melt first: the steady state is what a run spends its time in.
    gas::RunSteps(run.state, run.parameters, 20000);
    constexpr std::int32_t kSteps = 1000;
    std::int64_t rejected = 0;
    for (auto _ : bench) {
        rejected += gas::RunSteps(run.state, run.parameters, kSteps);
        benchmark::ClobberMemory();
    }
    const double pairsPerStep = 2.0 * (run.state.ParticleCount - 1);
    bench.counters["particles"] = run.state.ParticleCount;
    bench.counters["steps/s"] = benchmark::Counter(static_cast<double>(bench.iterations()) * kSteps,
                                                   benchmark::Counter::kIsRate);
    bench.counters["pair_energies/s"] =
        benchmark::Counter(static_cast<double>(bench.iterations()) * kSteps * pairsPerStep,
                           benchmark::Counter::kIsRate);
    // ns per other particle: one step's two sums advance together, one addition
    // each per other particle.
    bench.counters["ns/particle"] =
        benchmark::Counter(static_cast<double>(bench.iterations()) * kSteps * (pairsPerStep / 2),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    benchmark::DoNotOptimize(rejected);
}

void HeliumBox40(benchmark::State& bench) {
    MonteCarloLoop(bench, "40");
}
void HeliumBox200(benchmark::State& bench) {
    MonteCarloLoop(bench, "200");
}

void FinalEnergyBox200(benchmark::State& bench) {
    Prepared run;
    if (!Prepare(run, "200")) {
        bench.SkipWithError("the run could not be prepared");
        return;
    }
    for (auto _ : bench) {
        bool completed = false;
        benchmark::DoNotOptimize(gas::TotalPairEnergy(
            run.state, [] { return true; }, completed));
    }
}

void BuildTablesBox200(benchmark::State& bench) {
    Prepared run;
    if (!Prepare(run, "200")) {
        bench.SkipWithError("the run could not be prepared");
        return;
    }
    for (auto _ : bench)
        benchmark::DoNotOptimize(gas::BuildTables(run.state, run.parameters, [] { return true; }));
}

// The yardstick: one chain of dependent double additions, the loop's lower bound
// per other particle (its two chains advance side by side).
void DependentAdditions(benchmark::State& bench) {
    std::vector<double> values(1024);
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = 1e-9 * static_cast<double>(i);
    constexpr std::int64_t kAdditions = 1 << 20;
    double sum = 0.0;
    for (auto _ : bench) {
        for (std::int64_t i = 0; i < kAdditions; ++i)
            sum += values[static_cast<std::size_t>(i) & 1023];
        benchmark::DoNotOptimize(sum);
    }
    bench.counters["ns/addition"] =
        benchmark::Counter(static_cast<double>(bench.iterations()) * kAdditions,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(DependentAdditions)->Unit(benchmark::kMicrosecond);
BENCHMARK(HeliumBox40)->Unit(benchmark::kMicrosecond);
BENCHMARK(HeliumBox200)->Unit(benchmark::kMicrosecond);
BENCHMARK(FinalEnergyBox200)->Unit(benchmark::kMillisecond);
BENCHMARK(BuildTablesBox200)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
