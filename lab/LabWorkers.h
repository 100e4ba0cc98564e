// The lab's runs on worker threads. A worker owns its run outright (the lab
// shares nothing with the main program or with another worker) and hands the
// window copies of what it has, so the window never waits on the engine; the
// window asks it to pause, resume or stop between short stretches of steps.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "lab/GasLabRun.h"
#include "lab/IsingLabRun.h"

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
    // Blocks while paused; returns at once on stop. True when the analysis
    // was asked for (the flag is then cleared).
    bool WaitWhilePaused();
    void Reset();

  private:
    std::atomic<bool> stop_{false};
    std::atomic<bool> paused_{false};
    std::atomic<bool> analysis_{false};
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
};

class GasWorker {
  public:
    ~GasWorker();
    void Start(const GasSettings& settings);
    void SetPaused(bool paused) { control_.SetPaused(paused); }
    void RequestAnalysis() { control_.RequestAnalysis(); }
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

// Mean energy per particle from the marked step on, block-averaged over the
// trace points after it (the starting point excluded).
montecarlo::MeanAndError MeanEnergyPerParticle(const std::vector<gas::TracePoint>& trace,
                                               std::int32_t fromStep, std::int32_t particles);

}  // namespace lab
