// The lab's runs on worker threads. A worker owns its run outright (the lab
// shares nothing with the main program or with another worker) and hands the
// window copies of what it has, so the window never waits on the engine; the
// window asks it to pause, resume, step, stop, change its pace or its
// temperature between short stretches of steps. The pace is the worker's
// alone: it asks the engine for as many steps as the pace allows, and at full
// speed for stretches as long as without a pace.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "lab/GasLabRun.h"
#include "lab/IsingLabRun.h"
#include "lab/Pacer.h"

namespace lab {

// Pause and stop requests between the window and one worker.
class RunControl {
  public:
    void RequestStop();
    void SetPaused(bool paused);
    bool Paused() const { return paused_; }
    bool StopRequested() const { return stop_.load(std::memory_order_relaxed); }
    const std::atomic<bool>& StopFlag() const { return stop_; }
    // Asks the worker for its analysis while it is paused.
    void RequestAnalysis();
    // Blocks while paused; returns at once on stop, and when woken or asked
    // for a step. True when the analysis was asked for (the flag is then cleared).
    bool WaitWhilePaused();
    // One more step of a paused run; the worker takes the requests one by one.
    void RequestStep();
    bool TakeStepRequest();
    // Wakes a waiting worker to look at a new request (pace, temperature).
    void Wake();
    // Blocks until `when`, or until stopped, paused, woken or asked for a step.
    void WaitUntil(std::chrono::steady_clock::time_point when);
    void Reset();

  private:
    std::atomic<bool> stop_{false};
    std::atomic<bool> paused_{false};
    std::atomic<bool> analysis_{false};
    std::atomic<int> steps_{0};
    bool woken_ = false;
    std::mutex mutex_;
    std::condition_variable wake_;
};

enum class RunPhase { Idle, Preparing, Running, Paused, Finished, Stopped, Refused };

struct GasSnapshot {
    RunPhase Phase = RunPhase::Idle;
    std::string Message;  // refusal or notice
    std::int32_t Steps = 0;
    std::int32_t Configurations = 0;
    std::int32_t Particles = 0;
    std::int32_t BoxLength = 0;
    float Radius = 0.0f;
    std::vector<std::int32_t> X, Y;  // particles 1..N at 0..N-1
    std::vector<gas::TracePoint> Trace;
    std::int64_t CoincidentPairs = 0;
    std::int32_t Rejected = 0;
    // Filled at the end of a finished run and by an analysis while paused.
    bool Analysed = false;
    double FullEnergy = 0.0;
    std::string ResultText;  // the runner's line
    gas::ExperimentResult Result;
    std::string CsvRow;  // the runner's --csv row (without its header)
    double Temperature = 0.0;  // now, kelvin
    bool Ramping = false;
    std::int32_t RampStart = -1;  // the step the last ramp began after, -1 for none
    // The last step, when the run goes at a pace (or a step at a time): its
    // numbers and every other particle's share of its energy change.
    bool HasStep = false;
    std::int32_t StepNumber = 0;  // 1-based; equal to Steps when it is the latest
    gas::StepReport LastStep;
    std::vector<gas::PairChange> LastStepChanges;
};

// Paces up to this many steps a second go one step at a time, each step shown.
inline constexpr double kFollowEachStep = 30.0;

class GasWorker {
  public:
    ~GasWorker();
    void Start(const GasSettings& settings);
    void SetPaused(bool paused) { control_.SetPaused(paused); }
    void RequestAnalysis() { control_.RequestAnalysis(); }
    // Steps a second, 0 for full speed; kept from run to run.
    void SetPace(double stepsPerSecond);
    double Pace() const { return pace_.load(std::memory_order_relaxed); }
    // One step of a paused run, shown with its numbers.
    void Step() { control_.RequestStep(); }
    // From the next stretch on: a temperature, or a ramp from the present one.
    void SetTemperature(double kelvin);
    void StartRamp(double to, std::int32_t steps);
    // Ends the run: returns once the worker has stopped stepping and handed
    // over its last state, with the seconds that took. The thread then
    // analyses what the run measured (the full sum, the mean energy, g(r))
    // and hands that over too, unless a later Start or the destructor, which
    // join it, abandon the analysis first; then it releases the run's tables.
    double Stop();
    bool Active() const { return active_; }
    // After Stop, while the analysis of the steps done is being made.
    bool Analysing() const { return analysing_; }
    GasSnapshot Latest() const;

  private:
    void Run(GasSettings settings);
    void Publish(const GasLabRun& run, RunPhase phase, const std::optional<double>& fullEnergy);
    // Temperature and ramp requests, applied on the worker's thread.
    void TakeRequests(GasLabRun& run);
    void MakeSteps(GasLabRun& run, std::int32_t steps, bool report);

