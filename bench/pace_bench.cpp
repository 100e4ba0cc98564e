// What the lab's pace costs: a whole gas run on the lab's worker at full speed
// against the same run as tamrix-gas makes it (the same inputs, generator and
// observables: a trace every 1000 steps and g(r)), from the start to the
// result, in the CPU time of the whole process (the worker's thread included),
// which a machine shared with other work disturbs far less than the wall
// clock; one shown step (a step with its report and every neighbour's
// share), the single-step view's work; and how long a stop takes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "gas/Experiment.h"
#include "gas/GasState.h"
#include "gas/Simulation.h"
#include "lab/LabWorkers.h"
#include "live/GasLabRun.h"

namespace {

live::GasSettings Settings(const std::string& box, const std::string& steps) {
    live::GasSettings settings;
    settings.BoxText = box;
    settings.StepsText = steps;
    settings.Source = montecarlo::Generator::Independent;
    return settings;
}

// tamrix-gas's run: inputs read, tables, lattice, the loop and the final sum.
void Runner(benchmark::State& bench, const std::string& box, const std::string& steps) {
    const live::GasSettings settings = Settings(box, steps);
    for (auto _ : bench) {
        gas::GasState state;
        gas::InitializeGasState(state);
        gas::SilentRunView view;
        gas::ExperimentResult observed;
        const gas::RunResult result =
            gas::RunGas(state, {settings.StepsText, settings.BoxText, settings.TemperatureText, 0},
                        view, live::ExperimentOptionsFor(settings), &observed);
        if (result.End != gas::RunEnd::Finished) bench.SkipWithError("the run did not finish");
        benchmark::DoNotOptimize(observed.TotalEnergy);
    }
}

// The lab's worker with its pace at full speed (or, given, a pace above what
// the machine can make), from Start until it has handed over its result.
void Worker(benchmark::State& bench, const std::string& box, const std::string& steps,
            double pace) {
    const live::GasSettings settings = Settings(box, steps);
    for (auto _ : bench) {
        lab::GasWorker worker;
        worker.SetPace(pace);
        worker.Start(settings);
        // Looked at seldom, so that the looking costs no CPU worth measuring.
        while (worker.Active()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (worker.Latest().Phase != live::RunPhase::Finished)
            bench.SkipWithError("the run did not finish");
    }
}

void RunnerBox40(benchmark::State& bench) {
    Runner(bench, "40", "500000");
}
void WorkerFullSpeedBox40(benchmark::State& bench) {
    Worker(bench, "40", "500000", 0.0);
}
void WorkerPacedAboveMachineBox40(benchmark::State& bench) {
    Worker(bench, "40", "500000", 1e9);
}
void RunnerBox100(benchmark::State& bench) {
    Runner(bench, "100", "100000");
}
void WorkerFullSpeedBox100(benchmark::State& bench) {
    Worker(bench, "100", "100000", 0.0);
}

// One step made and shown: the step with its report, then each neighbour's
// share of its energy change.
void ShownStep(benchmark::State& bench, const std::string& box) {
    std::unique_ptr<live::GasLabRun> run;
    // A run ready for steps; a new one when the last has made all of its.
    auto prepare = [&] {
        run = std::make_unique<live::GasLabRun>();
        std::string message;
        const bool ready = run->Prepare(
            Settings(box, "500000"), [] { return true; }, message);
        if (ready) run->Advance(20000);
        return ready;
    };
    if (!prepare()) {
        bench.SkipWithError("the run could not be prepared");
        return;
    }
    for (auto _ : bench) {
        if (run->Finished()) {
            bench.PauseTiming();
            prepare();
            bench.ResumeTiming();
        }
        gas::StepReport step;
        run->Advance(1, &step);
        benchmark::DoNotOptimize(run->PairChanges(step).size());
    }
}

void ShownStepBox40(benchmark::State& bench) {
    ShownStep(bench, "40");
}
void ShownStepBox200(benchmark::State& bench) {
    ShownStep(bench, "200");
}

// Stop on a 400-angstrom box (9,660 particles, tables of 128 MB): the wall
// time from the request to the worker's last state, which the window waits
// for. The goal is a tenth of a second; a stretch is sized to take a few
// milliseconds whatever the box, so a stop is heard between two of them.
void StopBox400(benchmark::State& bench) {
    const live::GasSettings settings = Settings("400", "500000");
    for (auto _ : bench) {
        lab::GasWorker worker;
        worker.Start(settings);
        while (worker.Active() && worker.Latest().Steps == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const double seconds = worker.Stop();
        if (worker.Latest().Phase != live::RunPhase::Stopped)
            bench.SkipWithError("the run was not stopped");
        bench.SetIterationTime(seconds);
    }
}

}  // namespace

BENCHMARK(RunnerBox40)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(WorkerFullSpeedBox40)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(WorkerPacedAboveMachineBox40)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(RunnerBox100)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(WorkerFullSpeedBox100)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ShownStepBox40)->Unit(benchmark::kMicrosecond);
BENCHMARK(ShownStepBox200)->Unit(benchmark::kMicrosecond);
BENCHMARK(StopBox400)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
