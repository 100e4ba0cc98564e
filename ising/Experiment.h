// The Ising magnet as an experiment: any lattice edge, three starts, either
// generator, an external field h, a run that advances by steps or sweeps (so a
// window on a worker thread can drive it, change its temperature and field,
// ramp them, and stop it), the magnetisation and energy after every sweep, and
// block-averaged observables. With its defaults it makes exactly the moves of
// the "Simple Ising Magnet" run.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ising/ClusterUpdates.h"
#include "ising/IsingMagnet.h"
#include "ising/UniformRandom.h"
#include "montecarlo/Generator.h"
#include "montecarlo/Statistics.h"
#include "montecarlo/Xoshiro256.h"

namespace ising {

enum class StartPattern {
    Half,    // rows 1 .. L/2 up, the rest down: the window's start
    Up,      // every spin up
    Random,  // each spin up when its draw is below 0.5
};
// The engines' one generator choice (montecarlo/Generator.h): Program is the
// program's own uniform generator, as the window's run uses it.
using GeneratorKind = montecarlo::Generator;

// How a run moves its spins. Each has its sweep, the unit of a run's length,
// of its records and of tau_int:
// - Metropolis: L x L single-spin steps, one attempted flip per site on average;
// - Wolff: a fixed number of single-cluster flips that turn over about L x L
//   spins together (the number is found by a short pilot at the start and at
//   every change of temperature, and the run reports it);
// - Swendsen-Wang: one update of all clusters, every bond tried once.
// The cluster updates need the independent generator and zero field.
enum class Algorithm { Metropolis, Wolff, SwendsenWang };
// "metropolis", "wolff", "swendsen-wang": the names a command line takes.
std::string_view AlgorithmName(Algorithm algorithm);
std::optional<Algorithm> AlgorithmNamed(std::string_view name);

inline constexpr int SmallestExperimentEdge = 2;  // an edge of 1 makes a spin its own neighbour
inline constexpr int LargestExperimentEdge = 1000;
// Bounds the trace (one record per sweep) to a few hundred megabytes.
inline constexpr std::int64_t LargestSweepCount = 10'000'000;
inline constexpr double LowestTemperature = 0.1;  // the window's floor
// Far beyond any field a lesson needs: at |h| = 100 every spin follows the field.
inline constexpr double LargestField = 100.0;

// A run's length is counted in single-spin steps, as the window counts it; a
// sweep is L x L steps (one attempted flip per site on average). The default,
// 3000 steps on the 20 x 20 lattice, is seven whole sweeps and half of an eighth.
struct ExperimentSettings {
    int Edge = LatticeEdge;
    double Temperature = 1.0;
    StartPattern Start = StartPattern::Half;
    std::int64_t Steps = StepsPerRun;
    // Whole sweeps left out of the averages at the start; or, when
    // EquilibrationFromData, as many as the run's own series show to be
    // still settling (EquilibrationSweeps is then not used).
    std::int64_t EquilibrationSweeps = 0;
    bool EquilibrationFromData = false;
    GeneratorKind Generator = GeneratorKind::Program;
    std::uint64_t Seed = montecarlo::kDefaultSeed;  // independent generator only
    // Program generator only: how many draws earlier runs took from the
    // sequence a program start gives (0 for the first run after a start).
    std::uint64_t FirstDraw = 0;
    // The external field h, in units of J, favouring up spins when positive:
    // the energy is E - h M. At 0 the moves are those of the model without it.
    double Field = 0.0;
    // A cluster update counts its length in steps too, L x L a sweep, and
    // makes whole sweeps only.
    Algorithm Update = Algorithm::Metropolis;
};

// Sites of the lattice, L x L.
std::int64_t SiteCount(const ExperimentSettings& settings);
// Whole sweeps in the run.
std::int64_t WholeSweeps(const ExperimentSettings& settings);
// Draws the run takes: three per step, and one per site first for a random start.
std::uint64_t DrawsPerRun(const ExperimentSettings& settings);
// The first fifth of the whole sweeps.
std::int64_t DefaultEquilibration(const ExperimentSettings& settings);
// Empty when the settings can run; otherwise what is wrong, for the user.
std::string CheckSettings(const ExperimentSettings& settings);

std::string_view StartName(StartPattern start);
using montecarlo::GeneratorName;

// The state after a sweep (or after the last, partial one).
struct SweepRecord {
    std::int64_t Step = 0;           // steps done
    double Temperature = 0.0;        // of every step of this sweep
    std::int64_t Magnetisation = 0;  // M: the sum of the spins
    std::int64_t Energy = 0;         // E: minus the sum of s_i s_j over nearest-neighbour bonds
    bool Whole = true;               // false for a last sweep cut short by the run's length
    double Field = 0.0;              // h of every step of this sweep
    bool operator==(const SweepRecord&) const = default;
    // The energy with the field's part, E - h M.
    double TotalEnergy() const {
        return Field == 0.0
                   ? static_cast<double>(Energy)
                   : static_cast<double>(Energy) - Field * static_cast<double>(Magnetisation);
    }
};

// A linear change of the temperature or the field over whole sweeps: sweep j
// of the ramp (from 0) runs at From + (To - From) j / Sweeps, and the sweeps
// after the ramp at To.
struct Ramp {
    double From = 0.0;
    double To = 0.0;
    std::int64_t Sweeps = 1;
    double At(std::int64_t sweep) const {
        return sweep >= Sweeps ? To : From + (To - From) * static_cast<double>(sweep) / Sweeps;
    }
};

// The field cycle that draws a hysteresis loop: from `from` up to +amplitude in
// half a leg, down to -amplitude in a leg, and up to +amplitude again in a leg.
std::vector<Ramp> FieldCycle(double from, double amplitude, std::int64_t sweepsPerLeg);

// The area of the loop that the sweeps first..last (indices into the trace)
// trace in the (h, m) plane, m = M/N: |sum of (m_i + m_{i-1})/2 (h_i - h_{i-1})|.
// Near 0 when m follows h back and forth; about 4 m h_c for an open loop of
// coercive field h_c.
double LoopArea(const std::vector<SweepRecord>& trace, std::int64_t sites, std::size_t first,
                std::size_t last);

// One run. Made from settings that CheckSettings accepts. SetTemperature and
// RequestStop may be called from any thread while another advances the run;
// everything else belongs to the thread that advances it.
class ExperimentRun {
  public:
    // Throws std::invalid_argument for an edge, temperature or length that
    // cannot run (CheckSettings's message); the equilibration part is not looked at.
    explicit ExperimentRun(const ExperimentSettings& settings);

