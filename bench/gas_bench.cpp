// Speed of the gas run's Monte Carlo loop and final energy on every pair-sum
// path this processor runs, per other particle (or pair) and against one
// dependent double addition, the bound that the order of the sums sets.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "gas/GasState.h"
#include "gas/PairSums.h"
#include "gas/RunParameters.h"
#include "gas/Simulation.h"

namespace {

// The benchmark library's own time is CPU time; so is this, for the ratios.
double ThreadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// One chain of dependent double additions: the loop's lower bound per other
// particle (its two chains advance side by side) and the final sum's per pair.
double AdditionChain(std::int64_t additions) {
    static const std::vector<double> values = [] {
        std::vector<double> v(1024);
        for (std::size_t i = 0; i < v.size(); ++i) v[i] = 1e-9 * static_cast<double>(i);
        return v;
    }();
    [[maybe_unused]] static volatile double sink;
    const double* data = values.data();
    const double start = ThreadSeconds();
    // Begun and ended between the clock readings, the chain can stay in a
    // floating-point register: a value living across a call would be kept in
    // an integer register and moved over at every addition. For the same
    // reason it leaves through a volatile store, not DoNotOptimize.
    double chain = 0.0;
    for (std::int64_t i = 0; i < additions; ++i) chain += data[i & 1023];
    sink = chain;
    return ThreadSeconds() - start;
}

// ns per dependent addition, measured now: the best of a few short chains, so
// that the yardstick is taken under the same load as the case beside it.
double AdditionNanoseconds() {
    constexpr std::int64_t kAdditions = 1 << 22;
    double best = 1e9;
    for (int i = 0; i < 5; ++i) best = std::min(best, AdditionChain(kAdditions));
    return best * 1e9 / static_cast<double>(kAdditions);
}

void DependentAdditions(benchmark::State& bench) {
    constexpr std::int64_t kAdditions = 1 << 20;
    for (auto _ : bench) AdditionChain(kAdditions);
    bench.counters["ns/addition"] =
        benchmark::Counter(static_cast<double>(bench.iterations()) * kAdditions,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

struct Prepared {
    gas::GasState state;
    gas::RunParameters parameters;
};

// Helium at 100 K in a box of the given size, the lattice melted by 20,000
// steps: the steady state a run spends its time in. Kept for all paths of one
// box, since an 800-angstrom box's tables take 512 MB and a second to build.
Prepared* Melted(const std::string& box) {
    static std::string meltedBox;
    static std::unique_ptr<Prepared> melted;
    if (melted && meltedBox == box) return melted.get();
    melted.reset();  // one box's tables at a time
    auto run = std::make_unique<Prepared>();
    gas::InitializeGasState(run->state);
    const gas::ReadResult read = gas::ReadRunParameters(run->state, "500000", box, "100", 0, {});
    if (!read.Accepted) return nullptr;
    run->parameters = read.Parameters;
    if (!gas::BuildTables(run->state, run->parameters, [] { return true; })) return nullptr;
    gas::PlaceLattice(run->state, run->parameters);
    gas::UseWidestPairSumPath();
    gas::RunSteps(run->state, run->parameters, 20000);
    melted = std::move(run);
    meltedBox = box;
    return melted.get();
}

void MonteCarloLoop(benchmark::State& bench, const std::string& box, gas::PairSumPath path) {
    Prepared* run = Melted(box);
    if (run == nullptr || !gas::UsePairSumPath(path)) {
        bench.SkipWithError("the run could not be prepared");
        return;
    }
    const double additionBefore = AdditionNanoseconds();
    constexpr std::int32_t kSteps = 1000;
    std::int64_t rejected = 0;
    double seconds = 0.0;
    for (auto _ : bench) {
        const double start = ThreadSeconds();
        rejected += gas::RunSteps(run->state, run->parameters, kSteps);
        seconds += ThreadSeconds() - start;
        benchmark::ClobberMemory();
    }
    const double additionNs = std::min(additionBefore, AdditionNanoseconds());
    gas::UseWidestPairSumPath();
    const double pairsPerStep = 2.0 * (run->state.ParticleCount - 1);
    const double otherParticles =
        static_cast<double>(bench.iterations()) * kSteps * pairsPerStep / 2;
    bench.counters["particles"] = run->state.ParticleCount;
    bench.counters["pair_energies/s"] =
        benchmark::Counter(static_cast<double>(bench.iterations()) * kSteps * pairsPerStep,
                           benchmark::Counter::kIsRate);
    // ns per other particle: one step's two sums advance together, one addition
    // each per other particle.
    bench.counters["ns/particle"] = seconds * 1e9 / otherParticles;
    bench.counters["ns/addition"] = additionNs;
    bench.counters["x_addition"] = seconds * 1e9 / otherParticles / additionNs;
    benchmark::DoNotOptimize(rejected);
}

void FinalEnergy(benchmark::State& bench, const std::string& box, gas::PairSumPath path) {
    Prepared* run = Melted(box);
    if (run == nullptr || !gas::UsePairSumPath(path)) {
        bench.SkipWithError("the run could not be prepared");
        return;
    }
    const double additionBefore = AdditionNanoseconds();
    double seconds = 0.0;
    for (auto _ : bench) {
        bool completed = false;
        const double start = ThreadSeconds();
        benchmark::DoNotOptimize(gas::TotalPairEnergy(
            run->state, [] { return true; }, completed));
        seconds += ThreadSeconds() - start;
    }
    const double additionNs = std::min(additionBefore, AdditionNanoseconds());
    gas::UseWidestPairSumPath();
    const double n = run->state.ParticleCount;
    const double pairs = static_cast<double>(bench.iterations()) * n * (n - 1) / 2;
    bench.counters["ns/pair"] = seconds * 1e9 / pairs;
    bench.counters["x_addition"] = seconds * 1e9 / pairs / additionNs;
}

void BuildTablesBox200(benchmark::State& bench) {
    Prepared run;
    gas::InitializeGasState(run.state);
    const gas::ReadResult read = gas::ReadRunParameters(run.state, "500000", "200", "100", 0, {});
    if (!read.Accepted) {
        bench.SkipWithError("the run could not be prepared");
        return;
    }
    run.parameters = read.Parameters;
    for (auto _ : bench)
        benchmark::DoNotOptimize(gas::BuildTables(run.state, run.parameters, [] { return true; }));
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::RegisterBenchmark("DependentAdditions", DependentAdditions)
        ->Unit(benchmark::kMicrosecond);
    const std::vector<gas::PairSumPath> paths = gas::AvailablePairSumPaths();
    // Box by box, so that each box's tables are built once for all its cases.
    for (const char* box : {"40", "120", "200", "800"}) {
        for (gas::PairSumPath path : paths)
            benchmark::RegisterBenchmark(
                ("MonteCarloLoop/" + std::string(box) + "A/" +
                 std::string(gas::PairSumPathName(path)))
                    .c_str(),
                [box, path](benchmark::State& bench) { MonteCarloLoop(bench, box, path); })
                ->Unit(benchmark::kMicrosecond);
        if (std::string(box) == "200" || std::string(box) == "800")
            for (gas::PairSumPath path : paths)
                benchmark::RegisterBenchmark(
                    ("FinalEnergy/" + std::string(box) + "A/" +
                     std::string(gas::PairSumPathName(path)))
                        .c_str(),
                    [box, path](benchmark::State& bench) { FinalEnergy(bench, box, path); })
                    ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("BuildTablesBox200", BuildTablesBox200)
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
