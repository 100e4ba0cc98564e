// The Metropolis run of the two-dimensional Lennard-Jones gas: generator,
// lookup tables, lattice start, Monte Carlo steps and the final energy. Plain
// C++; a run reports to its caller only through a RunView, so the window, the
// tests, the benchmark and the tamrix-gas runner all run this same code.
#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "gas/GasState.h"
#include "gas/RunParameters.h"
#include "montecarlo/Xoshiro256.h"

namespace gas {

// One draw of the congruential generator: a single-precision value in [0, 1).
inline float NextUniform(GasState& state) {
    // The product stays below 2^29 for every state the generator can reach;
    // 64 bits keep it exact for any state a caller may set.
    state.RandLast = static_cast<std::int32_t>(
        (static_cast<std::int64_t>(state.RandState) * state.RandMultiplier) % state.RandModulus);
    const float u = state.RandScale * static_cast<float>(state.RandLast);
    state.RandState = state.RandLast;
    return u;
}

// A trial coordinate outside 1..L comes back in from the other side, once.
inline std::int32_t WrapCoordinate(std::int32_t coordinate, std::int32_t boxLength) {
    if (coordinate > boxLength) return coordinate - boxLength;
    if (coordinate < 1) return coordinate + boxLength;
    return coordinate;
}

// Called now and then during a long phase; returns false when the run must stop
// at once (the program is ending).
using PhaseYield = std::function<bool()>;

// How long a long phase (building the tables, a large box's stretch of steps,
// the final sum) runs before it hands the window a turn; 100 ms unless
// changed. Tests that count the turns a run takes at its fixed points raise
// it, so that a slow or busy machine adds none of its own.
void SetLongPhaseYieldInterval(std::chrono::milliseconds interval);
std::chrono::milliseconds LongPhaseYieldInterval();

// What BuildTables allocates for the run's two tables, in bytes.
std::int64_t TableBytes(const RunParameters& parameters);

// Builds EnergyTable and DistanceTable for the run. Throws std::bad_alloc when
// the tables cannot be allocated (the previous tables are released first).
// Returns false when yield said to stop; the tables are then incomplete.
bool BuildTables(GasState& state, const RunParameters& parameters, const PhaseYield& yield);

// The particles on their square lattice from the bottom-left corner.
void PlaceLattice(GasState& state, const RunParameters& parameters);

// count Monte Carlo steps, continuing the generator; returns the rejected moves.
// No allocation and no call out: this is the loop the benchmark measures.
std::int32_t RunSteps(GasState& state, const RunParameters& parameters, std::int32_t count);

// The model switches for teaching. Off, a run is the program's own model; each
// combination is its own instantiation of the loop, so the program's model pays
// nothing for their existence.
struct ModelSwitches {
    // A move onto a grid point that another particle occupies is rejected.
    bool HardCore = false;
    // Each pair interacts at its shortest periodic distance.
    bool MinimumImage = false;
};

// The energy of a run kept alongside its steps: the starting energy plus every
// accepted change, summed with Neumaier's compensation so that half a million
// additions stay within rounding of the full pair sum. A change is only as
// exact as the sums it came from: a start with two particles a few tenths of
// an angstrom apart holds a pair energy of 10^17 K and more, whose rounding
// (tens of kelvin) stays in the running value once that pair has moved apart.
// So the tally remembers the largest magnitude that went into it since it was
// last summed whole, and the loop sums it whole again once the running value
// has fallen far below that.
struct StepTally {
    double Sum = 0.0;
    double Compensation = 0.0;
    std::int32_t Accepted = 0;
    // When set, the energy after each step is written here, one double a step.
    double* EnergyAfterStep = nullptr;
    // The magnitude a running value is judged against when it is smaller
    // (the run's own scale, N epsilon), so that an energy passing near zero
    // is not taken for one that lost its digits.
    double Floor = 0.0;
    // The largest |Sum|, |Eo| and |En| since the last whole sum: the running
    // value is within a few of its rounding units.
    double Largest = 0.0;
    // Whole sums made because the running value had lost precision.
    std::int32_t Resums = 0;

