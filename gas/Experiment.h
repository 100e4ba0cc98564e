// A gas run as an experiment: the generator chosen per run, the teaching
// switches, and the observables measured alongside the steps (energy trace,
// acceptance per block, the mean energy with its error and tau_int, coincident
// pairs, g(r)), over a part of the run given or chosen from the energy series.
// The runner, the window and a window on a worker thread all drive the same
// GasExperiment, so their numbers agree digit for digit.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "gas/GasState.h"
#include "gas/Pressure.h"
#include "gas/RunParameters.h"
#include "gas/Simulation.h"
#include "montecarlo/Generator.h"
#include "montecarlo/Statistics.h"
#include "montecarlo/Xoshiro256.h"

namespace gas {

// The generator choice, its names and the seed reader are the engines'
// shared ones (montecarlo/Generator.h).
using montecarlo::Generator;
using montecarlo::GeneratorName;
using montecarlo::GeneratorNamed;
using montecarlo::ParseSeed;

struct SampledObservable;  // gas/Observables.h

// The largest relative difference between the running energy and the whole
// pair sum that a run's energies may show and still be averaged.
inline constexpr double kTraceTolerance = 1e-9;

// Sweeps between the pressure's samples unless a run asks otherwise. A sample
// costs four to six sweeps (bench/experiment_bench, PressureRun), so this keeps
// the pressure near a tenth of the run; its samples are then independent.
inline constexpr std::int32_t kDefaultPressureSweeps = 40;

struct ExperimentOptions {
    Generator Kind = Generator::Program;
    // The independent generator's seed for this run.
    std::uint64_t Seed = montecarlo::kDefaultSeed;
    ModelSwitches Model;
    // Measure the observables below; off, a run is the plain loop.
    bool Observe = false;
    std::int32_t TraceInterval = 0;  // a trace point every this many steps; 0: none
    // First step of the part of the run that the mean and g(r) are taken over
    // (1-based); 0 means the second half, step ConfigCount / 2 + 1.
    std::int32_t AverageFrom = 0;
    // Choose that step from the run's own energy series instead (AverageFrom
    // is then not used): see montecarlo::ChooseEquilibration.
    bool AverageFromData = false;
    bool PairCorrelation = false;
    std::int32_t PairCorrelationBin = 5;  // bin width in grid units
    // Particles on the first sites of the start lattice; 0: on all of them.
    std::int32_t Particles = 0;
    // Measure the pressure over the averaged part, a sample every
    // PressureSweeps sweeps (a sample costs a few sweeps' worth of pair
    // energies). It is defined with the minimum image only.
    bool Pressure = false;
    std::int32_t PressureSweeps = kDefaultPressureSweeps;
    // Observables sampled once a sweep over the part averaged, by their names
    // in gas/Observables.h; a name not there is not sampled.
    std::vector<std::string> Sampled;
};

// True when the run measures the pressure: asked for as such, or through one
// of its rows in gas/Observables.h.
bool WantsPressure(const ExperimentOptions& options);

// True when nothing but the program's own run is asked for.
bool IsPlainRun(const ExperimentOptions& options);

// The energy after `Step` steps (the starting energy plus the accepted changes),
// the fraction of moves accepted in the block of steps ending there, and the
// temperature of the block's last step (kelvin; a run may be heated or cooled).
struct TracePoint {
    std::int32_t Step = 0;
    double Energy = 0.0;
    double Acceptance = 0.0;
    double Temperature = 0.0;
};

// g(r) in bins of the rounded pair distance, normalised by the exact
// distribution of the distance between two points placed independently and
// uniformly on the box's grid points 1..L (with the same distance rule, plain or
// minimum image): an ideal gas gives 1 in every bin. Each bin's error comes from
// the series of its counts, sample by sample (montecarlo::MeanWithError); it is
// 0 and ErrorKnown false where that series is too short to know it.
struct PairCorrelationResult {
    double BinWidthAngstrom = 0.0;
    std::vector<double> RadiusAngstrom;  // the middle of each bin
    std::vector<double> G;
    std::vector<double> Error;
    std::vector<bool> ErrorKnown;
    std::int64_t Samples = 0;         // configurations sampled
    std::int32_t SampleInterval = 0;  // steps between samples (N, one sweep)
};

// The mean of an observable sampled once a sweep (gas/Observables.h), its
// TauInt in samples.
struct SampledValue {
    std::string Name;
    montecarlo::MeanAndError Value;
    // Steps between its samples; 0 for one sample a sweep (N steps).
    std::int32_t StepsPerSample = 0;
};

struct ExperimentResult {
    Generator Kind = Generator::Program;
    std::uint64_t Seed = 0;  // independent: the seed; program: the state before the run
    ModelSwitches Model;
    std::int32_t Particles = 0;
    std::int32_t Steps = 0;
    std::int32_t Rejected = 0;
    double FractionRejected = 0.0;
    double Epsilon = 0.0;
    double TotalEnergy = 0.0;   // the full pair sum at the end
    double TracedEnergy = 0.0;  // the start plus the accepted changes
    double TraceRelativeDifference = 0.0;
    // The running energy and the whole sum at the end differ by more than
    // kTraceTolerance: the energies recorded are not to be trusted, and the
    // mean has no error bar.
    bool TraceCheckFailed = false;
    // Times the running energy was summed whole again after losing precision.
    std::int32_t Resums = 0;
    double EnergyPerParticle = 0.0;
    double EnergyPerParticleEpsilon = 0.0;
    std::int32_t AverageFrom = 0;  // the first step averaged, given or chosen
    bool AverageFromData = false;  // chosen from the energy series
    // The first and second halves of the part averaged differ by more than
    // three standard errors: the energy still drifts.
    bool Drifts = false;
    montecarlo::MeanAndError MeanEnergy;  // the total energy in K; TauInt in steps
    // False when the temperature changed during the averaged part: the mean
    // then mixes temperatures, and its error means nothing.
    bool OneTemperature = true;
    double FinalTemperature = 0.0;
    std::int32_t CoincidentPairs = 0;
    // Particles per tenth of the box across x (vertical strips), summed over
    // the samples of the averaged part: the densest strip's count over the
    // emptiest's (infinity when a strip stayed empty). About 1 for a uniform
    // fluid; large when the gas gathers into a vertical band.
    double StripContrast = 0.0;
    // The sampled observables asked for, in the order asked.
    std::vector<SampledValue> Sampled;
    std::vector<TracePoint> Trace;
    PairCorrelationResult PairCorrelation;
    // Asked for with ExperimentOptions::Pressure.
    bool PressureAsked = false;
    PressureResult Pressure;
};

// Receives trace points as they are made (a window draws them).
class ExperimentObserver {
  public:
    virtual ~ExperimentObserver() = default;
    virtual void TracePointMade(const TracePoint& point) = 0;
};

// Particle positions at one moment, copied out for drawing on another thread.
struct Snapshot {
    std::int32_t Step = 0;
    std::int32_t BoxLength = 0;
    std::vector<std::int32_t> X;  // particles 1..N at indices 0..N-1
    std::vector<std::int32_t> Y;
};

// Drives a run whose tables and lattice are built: Advance by stretches (a
// caller may stop between any two), look at snapshots, and Finish after the
// last step. Everything it touches is its own or the given state's, so runs on
// different states can go on different threads.
class GasExperiment {
  public:
    GasExperiment(GasState& state, const RunParameters& parameters,
                  const ExperimentOptions& options, ExperimentObserver* observer = nullptr);