    void Join();
    void End();

    RunControl control_;
    std::atomic<bool> active_{false};
    std::atomic<bool> analysing_{false};
    std::atomic<bool> abandon_{false};
    // Set by the window when it reads a copy, so the worker copies only as
    // often as the window looks.
    mutable std::atomic<bool> wanted_{true};
    std::condition_variable ended_;
    std::thread thread_;
    mutable std::mutex mutex_;
    GasSnapshot latest_;
    std::atomic<double> pace_{0.0};
    struct Requests {
        std::optional<double> Temperature;
        std::optional<std::pair<double, std::int32_t>> Ramp;  // to, steps
    };
    std::mutex requestsMutex_;
    Requests requests_;
    std::atomic<bool> requested_{false};
    // The worker's own: the last step it reported.
    std::optional<std::pair<gas::StepReport, std::int32_t>> lastStep_;
};

struct IsingSnapshot {
    RunPhase Phase = RunPhase::Idle;
    std::string Message;
    int Size = 0;
    double Temperature = 0.0;
    std::int64_t Sweeps = 0;
    std::int64_t SweepsDone = 0;
    std::vector<std::int8_t> Spins;  // row by row from the bottom
    std::vector<ising::SweepRecord> Trace;
    std::int64_t Steps = 0;  // single-spin steps done
    double Field = 0.0;
    bool RampingTemperature = false;
    bool RampingField = false;
    // At the run's end (finished or stopped): what tamrix-ising reports.
    bool HasResult = false;
    ising::ExperimentResult Result;
};

class IsingWorker {
  public:
    ~IsingWorker();
    void Start(const IsingSettings& settings);
    void SetPaused(bool paused) { control_.SetPaused(paused); }
    // Applied by the engine from the next sweep on.
    void SetTemperature(double temperature);
    void SetField(double field);
    // Sweeps a second, 0 for full speed; kept from run to run.
    void SetPace(double sweepsPerSecond);
    double Pace() const { return pace_.load(std::memory_order_relaxed); }
    // From the next sweep: the temperature from its present value to `to`
    // over `sweeps`; the field cycled to +-amplitude, `sweepsPerLeg` a leg.
    void RampTemperature(double to, std::int64_t sweeps);
    void CycleField(double amplitude, std::int64_t sweepsPerLeg);
    double Stop();
    bool Active() const { return active_; }
    IsingSnapshot Latest() const;

  private:
    void Run(IsingSettings settings);
    void Publish(const ising::ExperimentRun& run, RunPhase phase, bool withResult);

    RunControl control_;
    std::atomic<bool> active_{false};
    std::thread thread_;
    mutable std::mutex mutex_;
    ising::ExperimentRun* run_ = nullptr;  // the worker's run, while it exists
    std::mutex runMutex_;
    IsingSnapshot latest_;
    std::atomic<double> pace_{0.0};
    struct Requests {
        std::optional<std::pair<double, std::int64_t>> TemperatureRamp;  // to, sweeps
        std::optional<std::pair<double, std::int64_t>> FieldCycle;       // amplitude, sweeps a leg
    };
    std::mutex requestsMutex_;
    Requests requests_;
    std::atomic<bool> requested_{false};
    void TakeRequests(ising::ExperimentRun& run);
};

struct SweepSnapshot {
    RunPhase Phase = RunPhase::Idle;
    // Finished points in temperature order; Results is what tamrix-ising
    // --csv writes for them.
    std::vector<ising::ExperimentResult> Results;
    std::size_t Total = 0;
    // The spins of a point being run, as last copied, and its temperature.
    std::vector<std::int8_t> Spins;
    int Size = 0;
    double SpinsTemperature = 0.0;
};

// A temperature sweep: its points run in parallel on the machine's cores,
// with the settings tamrix-ising gives a sweep of the same inputs.
class SweepWorker {
  public:
    ~SweepWorker();
    void Start(const IsingSettings& settings, const std::vector<double>& temperatures);
    double Stop();
    bool Active() const { return active_; }
    SweepSnapshot Latest() const;

  private:
    RunControl control_;
    std::atomic<bool> active_{false};
    std::thread thread_;
    mutable std::mutex mutex_;
    SweepSnapshot latest_;
};

// The plain mean energy per particle of the trace points from the given step
// on (the starting point excluded), shown while a run goes; none before the
// first such point. Its error comes only with the analysis of every step.
std::optional<double> MeanEnergyPerParticle(const std::vector<gas::TracePoint>& trace,
                                            std::int32_t fromStep, std::int32_t particles);

}  // namespace lab
