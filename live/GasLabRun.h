// A gas run the Lab (from a worker thread) and the page (from a Worker) drive
// in short stretches: the gas
// engine's experiment (the main window's tables, lattice, draws and
// acceptance rule, with the generator and the teaching switches chosen per
// run, and its observables), prepared so that a stop request is heard while
// the tables are built. Plain C++; nothing here knows a window.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gas/Experiment.h"
#include "gas/GasState.h"
#include "gas/RunParameters.h"
#include "live/Snapshots.h"
#include "montecarlo/Generator.h"
#include "montecarlo/Xoshiro256.h"

namespace live {

inline constexpr std::int32_t kAverageSecondHalf = -1;

struct GasSettings {
    int SpeciesIndex = 0;
    std::string TemperatureText = "100";
    std::string BoxText = "40";
    std::string StepsText = "30000";
    montecarlo::Generator Source = montecarlo::Generator::Program;
    std::uint64_t Seed = montecarlo::kDefaultSeed;
    bool HardCore = false;
    bool MinimumImage = false;
    // Steps per trace point and per acceptance block.
    std::int32_t TraceInterval = 1000;
    // First step of the part the mean energy and g(r) are taken over; 0 for
    // the step the run's energy series chooses (tamrix-gas --average-from auto),
    // kAverageSecondHalf for the runner's default without --average-from.
    std::int32_t AverageFrom = 0;
    // Observables sampled once a sweep, by their names in gas/Observables.h
    // (tamrix-gas --observe).
    std::vector<std::string> Sampled;
    // Particles on the start lattice's first sites, 0 for all of them
    // (tamrix-gas --particles; the independent generator only).
    std::int32_t Particles = 0;
    // The pressure and its rows (tamrix-gas --pressure).
    bool Pressure = false;
};

// The refusal of a particle count with the program's generator, whose runs
// keep the start lattice's count.
inline constexpr const char* kParticlesNeedIndependent =
    "Particles: the program's generator keeps the start lattice's count; choose the independent "
    "generator, or leave Particles empty.";

// The options tamrix-gas would be given for these settings.
gas::ExperimentOptions ExperimentOptionsFor(const GasSettings& settings);

class GasLabRun : private gas::ExperimentObserver {
  public:
    GasLabRun();
    ~GasLabRun() override;
    GasLabRun(GasLabRun&&) = delete;

    // Reads and checks the inputs exactly as the main window does, builds the
    // tables and places the lattice. keepGoing is asked now and then while a
    // large table is built; false abandons the preparation. Returns false with
    // a message for a refused input, a failed allocation or an abandonment.
    bool Prepare(const GasSettings& settings, const std::function<bool()>& keepGoing,
                 std::string& message);

    // A notice the inputs produced (the configuration limit), empty if none.
    const std::string& Notice() const { return notice_; }

    // Runs at most maxSteps further steps; returns the steps run. lastStep,
    // when given, receives the numbers of the last step made.
    std::int32_t Advance(std::int32_t maxSteps, gas::StepReport* lastStep = nullptr);
    // Each other particle's share of a step's energy change (the step's own
    // particle has moved or not; the others are where the step found them).
    std::vector<gas::PairChange> PairChanges(const gas::StepReport& step) const;

    // Heating and cooling between stretches (the engine's rules; false for a
    // temperature below 0.1 K or a ramp of no steps).
    bool SetTemperature(double kelvin) { return experiment_->SetTemperature(kelvin); }
    bool StartRamp(double from, double to, std::int32_t steps) {
        if (!experiment_->StartRamp(from, to, steps)) return false;
        rampStart_ = StepsDone();
        return true;
    }
    double Temperature() const { return state_.Temperature; }
    bool Ramping() const { return experiment_->Ramping(); }
    // The steps done when the last ramp began (-1 before any): a ramp asked
    // for between stretches begins wherever the worker took the request.
    std::int32_t RampStart() const { return rampStart_; }

    // The most steps one stretch of Advance should take: about half a million
    // pair energies.
    std::int32_t StretchSteps() const;

    bool Finished() const { return experiment_->Done(); }
    std::int32_t StepsDone() const { return experiment_->StepsDone(); }
    std::int32_t Configurations() const { return state_.ConfigCount; }
    std::int32_t Rejected() const { return experiment_->Rejected(); }
    std::int32_t ParticleCount() const { return state_.ParticleCount; }
    std::int32_t BoxLength() const { return state_.BoxLength; }  // grid units
    float PlotRadius() const { return static_cast<float>(parameters_.LatticeSpacing * 0.5); }
    const GasSettings& Settings() const { return settings_; }
    const gas::GasState& State() const { return state_; }
    const std::vector<gas::TracePoint>& Trace() const { return trace_; }
    // The starting energy plus every accepted change.
    double TrackedEnergy() const { return experiment_->RunningEnergy(); }

    // The full pair sum of the run's model now; nullopt when keepGoing said stop.
    std::optional<double> FullEnergy(const std::function<bool()>& keepGoing) const;
    // The runner's result line for a given full sum.
    std::string ResultText(double fullEnergy) const;
    // Every observable, given the full sum (at the end, or now while paused).
    gas::ExperimentResult Finish(double fullEnergy) const;
    // The row tamrix-gas --csv writes for this run, given Finish's result.
    gas::ExperimentRecord Record(double fullEnergy, const gas::ExperimentResult& result) const;

    // The pressure from the samples taken from step `from` on so far, or why
    // there is none; Defined false with no words when none is asked for.
    gas::PressureResult PressureSoFar(std::int32_t from) const;
    // Each pressure sample's own value, in step order.
    std::vector<PressurePoint> PressureTrace() const;
    std::size_t PressureSamples() const {
        return experiment_ ? experiment_->PressureSteps().size() : 0;
    }

    // Particles sharing a point (of the periodic box with minimum image),
    // counted as pairs, in time linear in N and L so it can be shown live.
    std::int64_t CoincidentPairs() const;

  private:
    void TracePointMade(const gas::TracePoint& point) override { trace_.push_back(point); }

    GasSettings settings_;
    gas::GasState state_;
    gas::RunParameters parameters_;
    std::unique_ptr<gas::GasExperiment> experiment_;
    std::string notice_;
    std::vector<gas::TracePoint> trace_;
    std::int32_t rampStart_ = -1;
};

}  // namespace live
