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

#include "live/GasLabRun.h"
#include "live/IsingLabRun.h"
#include "live/Snapshots.h"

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

// Paces up to this many steps a second go one step at a time, each step shown.
inline constexpr double kFollowEachStep = 30.0;

class GasWorker {
  public:
    ~GasWorker();
    void Start(const live::GasSettings& settings);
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
    live::GasSnapshot Latest() const;

  private:
    void Run(live::GasSettings settings);
    void Publish(const live::GasLabRun& run, live::RunPhase phase,
                 const std::optional<double>& fullEnergy);
    // Temperature and ramp requests, applied on the worker's thread.
    void TakeRequests(live::GasLabRun& run);
    void MakeSteps(live::GasLabRun& run, std::int32_t steps, bool report);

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
    live::GasSnapshot latest_;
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
    // The worker's own: the pressure last estimated, with the samples and
    // the start it was made from and when (each estimate sums B2 anew).
    struct PressureEstimate {
        gas::PressureResult Result;
        std::size_t Samples = 0;
        std::int32_t From = -1;
        std::chrono::steady_clock::time_point Made;
    };
    PressureEstimate pressure_;
};

// A density sweep of the gas: each point a run of its own (the page's
// settings at one temperature and particle count), in parallel on the
// machine's cores, stopped between stretches of steps.
class GasSweepWorker {
  public:
    ~GasSweepWorker();
    // Points in the sweep's order; each keeps its own seed.
    void Start(const std::vector<live::GasSettings>& points);
    // Ends the sweep: points not finished are left out.
    double Stop();
    bool Active() const { return active_; }
    live::GasSweepSnapshot Latest() const;

  private:
    RunControl control_;
    std::atomic<bool> active_{false};
    std::thread thread_;
    mutable std::mutex mutex_;
    live::GasSweepSnapshot latest_;
};

class IsingWorker {
  public:
    ~IsingWorker();
    void Start(const live::IsingSettings& settings);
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
    live::IsingSnapshot Latest() const;

  private:
    void Run(live::IsingSettings settings);
    void Publish(const ising::ExperimentRun& run, live::RunPhase phase, bool withResult);

    RunControl control_;
    std::atomic<bool> active_{false};
    std::thread thread_;
    mutable std::mutex mutex_;
    ising::ExperimentRun* run_ = nullptr;  // the worker's run, while it exists
    std::mutex runMutex_;
    live::IsingSnapshot latest_;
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

// A temperature sweep: its points run in parallel on the machine's cores,
// with the settings tamrix-ising gives a sweep of the same inputs.
class SweepWorker {
  public:
    ~SweepWorker();
    void Start(const live::IsingSettings& settings, const std::vector<double>& temperatures);
    // Any list of runs (several sizes, say); the finished ones are kept in
    // order of size, then of temperature. sizePeaks: once all of a size's runs
    // are in, the peaks of C and chi are found from them as tamrix-ising
    // --sizes finds them, keeping meanwhile only the sweeps of the few runs
    // they can come from.
    void StartRuns(const std::vector<ising::ExperimentSettings>& runs, bool sizePeaks = false);
    double Stop();
    bool Active() const { return active_; }
    live::SweepSnapshot Latest() const;

  private:
    RunControl control_;
    std::atomic<bool> active_{false};
    std::thread thread_;
    mutable std::mutex mutex_;
    live::SweepSnapshot latest_;
};

}  // namespace lab