    // A running value may lose this factor of its magnitude (4 of its 16
    // digits) to the rounding of larger ones before it is summed whole again.
    static constexpr double kMostLoss = 1e4;

    void Start(double wholeSum) {
        Sum = wholeSum;
        Compensation = 0.0;
        Largest = std::abs(wholeSum);
    }
    void Add(double change) {
        const double t = Sum + change;
        if (std::abs(Sum) >= std::abs(change))
            Compensation += (Sum - t) + change;
        else
            Compensation += (change - t) + Sum;
        Sum = t;
    }
    // An accepted step's sums: eo and en, and the running value before it.
    void Accept(double eo, double en) {
        Largest = std::max({Largest, std::abs(Sum), std::abs(eo), std::abs(en)});
        Add(en - eo);
        ++Accepted;
    }
    bool LostPrecision() const { return Largest > kMostLoss * std::max(std::abs(Energy()), Floor); }
    double Energy() const { return Sum + Compensation; }
};

// What one Monte Carlo step drew, computed and decided: the numbers the loop
// itself used, so that a picture of the step shows the step that was made.
struct StepReport {
    std::int32_t Particle = 0;  // m, 1..N
    // The four draws: u1 chose the particle, u2 and u3 the trial displacement,
    // u4 was compared with the acceptance probability.
    float U1 = 0.0f;
    float U2 = 0.0f;
    float U3 = 0.0f;
    float U4 = 0.0f;
    std::int32_t OldX = 0;
    std::int32_t OldY = 0;
    // The trial point before and after it was wrapped back into the box.
    std::int32_t DisplacedX = 0;
    std::int32_t DisplacedY = 0;
    std::int32_t TrialX = 0;
    std::int32_t TrialY = 0;
    double OldEnergy = 0.0;  // Eo: the particle with all the others at the old point
    double NewEnergy = 0.0;  // En: at the trial point
    double EnergyChange = 0.0;
    double InverseTemperature = 0.0;
    // e^(-dE/T) when dE > 0, else 2: the loop's p, and p in single precision,
    // which u4 is compared with.
    double Probability = 0.0;
    float RoundedProbability = 0.0f;
    bool Blocked = false;  // hard core: another particle sits on the trial point
    bool Accepted = false;

