// A gas run the lab drives from a worker thread in short stretches: the same
// tables, lattice, draws and acceptance rule as the main window's run, with the
// generator chosen per run, an optional hard core, and the observables the
// lab's charts show (energy trace, acceptance per block, coincident pairs,
// g(r)). Plain C++; nothing here knows a window.
#pragma once

#include <cstdint>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "gas/GasState.h"
#include "gas/RunParameters.h"
#include "montecarlo/Xoshiro256.h"

namespace lab {

enum class Generator { Program, Independent };

const char* GeneratorName(Generator generator);

// Reads a seed as typed: a whole number from 0 to 2^64 - 1, nothing else.
std::optional<std::uint64_t> ParseSeed(const std::string& text);

struct GasSettings {
    int SpeciesIndex = 0;
    std::string TemperatureText = "100";
    std::string BoxText = "40";
    std::string StepsText = "30000";
    Generator Source = Generator::Program;
    std::uint64_t Seed = montecarlo::kDefaultSeed;
    bool HardCore = false;
    // Steps per trace point and per acceptance block.
    std::int32_t TraceInterval = 1000;
};

struct GasTracePoint {
    std::int32_t Step = 0;
    double Energy = 0.0;      // total pair energy, kelvin
    double Acceptance = 0.0;  // accepted fraction in the block ending here
};

// g(r) over the samples taken so far; bins of BinWidth angstroms from 0.
struct PairCorrelation {
    double BinWidth = 0.0;
    std::vector<double> Values;
    std::int64_t Samples = 0;
};

// Pair distances of configurations in a square box, histogrammed and divided
// by what uniformly scattered particles would give, so an ideal gas gives 1.
class PairHistogram {
  public:
    PairHistogram() = default;
    // side and binWidth in grid units; bins reach half the side.
    PairHistogram(double side, double binWidth);
    // Positions of particles 0..count-1. keepGoing is asked after every
    // particle's row; when it says no, the sample is dropped whole and Add
    // returns false.
    bool Add(const std::int32_t* x, const std::int32_t* y, std::size_t count,
             const std::function<bool()>& keepGoing = {});
    // g(r) per bin, the bin width given in angstroms (10 grid units each).
    PairCorrelation Normalised(double binWidthAngstroms) const;
    std::int64_t Samples() const { return samples_; }

  private:
    double side_ = 0.0;
    double binWidth_ = 1.0;
    std::vector<std::int64_t> counts_;
    std::int64_t samples_ = 0;
    std::size_t particles_ = 0;
};

class GasLabRun {
  public:
    // Reads and checks the inputs exactly as the main window does, builds the
    // tables and places the lattice. keepGoing is asked now and then while a
    // large table is built; false abandons the preparation. Returns false with
    // a message for a refused input, a failed allocation or an abandonment.
    bool Prepare(const GasSettings& settings, const std::function<bool()>& keepGoing,
                 std::string& message);

    // A notice the inputs produced (the configuration limit), empty if none.
    const std::string& Notice() const { return notice_; }

    // Runs at most maxSteps further steps, stopping early at a trace point so
    // that every trace point is recorded; returns the steps run.
    std::int32_t Advance(std::int32_t maxSteps);

    // Steps per stretch of Advance that keep one stretch near a millisecond in
    // an optimised build, whatever the box.
    std::int32_t StretchSteps() const;

    bool Finished() const { return stepsDone_ >= state_.ConfigCount; }
    std::int32_t StepsDone() const { return stepsDone_; }
    std::int32_t Configurations() const { return state_.ConfigCount; }
    std::int32_t Rejected() const { return rejected_; }
    std::int32_t ParticleCount() const { return state_.ParticleCount; }
    std::int32_t BoxLength() const { return state_.BoxLength; }  // grid units
    float PlotRadius() const { return static_cast<float>(parameters_.LatticeSpacing * 0.5); }
    double Epsilon() const { return parameters_.Epsilon; }
    const GasSettings& Settings() const { return settings_; }
    const gas::GasState& State() const { return state_; }
    const std::vector<GasTracePoint>& Trace() const { return trace_; }
    // The starting energy plus every accepted change.
    double TrackedEnergy() const { return energy_; }

    // The full pair sum now. keepGoing as for Prepare; nullopt when abandoned.
    std::optional<double> FullEnergy(const std::function<bool()>& keepGoing) const;

    // "Energy = ... Fraction Rejected = ..." for a given full sum, as the
    // window's status label and tamrix-gas print it.
    std::string ResultText(double fullEnergy) const;

    // Particles sharing a grid point, counted as pairs (three on one point
    // make three pairs).
    std::int64_t CoincidentPairs() const;

    // Adds the current configuration to g(r); false (and nothing added) when
    // keepGoing said to stop.
    bool SamplePairCorrelation(const std::function<bool()>& keepGoing = {});
    PairCorrelation PairCorrelationSoFar() const;

  private:
    template <typename Draw>
    void Steps(std::int32_t count, Draw& draw);
    bool Occupied(std::int32_t x, std::int32_t y, std::int32_t except) const;

    GasSettings settings_;
    gas::GasState state_;
    gas::RunParameters parameters_;
    montecarlo::Xoshiro256StarStar independent_{montecarlo::kDefaultSeed};
    std::string notice_;
    std::int32_t stepsDone_ = 0;
    std::int32_t rejected_ = 0;
    std::int32_t blockRejected_ = 0;
    double energy_ = 0.0;
    std::vector<GasTracePoint> trace_;
    PairHistogram rdf_;
};

// The fraction of a uniform pair's distances in a square of side 1 that lie
// below r (0 <= r <= sqrt 2): the ideal-gas reference g(r) is measured
// against, since the run takes distances inside the box, not across its edge.
double SquareDistanceFraction(double r);

}  // namespace lab