    // Takes effect at the start of the next sweep, so each sweep has one
    // temperature, and ends a temperature ramp. A temperature below 0.1 or not
    // finite changes nothing and gives false.
    bool SetTemperature(double temperature);
    // The same for the field; a field that is not finite or beyond
    // +-LargestField changes nothing and gives false.
    bool SetField(double field);
    // Ramps that start at the next sweep, each after the one before it (ramps
    // already queued for the quantity are dropped). False, and nothing
    // changed, for a value the setters refuse or a ramp of no sweeps. Called
    // by the thread that advances the run.
    bool RampTemperature(const std::vector<Ramp>& ramps);
    bool RampField(const std::vector<Ramp>& ramps);
    bool RampingTemperature() const { return !temperatureRamps_.empty(); }
    bool RampingField() const { return !fieldRamps_.empty(); }
    // Ends the run within 4096 steps of the next check.
    void RequestStop();

    // Runs up to `steps` more steps; the run's end or a stop come first.
    // Returns the steps made. A cluster update moves by whole sweeps: it
    // makes as many as reach `steps`, the last one possibly past it.
    std::int64_t Advance(std::int64_t steps);
    // Runs to the end of the sweep `sweeps` from now (or the run's end).
    std::int64_t AdvanceSweeps(std::int64_t sweeps);
    void RunToEnd();

    bool Finished() const { return stepsDone_ >= settings_.Steps; }
    bool Stopped() const { return stop_.load(std::memory_order_relaxed); }
    std::int64_t StepsDone() const { return stepsDone_; }
    // Spins turned over: accepted flips, or the cluster updates' turned spins.
    std::int64_t Accepted() const { return accepted_; }
    // Clusters built by a cluster update (Wolff: its flips); 0 for Metropolis.
    std::int64_t Clusters() const { return clusters_; }
    // Wolff's flips per sweep at the present temperature, on average over
    // the sweeps (a fraction); 0 for the others.
    double FlipsPerSweep() const { return flipsPerSweep_; }
    std::int64_t UpCount() const { return upCount_; }
    std::int64_t Magnetisation() const { return 2 * upCount_ - sites_; }
    std::int64_t Energy() const { return energy_; }
    double CurrentTemperature() const { return temperature_; }
    double CurrentField() const { return field_; }
    const ExperimentSettings& Settings() const { return settings_; }
    const std::vector<SweepRecord>& Trace() const { return trace_; }
    // Room for the whole run's trace at once, for a run made to its end in
    // one go: grown record by record, a long trace holds up to twice its size.
    void ReserveTrace();
    // Hands the trace over; the run keeps none.
    std::vector<SweepRecord> ReleaseTrace() { return std::move(trace_); }

