// The worker threads of the lab's runs.
#include "lab/LabWorkers.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>

#include "gas/Observables.h"
#include "ising/ExactSolution.h"
#include "ising/FiniteSizeScaling.h"
#include "live/Pacer.h"
#include "montecarlo/ParallelMap.h"

namespace lab {
namespace {

using Clock = std::chrono::steady_clock;
// Copies for the window at most this often: the window refreshes at most ten
// times a second by default, and a copy of a large box costs a little.
constexpr auto kPublishInterval = std::chrono::milliseconds(40);
// The time one stretch of steps aims at.
constexpr auto kShortStretch = std::chrono::milliseconds(1);
// Together with kShortStretch this leaves a band in which a stretch keeps its size. Doubling one
// that took 0.9 ms gives about 1.8 ms and halving one that took 5 ms gives about 2.5 ms, both
// inside the band, so the size settles instead of swinging.
constexpr auto kLongStretch = std::chrono::milliseconds(4);
// How often a running gas's pressure is estimated again.
constexpr auto kPressureInterval = std::chrono::milliseconds(200);

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

// The flag is atomic, yet it is set under mutex_: a worker that has just found its wait condition
// false still holds the mutex until it sleeps, so the change and the notify cannot fall between
// the two and be missed. The other requests below do the same.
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
    // Each request that a paused worker must answer needs its flag in this condition; one left out
    // would lie unseen until something else woke the thread.
    wake_.wait(lock, [this] { return !paused_ || stop_ || analysis_ || steps_ > 0 || woken_; });
    // A wake counts once. Left set, it would make the next wait return at once and turn the
    // caller's loop into a spin.
    woken_ = false;
    // Several analysis requests made before the worker gets here collapse into one. Step requests
    // are counted instead, and stay for TakeStepRequest to take.
    return analysis_.exchange(false);
}

void RunControl::RequestStep() {
    {
        std::lock_guard lock(mutex_);
        ++steps_;
    }
    wake_.notify_all();
}

// Takes one request if there is one: with two waiting it leaves one and returns true, with none it
// returns false and the count stays at zero. A failed exchange reloads `steps`, so the loop tests
// the current count again. Lowering the count can end no wait, so neither the lock nor a notify is
// needed.
bool RunControl::TakeStepRequest() {
    int steps = steps_.load();
    while (steps > 0 && !steps_.compare_exchange_weak(steps, steps - 1)) {
    }
    return steps > 0;
}

void RunControl::Wake() {
    {
        std::lock_guard lock(mutex_);
        woken_ = true;
    }
    wake_.notify_all();
}

void RunControl::WaitUntil(std::chrono::steady_clock::time_point when) {
    std::unique_lock lock(mutex_);
    // An analysis request does not end this wait: it is answered by WaitWhilePaused, so it stays
    // set until the run is next paused.
    wake_.wait_until(lock, when, [this] { return paused_ || stop_ || steps_ > 0 || woken_; });
    woken_ = false;
}

// The workers call this between the end of the old thread and the start of the new one. Earlier,
// it could clear the stop request the old thread has yet to see.
void RunControl::Reset() {
    std::lock_guard lock(mutex_);
    stop_ = false;
    paused_ = false;
    analysis_ = false;
    steps_ = 0;
    woken_ = false;
}

// ---- Gas -----------------------------------------------------------------

GasWorker::~GasWorker() {
    // Stop returns while the thread may still be summing the full energy. Setting abandon_ first
    // lets that sum end early, and Join then makes sure the thread is gone before the members it
    // uses are.
    abandon_ = true;
    Stop();
    Join();
}

void GasWorker::Join() {
    if (thread_.joinable()) thread_.join();
}

void GasWorker::Start(const live::GasSettings& settings) {
    abandon_ = true;
    Stop();
    Join();
    // Cleared only after Join: the old thread may read it up to its last moment, and the new run's
    // analysis would give up at once if it stayed set.
    abandon_ = false;
    control_.Reset();
    {
        std::lock_guard lock(mutex_);
        // Without this, Publish could carry the previous run's analysis over to the new run when
        // their step counts happen to agree.
        latest_ = live::GasSnapshot();
        latest_.Phase = live::RunPhase::Preparing;
    }
    // Set before the thread exists, so that a Stop called straight after Start waits for End and
    // does not return on a stale false.
    active_ = true;
    thread_ = std::thread([this, settings] { Run(settings); });
}

// Waits for End, not for the thread itself, which may go on with its analysis. After a run that
// ended by itself the thread is still joinable but active_ is false, so the wait returns at once.
double GasWorker::Stop() {
    if (!thread_.joinable()) return 0.0;
    const Clock::time_point start = Clock::now();
    control_.RequestStop();
    std::unique_lock lock(mutex_);
    ended_.wait(lock, [this] { return !active_; });
    return SecondsSince(start);
}

live::GasSnapshot GasWorker::Latest() const {
    wanted_ = true;
    std::lock_guard lock(mutex_);
    return latest_;
}

// Builds the whole snapshot before taking mutex_, so a reader of Latest waits only for the last
// comparison and move. It runs on the worker's thread, which alone touches the run, lastStep_ and
// pressure_.
void GasWorker::Publish(const live::GasLabRun& run, live::RunPhase phase,
                        const std::optional<double>& fullEnergy) {
    const gas::GasState& state = run.State();
    live::GasSnapshot snapshot;
    snapshot.Phase = phase;
    snapshot.Message = run.Notice();
    snapshot.Steps = run.StepsDone();
    snapshot.Configurations = run.Configurations();
    snapshot.Particles = run.ParticleCount();
    snapshot.BoxLength = run.BoxLength();
    snapshot.Radius = run.PlotRadius();
    // Particles are numbered from 1 in the state's arrays; element 0 is left out, so particle 1
    // becomes element 0 of the snapshot. The arrays must therefore never be empty here.
    snapshot.X.assign(state.PosX.begin() + 1, state.PosX.end());
    snapshot.Y.assign(state.PosY.begin() + 1, state.PosY.end());
    snapshot.Trace = run.Trace();
    snapshot.CoincidentPairs = run.CoincidentPairs();
    snapshot.Rejected = run.Rejected();
    snapshot.Temperature = run.Temperature();
    snapshot.Ramping = run.Ramping();
    snapshot.RampStart = run.RampStart();
    // At full speed MakeSteps does not renew lastStep_, so the step shown can be older than
    // snapshot.Steps; StepNumber says which one it was.
    if (lastStep_) {
        snapshot.HasStep = true;
        snapshot.LastStep = lastStep_->first;
        snapshot.StepNumber = lastStep_->second;
        snapshot.LastStepChanges = run.PairChanges(lastStep_->first);
    }
    if (fullEnergy) {
        snapshot.Analysed = true;
        snapshot.FullEnergy = *fullEnergy;
        snapshot.Result = run.Finish(*fullEnergy);
        const gas::ExperimentRecord record = run.Record(*fullEnergy, snapshot.Result);
        snapshot.ResultText = record.ResultText;
        snapshot.CsvRow = gas::CsvRow(record);
        snapshot.CoincidentPairs = snapshot.Result.CoincidentPairs;
    }
    if (run.Settings().Pressure) {
        // Without a set start the average covers the later half of the steps: after 1000 steps it
        // begins at step 501.
        const std::int32_t from =
            run.Settings().AverageFrom > 0 ? run.Settings().AverageFrom : run.StepsDone() / 2 + 1;
        const std::size_t samples = run.PressureSamples();
        const Clock::time_point now = Clock::now();
        // New samples are taken in at most five times a second while it runs.
        if (from != pressure_.From ||
            (samples != pressure_.Samples &&
             (phase != live::RunPhase::Running || now - pressure_.Made >= kPressureInterval))) {
            pressure_ = {run.PressureSoFar(from), samples, from, now};
        }
        snapshot.Pressure = pressure_.Result;
        snapshot.PressureFrom = pressure_.From;
        snapshot.PressureTrace = run.PressureTrace();
    }
    std::lock_guard lock(mutex_);
    // Equal step counts mean that no step was made since the analysis. The test and the copy need
    // mutex_, as does the move below that replaces latest_.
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

// Zero, negative and NaN paces all fail the comparison and become 0, full speed. The wake makes a
// worker sleeping until its next due step look at the new pace now.
void GasWorker::SetPace(double stepsPerSecond) {
    pace_.store(stepsPerSecond > 0.0 ? stepsPerSecond : 0.0, std::memory_order_relaxed);
    control_.Wake();
}

// A temperature and a ramp exclude each other: whichever was asked for last clears the other, so
// TakeRequests finds at most one of them. The flag is raised only after the request is in place.
void GasWorker::SetTemperature(double kelvin) {
    {
        std::lock_guard lock(requestsMutex_);
        requests_.Temperature = kelvin;
        requests_.Ramp.reset();
    }
    requested_ = true;
    control_.Wake();
}

void GasWorker::StartRamp(double to, std::int32_t steps) {
    {
        std::lock_guard lock(requestsMutex_);
        requests_.Ramp = std::make_pair(to, steps);
        requests_.Temperature.reset();
    }
    requested_ = true;
    control_.Wake();
}

// The flag is cleared before the requests are taken. A request that arrives in between raises it
// again; at worst the next call finds nothing to apply, whereas clearing it afterwards could lose
// that request.
void GasWorker::TakeRequests(live::GasLabRun& run) {
    if (!requested_.exchange(false)) return;
    Requests taken;
    {
        std::lock_guard lock(requestsMutex_);
        std::swap(taken, requests_);
    }
    if (taken.Temperature) run.SetTemperature(*taken.Temperature);
    // The ramp starts from the temperature at this moment, not the one at the time of the request,
    // as steps may have been made since.
    if (taken.Ramp) run.StartRamp(run.Temperature(), taken.Ramp->first, taken.Ramp->second);
}

void GasWorker::MakeSteps(live::GasLabRun& run, std::int32_t steps, bool report) {
    if (!report) {
        run.Advance(steps);
        return;
    }
    gas::StepReport last;
    // When no step was made `last` holds nothing of use, so the previous report stays.
    if (run.Advance(steps, &last) > 0) lastStep_ = std::make_pair(last, run.StepsDone());
}

// The body of the worker's thread. Each way out calls End exactly once, since Stop waits for it,
// and first puts a closing phase into latest_, so that the state is there when Stop returns.
void GasWorker::Run(live::GasSettings settings) {
    lastStep_.reset();
    pressure_ = PressureEstimate();
    live::GasLabRun run;
    std::string message;
    const auto keepGoing = [this] { return !control_.StopRequested(); };
    if (!run.Prepare(settings, keepGoing, message)) {
        {
            std::lock_guard lock(mutex_);
            // Prepare also fails when a stop request interrupts it; the flag tells that apart from
            // settings it refused.
            latest_.Phase =
                control_.StopRequested() ? live::RunPhase::Stopped : live::RunPhase::Refused;
            latest_.Message = message;
        }
        End();
        return;
    }
    // A stretch is sized by its time, not its steps: whatever the box and the
    // build, a stop request waits for a few milliseconds at most.
    std::int32_t stretch = 1;
    const std::int32_t longest = run.StretchSteps();

    live::Pacer pacer;
    pacer.SetRate(Pace(), Clock::now());
    Publish(run, live::RunPhase::Running, std::nullopt);
    Clock::time_point lastPublish = Clock::now();
    while (!run.Finished()) {
        if (control_.StopRequested()) break;
        TakeRequests(run);
        if (control_.Paused()) {
            Publish(run, live::RunPhase::Paused, std::nullopt);
            while (control_.Paused() && !control_.StopRequested()) {
                // The answer is held until the requests and a step have been dealt with, so an
                // analysis asked for together with a step describes the run after that step.
                const bool analysis = control_.WaitWhilePaused();
                TakeRequests(run);
                // The request is taken before Finished is tested. With the order turned round, a
                // request to a finished run would stay counted and keep WaitWhilePaused from ever
                // blocking.
                if (control_.TakeStepRequest() && !run.Finished()) {
                    MakeSteps(run, 1, true);
                    Publish(run, live::RunPhase::Paused, std::nullopt);
                }
                if (analysis) {
                    const std::optional<double> full = run.FullEnergy(keepGoing);
                    if (full) Publish(run, live::RunPhase::Paused, full);
                }
            }
            // The clock ran on during the pause while no steps were asked of the pacer, so it is
            // given the present time to go on from.
            pacer.Restart(Clock::now());
            continue;
        }
        if (Pace() != pacer.Rate()) pacer.SetRate(Pace(), Clock::now());
        std::int32_t steps = stretch;
        bool eachStep = false;
        if (!pacer.FullSpeed()) {
            const std::int64_t due = pacer.Due(Clock::now());
            if (due <= 0) {
                // Sleeps until a step is due, but a stop, a pause or a new pace ends the sleep
                // early; the loop then starts over and looks at all of them.
                control_.WaitUntil(pacer.NextDue());
                continue;
            }
            eachStep = pacer.Rate() <= kFollowEachStep;
            // With 500 steps due and a stretch of 64 only 64 are made now, so catching up does not
            // delay the answer to a request.
            steps = eachStep ? 1 : static_cast<std::int32_t>(std::min<std::int64_t>(due, stretch));
        }
        const Clock::time_point stretchStart = Clock::now();
        MakeSteps(run, steps, !pacer.FullSpeed());
        pacer.Made(steps);
        const auto took = Clock::now() - stretchStart;
        if (took < kShortStretch && stretch < longest)
            stretch *= 2;
        else if (took > kLongStretch && stretch > 1)
            stretch /= 2;
        // A followed step is shown whether or not the window has read the last copy; otherwise
        // both a reader and the interval are required. On a stop request the copy is skipped, as
        // the stopped state is published right after the loop.
        if ((eachStep || wanted_) && !control_.StopRequested() &&
            (eachStep || Clock::now() - lastPublish >= kPublishInterval)) {
            // Cleared before the copy is made, so that a read during Publish still counts as a
            // wish for the next one.
            wanted_ = false;
            Publish(run, live::RunPhase::Running, std::nullopt);
            lastPublish = Clock::now();
        }
    }
    if (!run.Finished()) {
        Publish(run, live::RunPhase::Stopped, std::nullopt);
        // Set before End releases Stop, so a caller that asks Analysing right after Stop already
        // gets true. The sum below watches abandon_ because the stop flag is already set and would
        // end it at once.
        analysing_ = true;
        End();
        // What the run measured up to the stop stays: its analysis follows
        // the stopped state, so Stop itself does not wait for the full sum.
        const std::optional<double> full = run.FullEnergy([this] { return !abandon_; });
        if (full) Publish(run, live::RunPhase::Stopped, full);
        analysing_ = false;
        return;
    }
    const std::optional<double> full = run.FullEnergy(keepGoing);
    // A stop during the sum leaves `full` empty: the run then counts as stopped and has no
    // analysis, though all its steps were made.
    Publish(run, full ? live::RunPhase::Finished : live::RunPhase::Stopped, full);
    End();
}

// active_ is changed under the mutex that Stop waits with, so the notify cannot slip between its
// check and its sleep. The thread may still use the members after this, which is why Start and the
// destructor also join.
void GasWorker::End() {
    {
        std::lock_guard lock(mutex_);
        active_ = false;
    }
    ended_.notify_all();
}

// ---- Gas density sweep ---------------------------------------------------

GasSweepWorker::~GasSweepWorker() {
    Stop();
}

void GasSweepWorker::Start(const std::vector<live::GasSettings>& points) {
    Stop();
    control_.Reset();
    {
        std::lock_guard lock(mutex_);
        latest_ = live::GasSweepSnapshot();
        latest_.Phase = live::RunPhase::Running;
        latest_.Total = points.size();
    }
    active_ = true;
    // The points are copied into the thread, as the caller's vector may be gone while the sweep
    // runs. The job borrows this copy by reference.
    thread_ = std::thread([this, points] {
        const auto keepGoing = [this] { return !control_.StopRequested(); };
        // Each point leaves its outcome in latest_ under mutex_; the returned 0 is only there
        // because ParallelMap collects a value per job.
        const auto job = [&](std::size_t i) {
            live::GasLabRun run;
            std::string message;
            if (!run.Prepare(points[i], keepGoing, message)) {
                std::lock_guard lock(mutex_);
                // Only the first refusal is kept, and a Prepare cut short by a stop leaves no
                // message.
                if (!control_.StopRequested() && latest_.Message.empty()) latest_.Message = message;
                return 0;
            }
            while (!run.Finished() && keepGoing()) run.Advance(run.StretchSteps());
            if (!run.Finished()) return 0;
            const std::optional<double> full = run.FullEnergy(keepGoing);
            if (!full) return 0;
            live::GasSweepPoint point;
            point.Index = i;
            point.Record = run.Record(*full, run.Finish(*full));
            // The chart and the table need neither; copies stay small.
            point.Record.Result.Trace.clear();
            point.Record.Result.PairCorrelation = gas::PairCorrelationResult();
            std::lock_guard lock(mutex_);
            auto& done = latest_.Points;
            // Points finish in any order but are kept by index: with 0, 2 and 5 in, point 3 goes
            // before 5.
            const auto at = std::upper_bound(
                done.begin(), done.end(), i,
                [](std::size_t index, const live::GasSweepPoint& p) { return index < p.Index; });
            done.insert(at, std::move(point));
            return 0;
        };
        montecarlo::ParallelMap<int>(points.size(), job);
        std::lock_guard lock(mutex_);
        // A stop takes precedence. Otherwise a single missing point makes the sweep refused: 7 of
        // 8 points give Refused, with the 7 still in latest_.
        latest_.Phase = control_.StopRequested()                 ? live::RunPhase::Stopped
                        : latest_.Points.size() == latest_.Total ? live::RunPhase::Finished
                                                                 : live::RunPhase::Refused;
        active_ = false;
    });
}

// Unlike GasWorker::Stop this joins the thread, so it returns only when every job has seen the
// flag and ended.
double GasSweepWorker::Stop() {
    if (!thread_.joinable()) return 0.0;
    const Clock::time_point start = Clock::now();
    control_.RequestStop();
    thread_.join();
    return SecondsSince(start);
}

live::GasSweepSnapshot GasSweepWorker::Latest() const {
    std::lock_guard lock(mutex_);
    return latest_;
}

// ---- Ising ---------------------------------------------------------------

IsingWorker::~IsingWorker() {
    Stop();
}

void IsingWorker::Start(const live::IsingSettings& settings) {
    Stop();
    control_.Reset();
    {
        std::lock_guard lock(mutex_);
        latest_ = live::IsingSnapshot();
        latest_.Phase = live::RunPhase::Running;
    }
    active_ = true;
    thread_ = std::thread([this, settings] { Run(settings); });
}

// runMutex_ guards the pointer, not the run: the worker steps without holding it, so the engine's
// setter must allow a call during a step. With no run under way the value is dropped.
void IsingWorker::SetTemperature(double temperature) {
    std::lock_guard lock(runMutex_);
    if (run_) run_->SetTemperature(temperature);
}

void IsingWorker::SetField(double field) {
    std::lock_guard lock(runMutex_);
    if (run_) run_->SetField(field);
}

void IsingWorker::SetPace(double sweepsPerSecond) {
    pace_.store(sweepsPerSecond > 0.0 ? sweepsPerSecond : 0.0, std::memory_order_relaxed);
    control_.Wake();
}

// Ramp and field cycle have separate slots, so both can wait at once; a second request of the same
// kind replaces the first.
void IsingWorker::RampTemperature(double to, std::int64_t sweeps) {
    {
        std::lock_guard lock(requestsMutex_);
        requests_.TemperatureRamp = std::make_pair(to, sweeps);
    }
    requested_ = true;
    control_.Wake();
}

void IsingWorker::CycleField(double amplitude, std::int64_t sweepsPerLeg) {
    {
        std::lock_guard lock(requestsMutex_);
        requests_.FieldCycle = std::make_pair(amplitude, sweepsPerLeg);
    }
    requested_ = true;
    control_.Wake();
}

void IsingWorker::TakeRequests(ising::ExperimentRun& run) {
    if (!requested_.exchange(false)) return;
    Requests taken;
    {
        std::lock_guard lock(requestsMutex_);
        std::swap(taken, requests_);
    }
    if (taken.TemperatureRamp)
        run.RampTemperature({{run.CurrentTemperature(), taken.TemperatureRamp->first,
                              taken.TemperatureRamp->second}});
    if (taken.FieldCycle)
        run.RampField(ising::FieldCycle(run.CurrentField(), taken.FieldCycle->first,
                                        taken.FieldCycle->second));
}

// Two signals are needed: the control's flag ends the worker's loop and its waits, and the run's
// own reaches the engine in the midst of its steps. If run_ is not set yet, the first alone ends
// the loop before any step.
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

live::IsingSnapshot IsingWorker::Latest() const {
    std::lock_guard lock(mutex_);
    return latest_;
}

void IsingWorker::Publish(const ising::ExperimentRun& run, live::RunPhase phase, bool withResult) {
    live::IsingSnapshot snapshot;
    snapshot.Phase = phase;
    snapshot.Size = run.Edge();
    snapshot.Temperature = run.CurrentTemperature();
    snapshot.Sweeps = ising::WholeSweeps(run.Settings());
    snapshot.SweepsDone = static_cast<std::int64_t>(run.Trace().size());
    snapshot.Spins = run.Spins();
    snapshot.Trace = run.Trace();
    snapshot.Steps = run.StepsDone();
    snapshot.Field = run.CurrentField();
    snapshot.RampingTemperature = run.RampingTemperature();
    snapshot.RampingField = run.RampingField();
    if (withResult) {
        snapshot.HasResult = true;
        snapshot.Result = live::ResultOf(run);
    }
    std::lock_guard lock(mutex_);
    latest_ = std::move(snapshot);
}

void IsingWorker::Run(live::IsingSettings settings) {
    ising::ExperimentRun run(live::ExperimentSettingsFor(settings));
    {
        std::lock_guard lock(runMutex_);
        run_ = &run;
    }
    Publish(run, live::RunPhase::Running, false);
    Clock::time_point lastPublish = Clock::now();
    // The pace counts single-spin steps, so that a slow pace shows the flips
    // of a sweep as they come.
    const std::int64_t sites = ising::SiteCount(run.Settings());
    live::Pacer pacer;
    double pace = Pace();
    // With 100 sites, a pace of 0.5 sweeps a second becomes 50 steps a second. The unscaled pace
    // is kept beside the pacer to compare with Pace().
    pacer.SetRate(pace * static_cast<double>(sites), Clock::now());
    while (!run.Finished() && !control_.StopRequested()) {
        TakeRequests(run);
        if (control_.Paused()) {
            Publish(run, live::RunPhase::Paused, false);
            while (control_.Paused() && !control_.StopRequested()) {
                control_.WaitWhilePaused();
                TakeRequests(run);
            }
            pacer.Restart(Clock::now());
            continue;
        }
        if (Pace() != pace) {
            pace = Pace();
            pacer.SetRate(pace * static_cast<double>(sites), Clock::now());
        }
        if (pacer.FullSpeed()) {
            run.AdvanceSweeps(1);
        } else {
            const std::int64_t due = pacer.Due(Clock::now());
            if (due <= 0) {
                control_.WaitUntil(pacer.NextDue());
                continue;
            }
            // Ends a stretch with the sweep, so that the loop looks at new requests on the
            // boundary: with 100 sites and 250 steps done 50 remain, and of 80 due only those 50
            // are made.
            const std::int64_t toSweepEnd = sites - run.StepsDone() % sites;
            pacer.Made(run.Advance(std::min(due, toSweepEnd)));
        }
        if (Clock::now() - lastPublish >= kPublishInterval) {
            Publish(run, live::RunPhase::Running, false);
            lastPublish = Clock::now();
        }
    }
    {
        // `run` is local to this function, so the pointer must be withdrawn before it goes; a
        // setter holding runMutex_ at this moment finishes first.
        std::lock_guard lock(runMutex_);
        run_ = nullptr;
    }
    Publish(run, run.Finished() ? live::RunPhase::Finished : live::RunPhase::Stopped, true);
    // Cleared after the last Publish, so that whoever sees the worker inactive finds the closing
    // state in Latest.
    active_ = false;
}

// ---- Temperature sweep -----------------------------------------------------

SweepWorker::~SweepWorker() {
    Stop();
}

void SweepWorker::Start(const live::IsingSettings& settings,
                        const std::vector<double>& temperatures) {
    StartRuns(ising::SweepSettings(live::ExperimentSettingsFor(settings), temperatures, 1));
}

namespace {

// The runs of one size whose sweeps may yet give its peaks: the highest C,
// the highest chi and the nearest Tc among those in so far, chosen as
// PeaksOfSize chooses (in the runs' order, the first of equals), so that
// when all are in it chooses among these what it would among all.
struct SizeGathering {
    // Expected is counted before any run starts. Done counts every run taken in, also those since
    // dropped from Kept, so the two can be compared.
    std::size_t Expected = 0;
    std::size_t Done = 0;
    std::vector<std::pair<std::size_t, ising::ExperimentResult>> Kept;  // by index

    // A run once beaten on all three counts can never win later, so it can go at once with its
    // sweeps. Sorting by index and comparing strictly makes ties independent of arrival: if runs 2
    // and 5 have the same C, run 2 is kept even when 5 came first.
    void Take(std::size_t index, ising::ExperimentResult&& run) {
        Kept.emplace_back(index, std::move(run));
        std::sort(Kept.begin(), Kept.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        const double tc = ising::CriticalTemperature();
        const auto of = [&](std::size_t k) -> const ising::ExperimentResult& {
            return Kept[k].second;
        };
        std::size_t heat = 0, chi = 0, nearest = 0;
        for (std::size_t k = 1; k < Kept.size(); ++k) {
            const ising::Observables& a = of(k).Averages;
            if (a.HeatCapacity.Mean > of(heat).Averages.HeatCapacity.Mean) heat = k;
            if (a.Susceptibility.Mean > of(chi).Averages.Susceptibility.Mean) chi = k;
            if (std::abs(of(k).Settings.Temperature - tc) <
                std::abs(of(nearest).Settings.Temperature - tc))
                nearest = k;
        }
        decltype(Kept) chosen;
        // One run may win more than one of the three, so between one and three remain. The entries
        // are moved from here on, so `of` must not be used after this.
        for (std::size_t k = 0; k < Kept.size(); ++k)
            if (k == heat || k == chi || k == nearest) chosen.push_back(std::move(Kept[k]));
        Kept = std::move(chosen);
    }

    // The kept runs in order, for PeaksOfSize.
    std::vector<ising::ExperimentResult> Release() {
        std::vector<ising::ExperimentResult> runs;
        for (auto& kept : Kept) runs.push_back(std::move(kept.second));
        Kept.clear();
        return runs;
    }
};

}  // namespace

void SweepWorker::StartRuns(const std::vector<ising::ExperimentSettings>& runs, bool sizePeaks) {
    Stop();
    control_.Reset();
    {
        std::lock_guard lock(mutex_);
        latest_ = live::SweepSnapshot();
        latest_.Phase = live::RunPhase::Running;
        latest_.Total = runs.size();
    }
    active_ = true;
    thread_ = std::thread([this, runs, sizePeaks] {
        std::atomic<Clock::rep> lastSpins{0};
        std::map<int, SizeGathering> sizes;  // under mutex_
        // The runs of each size whose peaks are found, with their sweeps,
        // which the crossings of that size with its neighbours reweight.
        std::map<int, std::vector<ising::ExperimentResult>> traced;  // under mutex_
        if (sizePeaks)
            for (const ising::ExperimentSettings& run : runs) ++sizes[run.Edge].Expected;
        // The crossing of two neighbouring sizes, from all their runs (those
        // whose sweeps were kept with them), for whichever thread completes
        // the second of the two; called under mutex_, it copies what it needs.
        const auto crossingsDue = [&](int edge) {
            std::vector<std::pair<std::vector<ising::ExperimentResult>,
                                  std::vector<ising::ExperimentResult>>>
                due;
            // `sizes` is ordered by edge, so the neighbours are next to it in the map. With sizes
            // 8, 16 and 32, completing 16 last gives the pairs 8-16 and 16-32; completing 32 when
            // only 8 is in gives none.
            const auto at = sizes.find(edge);
            std::vector<std::pair<int, int>> pairs;
            if (at != sizes.begin()) pairs.emplace_back(std::prev(at)->first, edge);
            if (std::next(at) != sizes.end()) pairs.emplace_back(edge, std::next(at)->first);
            for (const auto& [smaller, larger] : pairs) {
                if (!traced.contains(smaller) || !traced.contains(larger)) continue;
                const auto allOf = [&](int size) {
                    std::vector<ising::ExperimentResult> all;
                    // latest_.Results holds every run of the size but without sweeps; where a kept
                    // run has the same temperature, its copy with the sweeps takes the place.
                    for (const ising::ExperimentResult& r : latest_.Results) {
                        if (r.Settings.Edge != size) continue;
                        all.push_back(r);
                        for (const ising::ExperimentResult& k : traced[size])
                            if (k.Settings.Temperature == r.Settings.Temperature) all.back() = k;
                    }
                    return all;
                };
                due.emplace_back(allOf(smaller), allOf(larger));
            }
            return due;
        };
        const auto job = [&](std::size_t i) {
            const auto watch = [&](const ising::ExperimentRun& run) {
                // One copy of some point's spins every publishing interval,
                // whichever thread gets there first.
                const auto now = Clock::now().time_since_epoch().count();
                // The exchange succeeds for one thread only; the others find the time changed and
                // go on with their runs without copying.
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
            std::optional<live::SweepPoint> point =
                live::RunSweepPoint(runs[i], control_.StopFlag(), watch, sizePeaks);
            if (!point) return 0;
            std::vector<ising::ExperimentResult> complete;  // of this size, when all are in
            {
                std::lock_guard lock(mutex_);
                if (sizePeaks) {
                    // The sweeps are moved out before the result is copied and then given to the
                    // copy, so they are never duplicated and the result that goes to the window
                    // stays small.
                    std::vector<ising::SweepRecord> trace = std::move(point->Result.Trace);
                    point->Result.Trace = {};
                    ising::ExperimentResult kept = point->Result;
                    kept.Trace = std::move(trace);
                    SizeGathering& size = sizes[runs[i].Edge];
                    size.Take(i, std::move(kept));
                    // Counting the run and adding its result below happen under one lock, so a
                    // size found complete has all its results in latest_. A run that gave no point
                    // is never counted, and its size then gets no peaks.
                    if (++size.Done == size.Expected) complete = size.Release();
                }
                auto& results = latest_.Results;
                // Ordered by size, then temperature: a run of size 16 at 2.3 goes after 16 at 2.2
                // and before 32 at 2.0.
                const auto at =
                    std::upper_bound(results.begin(), results.end(), point->Result,
                                     [](const auto& a, const auto& b) {
                                         return std::pair(a.Settings.Edge, a.Settings.Temperature) <
                                                std::pair(b.Settings.Edge, b.Settings.Temperature);
                                     });
                // Curves and Results run in parallel, so the curve goes in at the same position.
                // It must come first: inserting into `results` would invalidate `at`.
                latest_.Curves.insert(latest_.Curves.begin() + (at - results.begin()),
                                      std::move(point->Curve));
                results.insert(at, std::move(point->Result));
            }
            // Off the lock: reweighting a long run's sweeps takes a while.
            if (!complete.empty() && !control_.StopRequested()) {
                ising::Peaks peaks = ising::PeaksOfSize(complete);
                std::vector<std::pair<std::vector<ising::ExperimentResult>,
                                      std::vector<ising::ExperimentResult>>>
                    due;
                {
                    // Peaks, traced runs and the search for crossings share one lock, so of two
                    // neighbours completing at the same time the later one sees both and each
                    // crossing is made once.
                    std::lock_guard lock(mutex_);
                    latest_.SizePeaks[runs[i].Edge] = std::move(peaks);
                    traced[runs[i].Edge] = std::move(complete);
                    due = crossingsDue(runs[i].Edge);
                }
                for (const auto& [smaller, larger] : due) {
                    // Each crossing is computed off the lock and handed over by itself, so a stop
                    // between two keeps those already found.
                    if (control_.StopRequested()) break;
                    ising::ReweightedCrossing crossing =
                        ising::CrossingByReweighting(smaller, larger);
                    std::lock_guard lock(mutex_);
                    latest_.SizeCrossings[{smaller.front().Settings.Edge,
                                           larger.front().Settings.Edge}] = std::move(crossing);
                }
            }
            return 0;
        };
        montecarlo::ParallelMap<int>(runs.size(), job);
        std::lock_guard lock(mutex_);
        latest_.Phase =
            control_.StopRequested() ? live::RunPhase::Stopped : live::RunPhase::Finished;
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

live::SweepSnapshot SweepWorker::Latest() const {
    std::lock_guard lock(mutex_);
    return latest_;
}

}  // namespace lab
