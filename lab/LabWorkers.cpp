// The worker threads of the lab's runs.
#include "lab/LabWorkers.h"

#include <algorithm>
#include <chrono>

#include "montecarlo/ParallelMap.h"

namespace lab {
namespace {

using Clock = std::chrono::steady_clock;
// Copies for the window at most this often: the window refreshes at most ten
// times a second by default, and a copy of a large box costs a little.
constexpr auto kPublishInterval = std::chrono::milliseconds(40);
// The time one stretch of steps aims at.
constexpr auto kShortStretch = std::chrono::milliseconds(1);
constexpr auto kLongStretch = std::chrono::milliseconds(4);

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

void RunControl::RequestStop() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
}

void RunControl::SetPaused(bool paused) {
    {
        std::lock_guard lock(mutex_);
        paused_ = paused;
    }
    wake_.notify_all();
}

void RunControl::RequestAnalysis() {
    {
        std::lock_guard lock(mutex_);
        analysis_ = true;
    }
    wake_.notify_all();
}

bool RunControl::WaitWhilePaused() {
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [this] { return !paused_ || stop_ || analysis_; });
    return analysis_.exchange(false);
}

void RunControl::Reset() {
    std::lock_guard lock(mutex_);
    stop_ = false;
    paused_ = false;
    analysis_ = false;
}

// ---- Gas -----------------------------------------------------------------

GasWorker::~GasWorker() {
    abandon_ = true;
    Stop();
    Join();
}

void GasWorker::Join() {
    if (thread_.joinable()) thread_.join();
}

void GasWorker::Start(const GasSettings& settings) {
    abandon_ = true;
    Stop();
    Join();
    abandon_ = false;
    control_.Reset();
    {
        std::lock_guard lock(mutex_);
        latest_ = GasSnapshot();
        latest_.Phase = RunPhase::Preparing;
    }
    active_ = true;
    thread_ = std::thread([this, settings] { Run(settings); });
}

double GasWorker::Stop() {
    if (!thread_.joinable()) return 0.0;
    const Clock::time_point start = Clock::now();
    control_.RequestStop();
    std::unique_lock lock(mutex_);
    ended_.wait(lock, [this] { return !active_; });
    return SecondsSince(start);
}

GasSnapshot GasWorker::Latest() const {
    wanted_ = true;
    std::lock_guard lock(mutex_);
    return latest_;
}

void GasWorker::Publish(const GasLabRun& run, RunPhase phase,
                        const std::optional<double>& fullEnergy) {
    const gas::GasState& state = run.State();
    GasSnapshot snapshot;
    snapshot.Phase = phase;
    snapshot.Message = run.Notice();
    snapshot.Steps = run.StepsDone();
    snapshot.Configurations = run.Configurations();
    snapshot.Particles = run.ParticleCount();
    snapshot.BoxLength = run.BoxLength();
    snapshot.Radius = run.PlotRadius();
    snapshot.X.assign(state.PosX.begin() + 1, state.PosX.end());
    snapshot.Y.assign(state.PosY.begin() + 1, state.PosY.end());
    snapshot.Trace = run.Trace();
    snapshot.CoincidentPairs = run.CoincidentPairs();
    snapshot.Rejected = run.Rejected();
    if (fullEnergy) {
        snapshot.Analysed = true;
        snapshot.FullEnergy = *fullEnergy;
        snapshot.Result = run.Finish(*fullEnergy);
        const gas::ExperimentRecord record = run.Record(*fullEnergy, snapshot.Result);
        snapshot.ResultText = record.ResultText;
        snapshot.CsvRow = gas::CsvRow(record);
        snapshot.CoincidentPairs = snapshot.Result.CoincidentPairs;
    }
    std::lock_guard lock(mutex_);
    if (!fullEnergy && latest_.Analysed && latest_.Steps == snapshot.Steps) {
        // A paused run keeps the analysis it showed until it moves on.
        snapshot.Analysed = true;
        snapshot.FullEnergy = latest_.FullEnergy;
        snapshot.ResultText = latest_.ResultText;
        snapshot.Result = latest_.Result;
        snapshot.CsvRow = latest_.CsvRow;
    }
    latest_ = std::move(snapshot);
}