    // Up to `steps` more steps, never past ConfigCount; returns the moves
    // rejected among them. lastStep, when given, receives the numbers of the
    // last step made (Advance(1, &report) makes and shows exactly one step).
    std::int32_t Advance(std::int32_t steps, StepReport* lastStep = nullptr);
    std::int32_t StepsDone() const { return done_; }

    // The temperature from the next step on, in kelvin; ends a ramp. False,
    // and nothing changed, for a temperature below 0.1 K or not finite.
    bool SetTemperature(double kelvin);
    double Temperature() const { return state_.Temperature; }
    // A linear ramp from `from` to `to` kelvin over the next `steps` steps: the
    // temperature is set at the run's current step and then at every
    // RampStride(steps) steps, reaching `to` at the ramp's end. False, and
    // nothing changed, for a temperature SetTemperature refuses or steps < 1.
    bool StartRamp(double from, double to, std::int32_t steps);
    bool Ramping() const { return rampSteps_ > 0; }
    // Steps between the temperatures of a ramp: at most 1000 levels a ramp.
    static std::int32_t RampStride(std::int32_t steps);
    bool Done() const { return done_ >= state_.ConfigCount; }
    std::int32_t Rejected() const { return rejected_; }
    // The starting energy plus the accepted changes (0 when not observing).
    double RunningEnergy() const { return tally_.Energy(); }
    Snapshot TakeSnapshot() const;

    // The full pair sum of the run's model; completed false if yield stopped it.
    double FullEnergy(const PhaseYield& yield, bool& completed) const;
    // The observables, given the full sum at the end.
    ExperimentResult Finish(double totalEnergy) const;

    // The pressure's samples so far, in step order (none when the run does
    // not measure it): what a live face estimates the pressure from before
    // the run ends.
    std::span<const std::int32_t> PressureSteps() const { return pressureSteps_; }
    std::span<const double> PressureLineSums() const { return lineSums_; }
    std::span<const double> PressureVirials() const { return virials_; }