    // min(1, p) as the acceptance rule states it.
    double AcceptanceProbability() const {
        return RoundedProbability < 1.0f ? static_cast<double>(RoundedProbability) : 1.0;
    }
};

// count Monte Carlo steps of the chosen model. independent == nullptr draws
// from the program's generator in the state (then, with no switches and no
// tally, this is RunSteps exactly); otherwise from the given xoshiro256**,
// the same four draws a step in the same order. tally, when given, follows the
// energy; report, when given, receives the last step's numbers (a loop of its
// own, the same code with the report kept). Returns the rejected moves.
std::int32_t RunStepsWith(GasState& state, const RunParameters& parameters, std::int32_t count,
                          const ModelSwitches& model, montecarlo::Xoshiro256StarStar* independent,
                          StepTally* tally, StepReport* report = nullptr);

// One other particle's share of a step's energies: its pair energy with the
// moving particle at the old point and at the trial point.
struct PairChange {
    std::int32_t Particle = 0;
    double Before = 0.0;
    double After = 0.0;
};

// The shares of every particle but m, in particle order; added in that order
// from 0 they give the step's Eo and En exactly.
std::vector<PairChange> StepPairChanges(const GasState& state, bool minimumImage, std::int32_t m,
                                        std::int32_t ox, std::int32_t oy, std::int32_t nx,
                                        std::int32_t ny);

// True when the distance table reaches every minimum-image difference of the
// box (0..L/2 in each direction).
bool TableCoversMinimumImage(const GasState& state);

// One step's energies of particle m with all the others, at its old position
// (ox, oy) and at the trial position (nx, ny): the sums RunSteps compares.
void StepEnergies(const GasState& state, std::int32_t m, std::int32_t ox, std::int32_t oy,
                  std::int32_t nx, std::int32_t ny, double& eo, double& en);

// The same sums with each pair at its shortest periodic distance.
void StepEnergiesMinimumImage(const GasState& state, std::int32_t m, std::int32_t ox,
                              std::int32_t oy, std::int32_t nx, std::int32_t ny, double& eo,
                              double& en);

// The sum of all pair energies, pairs (k, l) with k < l in order. Sets
// completed to false (and returns what was summed) when yield said to stop.
double TotalPairEnergy(const GasState& state, const PhaseYield& yield, bool& completed);
// The same over shortest periodic distances.
double TotalPairEnergyMinimumImage(const GasState& state, const PhaseYield& yield, bool& completed);

// Pairs of particles on the same grid point (the same point of the periodic
// box when minimumImage is set).
std::int32_t CoincidentPairs(const GasState& state, bool minimumImage);

// What a run shows and asks; the window puts it on the screen, the runner and
// the tests record or ignore it.
class RunView {
  public:
    virtual ~RunView() = default;
    virtual void SetStatus(const std::string& text) = 0;  // the status label
    // Handles pending window events; false when the program is ending.
    virtual bool Yield() = 0;
    virtual void SizePlot() = 0;  // plot window 5000 x 5000 twips
    // Scale top L, scale height -L, scale width L.
    virtual void SetPlotScale(std::int32_t boxLength) = 0;
    virtual void ShowPlot() = 0;
    // Clears the plot and draws particles 1..ParticleCount as circles.
    virtual void DrawParticles(const GasState& state, float radius) = 0;
    // The "Enter or OK to Begin" box; false when the program is ending.
    virtual bool AskToBegin() = 0;
    virtual void SetBusyPointer(bool busy) = 0;  // hourglass or arrow
    virtual void Beep() = 0;
    virtual void ShowConfigLimit(const std::string& prompt, const std::string& title) = 0;
    // An input the run cannot take, or tables that could not be allocated.
    virtual void ShowRefusal(const std::string& message) = 0;
};

// A view with nothing to show and nobody to ask: the run goes straight through.
// The command-line runner and the tests build on it.
class SilentRunView : public RunView {
  public:
    void SetStatus(const std::string&) override {}
    bool Yield() override { return true; }
    void SizePlot() override {}
    void SetPlotScale(std::int32_t) override {}
    void ShowPlot() override {}
    void DrawParticles(const GasState&, float) override {}
    bool AskToBegin() override { return true; }
    void SetBusyPointer(bool) override {}
    void Beep() override {}
    void ShowConfigLimit(const std::string&, const std::string&) override {}
    void ShowRefusal(const std::string&) override {}
};

struct RunInputs {
    std::string ConfigurationsText;  // Text4
    std::string BoxText;             // Text2
    std::string TemperatureText;     // Text1
    int SpeciesIndex = 0;            // Combo1's selection
};

enum class RunEnd { Finished, Refused, ProgramEnding };

struct RunResult {
    RunEnd End = RunEnd::Refused;
    std::string Refusal;
    double TotalEnergy = 0.0;
    std::int32_t RejectedCount = 0;
    std::string ResultText;  // what the status label shows at the end
    // The Monte Carlo loop alone, redraws and yields excluded.
    double LoopSeconds = 0.0;
    std::int64_t PairEnergies = 0;  // evaluated by the loop
};

// "Energy = ... Fraction Rejected = ...".
std::string ResultText(double totalEnergy, std::int32_t rejected, std::int32_t configurations);

// One complete run, from reading the inputs to the result line.
RunResult RunGas(GasState& state, const RunInputs& inputs, RunView& view);

}  // namespace gas