void GasWorker::Run(GasSettings settings) {
    GasLabRun run;
    std::string message;
    const auto keepGoing = [this] { return !control_.StopRequested(); };
    if (!run.Prepare(settings, keepGoing, message)) {
        {
            std::lock_guard lock(mutex_);
            latest_.Phase = control_.StopRequested() ? RunPhase::Stopped : RunPhase::Refused;
            latest_.Message = message;
        }
        End();
        return;
    }
    // A stretch is sized by its time, not its steps: whatever the box and the
    // build, a stop request waits for a few milliseconds at most.
    std::int32_t stretch = 1;
    const std::int32_t longest = run.StretchSteps();

    Publish(run, RunPhase::Running, std::nullopt);
    Clock::time_point lastPublish = Clock::now();
    while (!run.Finished()) {
        if (control_.StopRequested()) break;
        if (control_.Paused()) {
            Publish(run, RunPhase::Paused, std::nullopt);
            while (control_.Paused() && !control_.StopRequested()) {
                if (control_.WaitWhilePaused()) {
                    const std::optional<double> full = run.FullEnergy(keepGoing);
                    if (full) Publish(run, RunPhase::Paused, full);
                }
            }
            continue;
        }
        const Clock::time_point stretchStart = Clock::now();
        run.Advance(stretch);
        const auto took = Clock::now() - stretchStart;
        if (took < kShortStretch && stretch < longest)
            stretch *= 2;
        else if (took > kLongStretch && stretch > 1)
            stretch /= 2;
        if (wanted_ && !control_.StopRequested() && Clock::now() - lastPublish >= kPublishInterval) {
            wanted_ = false;
            Publish(run, RunPhase::Running, std::nullopt);
            lastPublish = Clock::now();
        }
    }
    if (!run.Finished()) {
        Publish(run, RunPhase::Stopped, std::nullopt);
        analysing_ = true;
        End();
        // What the run measured up to the stop stays: its analysis follows
        // the stopped state, so Stop itself does not wait for the full sum.
        const std::optional<double> full = run.FullEnergy([this] { return !abandon_; });
        if (full) Publish(run, RunPhase::Stopped, full);
        analysing_ = false;
        return;
    }
    const std::optional<double> full = run.FullEnergy(keepGoing);
    Publish(run, full ? RunPhase::Finished : RunPhase::Stopped, full);
    End();
}

void GasWorker::End() {
    {
        std::lock_guard lock(mutex_);
        active_ = false;
    }
    ended_.notify_all();
}

// ---- Ising ---------------------------------------------------------------

IsingWorker::~IsingWorker() {
    Stop();
}

void IsingWorker::Start(const IsingSettings& settings) {
    Stop();
    control_.Reset();
    {
        std::lock_guard lock(mutex_);
        latest_ = IsingSnapshot();
        latest_.Phase = RunPhase::Running;
    }
    active_ = true;
    thread_ = std::thread([this, settings] { Run(settings); });
}

void IsingWorker::SetTemperature(double temperature) {
    std::lock_guard lock(runMutex_);
    if (run_) run_->SetTemperature(temperature);
}

double IsingWorker::Stop() {
    if (!thread_.joinable()) return 0.0;
    const Clock::time_point start = Clock::now();
    control_.RequestStop();
    {
        std::lock_guard lock(runMutex_);
        if (run_) run_->RequestStop();
    }
    thread_.join();
    return SecondsSince(start);
}

IsingSnapshot IsingWorker::Latest() const {
    std::lock_guard lock(mutex_);
    return latest_;
}

void IsingWorker::Publish(const ising::ExperimentRun& run, RunPhase phase, bool withResult) {
    IsingSnapshot snapshot;
    snapshot.Phase = phase;
    snapshot.Size = run.Edge();
    snapshot.Temperature = run.CurrentTemperature();
    snapshot.Sweeps = ising::WholeSweeps(run.Settings());
    snapshot.SweepsDone = static_cast<std::int64_t>(run.Trace().size());
    snapshot.Spins = run.Spins();
    snapshot.Trace = run.Trace();
    if (withResult) {
        snapshot.HasResult = true;
        snapshot.Result = ResultOf(run);
    }
    std::lock_guard lock(mutex_);
    latest_ = std::move(snapshot);
}

