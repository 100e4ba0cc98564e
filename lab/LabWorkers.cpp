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
    Stop();
    Join();
}

void GasWorker::Join() {
    if (thread_.joinable()) thread_.join();
}

void GasWorker::Start(const GasSettings& settings) {
    Stop();
    Join();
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

void GasWorker::Publish(const GasLabRun& run, RunPhase phase, bool analysed, double fullEnergy,
                        bool withRdf) {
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
    snapshot.Analysed = analysed;
    if (analysed) {
        snapshot.FullEnergy = fullEnergy;
        snapshot.ResultText = run.ResultText(fullEnergy);
    }
    if (withRdf) snapshot.Rdf = run.PairCorrelationSoFar();
    std::lock_guard lock(mutex_);
    if (!withRdf) snapshot.Rdf = latest_.Rdf;
    if (!analysed && latest_.Analysed && latest_.Steps == snapshot.Steps) {
        // A paused run keeps the analysis it showed until it moves on.
        snapshot.Analysed = true;
        snapshot.FullEnergy = latest_.FullEnergy;
        snapshot.ResultText = latest_.ResultText;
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
            active_ = false;
        }
        ended_.notify_all();
        return;
    }
    // g(r) costs half a step's work per particle pair: taken every ten
    // particles' worth of steps, it adds a few per cent to the run.
    const std::int32_t interval = settings.TraceInterval;
    const std::int64_t wanted = 10 * static_cast<std::int64_t>(run.ParticleCount());
    const std::int64_t rdfEvery =
        std::min<std::int64_t>(((wanted + interval - 1) / interval) * interval, 1 << 30);
    // A stretch is sized by its time, not its steps: whatever the box and the
    // build, a stop request waits for a few milliseconds at most.
    std::int32_t stretch = 1;
    const std::int32_t longest = run.StretchSteps();

    Publish(run, RunPhase::Running, false, 0.0, false);
    Clock::time_point lastPublish = Clock::now();
    while (!run.Finished()) {
        if (control_.StopRequested()) break;
        if (control_.Paused()) {
            Publish(run, RunPhase::Paused, false, 0.0, false);
            while (control_.Paused() && !control_.StopRequested()) {
                if (control_.WaitWhilePaused()) {
                    if (run.PairCorrelationSoFar().Samples == 0) run.SamplePairCorrelation(keepGoing);
                    const std::optional<double> full = run.FullEnergy(keepGoing);
                    if (full) Publish(run, RunPhase::Paused, true, *full, true);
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
        if (run.StepsDone() % rdfEvery == 0 && run.StepsDone() >= averageFrom_)
            run.SamplePairCorrelation(keepGoing);
        if (wanted_ && !control_.StopRequested() && Clock::now() - lastPublish >= kPublishInterval) {
            wanted_ = false;
            Publish(run, RunPhase::Running, false, 0.0, false);
            lastPublish = Clock::now();
        }
    }
    if (!run.Finished()) {
        Publish(run, RunPhase::Stopped, false, 0.0, false);
        End();
        return;
    }
    if (run.PairCorrelationSoFar().Samples == 0) run.SamplePairCorrelation(keepGoing);
    const std::optional<double> full = run.FullEnergy(keepGoing);
    if (full)
        Publish(run, RunPhase::Finished, true, *full, true);
    else
        Publish(run, RunPhase::Stopped, false, 0.0, true);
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
    temperature_ = settings.Temperature;
    {
        std::lock_guard lock(mutex_);
        latest_ = IsingSnapshot();
        latest_.Phase = RunPhase::Running;
    }
    active_ = true;
    thread_ = std::thread([this, settings] { Run(settings); });
}

double IsingWorker::Stop() {
    if (!thread_.joinable()) return 0.0;
    const Clock::time_point start = Clock::now();
    control_.RequestStop();
    thread_.join();
    return SecondsSince(start);
}

IsingSnapshot IsingWorker::Latest() const {
    std::lock_guard lock(mutex_);
    return latest_;
}

void IsingWorker::Publish(const IsingLabRun& run, RunPhase phase) {
    IsingSnapshot snapshot;
    snapshot.Phase = phase;
    snapshot.Size = run.Size();
    snapshot.Temperature = run.Temperature();
    snapshot.Sweeps = run.Settings().Sweeps;
    snapshot.SweepsDone = run.SweepsDone();
    snapshot.Spins = run.Spins();
    snapshot.Trace = run.Trace();
    std::lock_guard lock(mutex_);
    latest_ = std::move(snapshot);
}

void IsingWorker::Run(IsingSettings settings) {
    IsingLabRun run(settings);
    Publish(run, RunPhase::Running);
    Clock::time_point lastPublish = Clock::now();
    while (!run.Finished() && !control_.StopRequested()) {
        if (control_.Paused()) {
            Publish(run, RunPhase::Paused);
            while (control_.Paused() && !control_.StopRequested()) control_.WaitWhilePaused();
            continue;
        }
        const double wanted = temperature_;
        if (wanted != run.Temperature()) run.SetTemperature(wanted);
        run.Sweep();
        if (Clock::now() - lastPublish >= kPublishInterval) {
            Publish(run, RunPhase::Running);
            lastPublish = Clock::now();
        }
    }
    Publish(run, run.Finished() ? RunPhase::Finished : RunPhase::Stopped);
    active_ = false;
}

// ---- Temperature sweep -----------------------------------------------------

SweepWorker::~SweepWorker() {
    Stop();
}

void SweepWorker::Start(const IsingSettings& settings, std::vector<double> temperatures,
                        std::int32_t discarded) {
    Stop();
    control_.Reset();
    {
        std::lock_guard lock(mutex_);
        latest_ = SweepSnapshot();
        latest_.Phase = RunPhase::Running;
        latest_.Total = temperatures.size();
    }
    active_ = true;
    thread_ = std::thread([this, settings, temperatures, discarded] {
        const auto job = [&](std::size_t i) {
            IsingSweepPoint point =
                RunSweepPoint(settings, temperatures[i], i, discarded, control_.StopFlag());
            if (point.Completed) {
                std::lock_guard lock(mutex_);
                auto& points = latest_.Points;
                points.insert(std::upper_bound(points.begin(), points.end(), point,
                                               [](const IsingSweepPoint& a, const IsingSweepPoint& b) {
                                                   return a.Temperature < b.Temperature;
                                               }),
                              point);
            }
            return point;
        };
        montecarlo::ParallelMap<IsingSweepPoint>(temperatures.size(), job);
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

montecarlo::MeanAndError MeanEnergyPerParticle(const std::vector<GasTracePoint>& trace,
                                               std::int32_t fromStep, std::int32_t particles) {
    std::vector<double> values;
    for (const GasTracePoint& point : trace)
        if (point.Step > 0 && point.Step >= fromStep) values.push_back(point.Energy / particles);
    return montecarlo::BlockAverage(values);
}

}  // namespace lab