    int Edge() const { return edge_; }
    // Spin at site (x, y), both in 1..L: +1 or -1.
    int Spin(int x, int y) const { return spins_[Index(x, y)]; }
    // The spins row by row (y = 1..L, x = 1..L within a row), for a picture.
    std::vector<std::int8_t> Spins() const;

  private:
    std::size_t Index(int x, int y) const {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(edge_ + 2) +
               static_cast<std::size_t>(x);
    }
    // The ramps' values for the sweep that starts now.
    struct RampQueue {
        std::vector<Ramp> Ramps;
        std::size_t Current = 0;
        std::int64_t SweepInRamp = 0;
        bool empty() const { return Current >= Ramps.size(); }
    };
    void StartSweep();
    static bool NextRampValue(RampQueue& queue, double& value);
    void SetWeights(double temperature, double field);
    std::int64_t AdvanceClusters(std::int64_t steps);
    void ClusterSweep();
    void Flip(int x, int y);
    template <typename Source>
    void Steps(Source& source, std::int64_t count);
    void Record(bool whole);

    ExperimentSettings settings_;
    int edge_;
    std::int64_t sites_;
    std::vector<std::int8_t> spins_;  // (L + 2)^2 with a ghost border, like the window's lattice
    std::int64_t upCount_ = 0;
    std::int64_t energy_ = 0;
    std::int64_t stepsDone_ = 0;
    std::int64_t accepted_ = 0;
    std::int64_t clusters_ = 0;
    double flipsPerSweep_ = 0.0;
    std::int64_t sweepsAtTemperature_ = 0;
    std::unique_ptr<ClusterMoves> clusterMoves_;  // cluster updates only
    double clusterTemperature_ = 0.0;             // the moves' temperature
    double temperature_;
    double field_;
    // Acceptance weight for the proposed spin (index 0: -1, 1: +1) and the
    // neighbour sum + 4, each the single-precision value the window's step computes.
    float weights_[2][9] = {};
    // A request from another thread is a value and a count of requests, so
    // that a request is taken once even when its value is the present one.
    std::atomic<double> pendingTemperature_;
    std::atomic<std::uint64_t> temperatureRequests_{0};
    std::uint64_t temperatureRequestsSeen_ = 0;
    std::atomic<double> pendingField_;
    std::atomic<std::uint64_t> fieldRequests_{0};
    std::uint64_t fieldRequestsSeen_ = 0;
    RampQueue temperatureRamps_;
    RampQueue fieldRamps_;
    std::atomic<bool> stop_{false};
    UniformGenerator program_;
    montecarlo::Xoshiro256StarStar independent_;
    montecarlo::SplitMix64 pilotSeeds_;
    std::vector<SweepRecord> trace_;
};

// Averages over the whole sweeps after the equilibration part, per spin:
// <|m|>, <m>, <E>/N, C = N (<e^2> - <e>^2) / T^2 and chi = N (<m^2> - <|m|>^2) / T
// with m = M/N and e = (E - h M)/N of each sweep. chi is the finite-lattice
// susceptibility of |m|, which stays finite below Tc where the sign of m
// wanders. Errors, tau_int (in sweeps) and the verdict "too short" come from
// montecarlo/Statistics.h; C and chi are jackknifed, free of the short-run bias.
struct Observables {
    std::size_t Samples = 0;
    // Whole sweeps left out at the start: as asked, or as the series chose.
    std::int64_t EquilibrationSweeps = 0;
    bool EquilibrationFromData = false;
    // The first and second halves of the part averaged still differ by more
    // than three standard errors in |m| or E: the run has not settled.
    bool Drifts = false;
    double Temperature = 0.0;    // of the last sweep averaged
    bool OneTemperature = true;  // false when the sweeps averaged ran at different temperatures
    double Field = 0.0;          // of the last sweep averaged
    bool OneField = true;        // false when the sweeps averaged ran in different fields
    montecarlo::MeanAndError Magnetisation;  // signed: the field's response
    montecarlo::MeanAndError AbsMagnetisation;
    montecarlo::MeanAndError EnergyPerSpin;
    montecarlo::MeanAndError HeatCapacity;
    montecarlo::MeanAndError Susceptibility;
    // The moments <m^2> and <m^4> of m = M/N, the Binder cumulant
    // U4 = 1 - <m^4> / (3 <m^2>^2) (2/3 deep in the ordered phase, 0 far
    // above Tc; its curves for several L cross near Tc), jackknifed as C is,
    // and the susceptibility of m itself: N <m^2> / T without a field, which
    // above Tc is the zero-field susceptibility of the infinite lattice's
    // limit, and N (<m^2> - <m>^2) / T in a field.
    montecarlo::MeanAndError MSquared;
    montecarlo::MeanAndError MFourth;
    montecarlo::MeanAndError BinderCumulant;
    montecarlo::MeanAndError SusceptibilityOfM;
    // Without a field: how often the sign of m changed over the part averaged.
    std::int64_t Turns = 0;
    // In a field: when m turned over fewer than kFewestTurnsInField times in the
    // part averaged, the share of the equilibrium weight that the ordered
    // state of the side it spent less time on holds, where it matters (each
    // average then has no error bar); 0 otherwise.
    double UnvisitedWeight = 0.0;
    // Sweeps of |m| worth one independent sample, 2 tau_int (montecarlo's
    // MeanWithError): about 1 far from Tc, many near it; a lower bound when
    // the run is too short to know tau_int.
    double SweepsPerIndependentSample = 0.0;
};
// Without a field a bar needs at least kFewestTurns sign changes of m where
// <|m|> lies within kTurnsReachForMeans of its standard deviations of zero
// (chi: within kTurnsReachForSusceptibility).
inline constexpr std::int64_t kFewestTurns = 4;
// In a field the other side is visited for its weight, which its visits
// measure: one in a few turns would be an error bar of one visit.
inline constexpr std::int64_t kFewestTurnsInField = 20;
inline constexpr double kTurnsReachForMeans = 12.0;
inline constexpr double kTurnsReachForSusceptibility = 40.0;
// In a field, the shift of <m> that an unvisited state against the field may
// leave out before the averages lose their error bars.
inline constexpr double kUnvisitedShift = 1e-3;
// fromData: choose the equilibration from the series instead (equilibrationSweeps unused).
Observables Summarize(const std::vector<SweepRecord>& trace, std::int64_t sites,
                      std::int64_t equilibrationSweeps, bool fromData = false);
// The words every face shows when a run in a field left out the other side
// (Observables::UnvisitedWeight): empty when it did not.
std::string UnvisitedWarning(const Observables& averages);
// How an Ising average's samples sit in its run, for montecarlo::ValueWithError.
montecarlo::SampleSpacing SweepSpacing(const Observables& averages);

struct ExperimentResult {
    ExperimentSettings Settings;
    std::int64_t Accepted = 0;  // spins turned
    std::int64_t Clusters = 0;
    double FlipsPerSweep = 0.0;
    std::int64_t FinalUpCount = 0;
    std::int64_t FinalMagnetisation = 0;
    std::int64_t FinalEnergy = 0;
    Observables Averages;
    std::vector<SweepRecord> Trace;  // empty unless asked for
};
ExperimentResult RunExperiment(const ExperimentSettings& settings, bool keepTrace);

// The runs of a sweep over temperatures with `repeats` runs at each, in this
// order: temperature by temperature, repeat by repeat. Run k (from 0) of the
// independent generator takes seed base.Seed + k; runs of the program
// generator follow one another in its sequence, as successive clicks do.
std::vector<ExperimentSettings> SweepSettings(const ExperimentSettings& base,
                                              const std::vector<double>& temperatures, int repeats);
// The same over several lattice edges, each run `sweeps` sweeps long: edge
// by edge, then as above. Run k of the whole list takes seed base.Seed + k
// (the program generator's runs follow one another in its sequence), so the
// sizes' runs are independent of each other.
std::vector<ExperimentSettings> SizeSweepSettings(const ExperimentSettings& base,
                                                  const std::vector<int>& edges,
                                                  std::int64_t sweeps,
                                                  const std::vector<double>& temperatures,
                                                  int repeats);
// Runs them on up to `threads` threads (0: every core); results in the order given.
std::vector<ExperimentResult> RunExperiments(const std::vector<ExperimentSettings>& runs,
                                             bool keepTrace, unsigned threads = 0);
// The same, each result handed to take(index, result) in the order given as
// soon as it and every earlier one are done, with only a few held at once;
// take returning false ends the sweep, and then this returns false.
bool RunExperiments(const std::vector<ExperimentSettings>& runs, bool keepTrace, unsigned threads,
                    const std::function<bool(std::size_t, ExperimentResult&&)>& take);

// The most memory one run holds while it runs (the lattice, the trace, the
// series its averages are taken from), and what its result keeps once it is
// over (the trace, when kept): the figures a sweep's runs at once are planned
// with.
std::int64_t RunMemoryBytes(const ExperimentSettings& settings);
std::int64_t ResultMemoryBytes(const ExperimentSettings& settings, bool keepTrace);

}  // namespace ising