  private:
    std::int32_t NextStop() const;
    void SampleDistances();
    void SampleStrips();
    void ApplyTemperature(double kelvin);
    void FollowRamp();

    GasState& state_;
    RunParameters parameters_;
    ExperimentOptions options_;
    ExperimentObserver* observer_;
    std::optional<montecarlo::Xoshiro256StarStar> independent_;
    std::uint64_t programStart_ = 0;
    std::int32_t done_ = 0;
    std::int32_t rejected_ = 0;
    std::int32_t averageFrom_ = 1;
    StepTally tally_;
    std::int32_t blockAccepted_ = 0;
    std::vector<double> energies_;  // after each step of the averaged part
    std::vector<TracePoint> trace_;
    // Configurations are sampled once a sweep from averageFrom_ on (from the
    // first step when the part averaged is chosen at the end): for each
    // sample its step, its particles per strip, and with g(r) its pair counts
    // per bin; the exact ideal share of each bin.
    std::int32_t sampleInterval_ = 1;
    std::vector<std::int32_t> sampleSteps_;
    std::vector<float> stripCounts_;  // kStrips per sample
    std::vector<float> pairCounts_;   // idealShare_.size() per sample
    std::vector<const SampledObservable*> sampled_;
    std::vector<double> sampledValues_;  // sampled_.size() per sample
    std::vector<double> idealShare_;
    // The pressure's samples: their steps, line sums and virials.
    std::optional<PressureSampler> pressureSampler_;
    std::vector<std::int32_t> pressureSteps_;
    std::vector<double> lineSums_;
    std::vector<double> virials_;
    bool temperatureChangedInAverage_ = false;
    std::int32_t lastTemperatureChange_ = 0;  // steps done when it was last changed
    // The ramp: its start step, length, stride and end temperatures.
    std::int32_t rampStart_ = 0;
    std::int32_t rampSteps_ = 0;
    std::int32_t rampStride_ = 1;
    double rampFrom_ = 0.0;
    double rampTo_ = 0.0;
};

// The exact probability of each rounded distance bin for two points placed
// independently and uniformly on the grid points 1..L of each axis, distances
// plain or minimum image: g(r)'s ideal-gas reference. Bins of `bin` grid units
// up to L/2.
std::vector<double> IdealPairDistanceShares(const GasState& state, std::int32_t bin,
                                            bool minimumImage);

// How the mean energy's samples (one a step) sit in the run, for
// montecarlo::ValueWithError.
montecarlo::SampleSpacing StepSpacing(const ExperimentResult& result);

// The words every face shows under a mean whose trace check failed.
std::string TraceCheckWarning(const ExperimentResult& result);

// The window's status line after a run with these options: today's line, and
// with the independent generator its name and seed behind it.
std::string ExperimentResultText(const std::string& resultText, const ExperimentOptions& options);

// One run of a table of results: the inputs and the observables.
struct ExperimentRecord {
    std::string Species;
    double Temperature = 0.0;  // as the run used it, kelvin
    std::int32_t BoxAngstroms = 0;
    std::int32_t Configurations = 0;
    std::int32_t Run = 1;  // 1-based repeat of the setting
    std::string ResultText;
    ExperimentResult Result;
};

// One complete run as RunGas, with the experiment's generator, switches and
// observables; observed (when given) receives the observables of a finished
// run. Plain options give RunGas's run exactly.
RunResult RunGas(GasState& state, const RunInputs& inputs, RunView& view,
                 const ExperimentOptions& options, ExperimentResult* observed,
                 ExperimentObserver* observer = nullptr);

// Empty when `particles` can be placed on the start lattice of `sites` sites
// (a count of 0 means all of them); otherwise the words of the refusal.
std::string ParticleCountRefusal(std::int32_t particles, std::int32_t sites);

// The most memory a run with these options holds for its observables besides
// the state's tables and positions (the energies recorded and what taking
// their error holds, the trace, each sampled configuration's counts), and
// what its result keeps of them once the run is over (the trace and g(r)).
// Planning figures: a sweep checks them against the memory free before it starts.
std::int64_t ObservationBytes(std::int32_t steps, std::int32_t boxLength, std::int32_t particles,
                              const ExperimentOptions& options);
std::int64_t ResultBytes(std::int32_t steps, std::int32_t boxLength,
                         const ExperimentOptions& options);

// A run of the program's generator draws exactly four numbers a step: the state
// it leaves after `draws` more draws, without drawing them.
std::int32_t ProgramStateAfter(std::int32_t state, std::uint64_t draws);

}  // namespace gas