void IsingWorker::Run(IsingSettings settings) {
    ising::ExperimentRun run(ExperimentSettingsFor(settings));
    {
        std::lock_guard lock(runMutex_);
        run_ = &run;
    }
    Publish(run, RunPhase::Running, false);
    Clock::time_point lastPublish = Clock::now();
    while (!run.Finished() && !control_.StopRequested()) {
        if (control_.Paused()) {
            Publish(run, RunPhase::Paused, false);
            while (control_.Paused() && !control_.StopRequested()) control_.WaitWhilePaused();
            continue;
        }
        run.AdvanceSweeps(1);
        if (Clock::now() - lastPublish >= kPublishInterval) {
            Publish(run, RunPhase::Running, false);
            lastPublish = Clock::now();
        }
    }
    {
        std::lock_guard lock(runMutex_);
        run_ = nullptr;
    }
    Publish(run, run.Finished() ? RunPhase::Finished : RunPhase::Stopped, true);
    active_ = false;
}

// ---- Temperature sweep -----------------------------------------------------

SweepWorker::~SweepWorker() {
    Stop();
}

void SweepWorker::Start(const IsingSettings& settings, const std::vector<double>& temperatures) {
    Stop();
    control_.Reset();
    const std::vector<ising::ExperimentSettings> runs =
        ising::SweepSettings(ExperimentSettingsFor(settings), temperatures, 1);
    {
        std::lock_guard lock(mutex_);
        latest_ = SweepSnapshot();
        latest_.Phase = RunPhase::Running;
        latest_.Total = runs.size();
    }
    active_ = true;
    thread_ = std::thread([this, runs] {
        std::atomic<Clock::rep> lastSpins{0};
        const auto job = [&](std::size_t i) {
            const auto watch = [&](const ising::ExperimentRun& run) {
                // One copy of some point's spins every publishing interval,
                // whichever thread gets there first.
                const auto now = Clock::now().time_since_epoch().count();
                auto last = lastSpins.load(std::memory_order_relaxed);
                if (now - last <
                        std::chrono::duration_cast<Clock::duration>(kPublishInterval).count() ||
                    !lastSpins.compare_exchange_strong(last, now))
                    return;
                std::vector<std::int8_t> spins = run.Spins();
                std::lock_guard lock(mutex_);
                latest_.Spins = std::move(spins);
                latest_.Size = run.Edge();
                latest_.SpinsTemperature = run.CurrentTemperature();
            };
            std::optional<ising::ExperimentResult> result =
                RunSweepPoint(runs[i], control_.StopFlag(), watch);
            if (result) {
                std::lock_guard lock(mutex_);
                auto& results = latest_.Results;
                results.insert(std::upper_bound(results.begin(), results.end(), *result,
                                                [](const auto& a, const auto& b) {
                                                    return a.Settings.Temperature < b.Settings.Temperature;
                                                }),
                               *result);
            }
            return 0;
        };
        montecarlo::ParallelMap<int>(runs.size(), job);
        std::lock_guard lock(mutex_);
        latest_.Phase = control_.StopRequested() ? RunPhase::Stopped : RunPhase::Finished;
        active_ = false;
    });
}

double SweepWorker::Stop() {
    if (!thread_.joinable()) return 0.0;
    const Clock::time_point start = Clock::now();
    control_.RequestStop();
    thread_.join();
    return SecondsSince(start);
}

SweepSnapshot SweepWorker::Latest() const {
    std::lock_guard lock(mutex_);
    return latest_;
}

montecarlo::MeanAndError MeanEnergyPerParticle(const std::vector<gas::TracePoint>& trace,
                                               std::int32_t fromStep, std::int32_t particles) {
    std::vector<double> values;
    for (const gas::TracePoint& point : trace)
        if (point.Step > 0 && point.Step >= fromStep) values.push_back(point.Energy / particles);
    return montecarlo::BlockAverage(values);
}

}  // namespace lab
