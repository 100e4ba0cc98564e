// What a live run hands the face that shows it: a copy of the run's state,
// taken between stretches of steps, that the window or the page reads while
// the run goes on. Plain C++; no thread and no window here.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "gas/Experiment.h"
#include "ising/Experiment.h"
#include "ising/FiniteSizeScaling.h"
#include "ising/Reweighting.h"

namespace live {

enum class RunPhase { Idle, Preparing, Running, Paused, Finished, Stopped, Refused };

// A point of the chart of the pressure against the step: what the sample
// taken at that step gives alone.
struct PressurePoint {
    std::int32_t Step = 0;
    double Pressure = 0.0;  // K/A^2
};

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
    std::string CsvRow;        // the runner's --csv row (without its header)
    double Temperature = 0.0;  // now, kelvin
    bool Ramping = false;
    std::int32_t RampStart = -1;  // the step the last ramp began after, -1 for none
    // The last step, when the run goes at a pace (or a step at a time): its
    // numbers and every other particle's share of its energy change.
    bool HasStep = false;
    std::int32_t StepNumber = 0;  // 1-based; equal to Steps when it is the latest
    gas::StepReport LastStep;
    std::vector<gas::PairChange> LastStepChanges;
    // With the pressure asked for: its estimate from the samples taken from
    // step PressureFrom on so far (the step asked for, or the second half of
    // the steps done), and each sample's own value.
    gas::PressureResult Pressure;
    std::int32_t PressureFrom = 0;
    std::vector<PressurePoint> PressureTrace;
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
    std::int64_t Steps = 0;  // single-spin steps done
    double Field = 0.0;
    bool RampingTemperature = false;
    bool RampingField = false;
    // At the run's end (finished or stopped): what tamrix-ising reports.
    bool HasResult = false;
    ising::ExperimentResult Result;
};

struct SweepSnapshot {
    RunPhase Phase = RunPhase::Idle;
    // Finished points in order of size, then temperature; Results is what tamrix-ising
    // --csv writes for them.
    std::vector<ising::ExperimentResult> Results;
    // Each point's reweighted curve, in the same order (empty where it has none).
    std::vector<std::vector<ising::Reweighted>> Curves;
    // A run of several sizes: the peaks of each size whose temperatures have
    // all been run, as tamrix-ising --sizes finds them.
    std::map<int, ising::Peaks> SizePeaks;
    // Where U4 of two successive sizes cross on their reweighted curves, once
    // both sizes' runs are all in, as tamrix-ising --sizes finds it.
    std::map<std::pair<int, int>, ising::ReweightedCrossing> SizeCrossings;
    std::size_t Total = 0;
    // The spins of a point being run, as last copied, and its temperature.
    std::vector<std::int8_t> Spins;
    int Size = 0;
    double SpinsTemperature = 0.0;
};

// A density sweep of the gas: the points whose runs have ended, in the
// sweep's order (temperatures outer, particle counts inner), each as
// tamrix-gas --csv records it (without its trace and g(r)).
struct GasSweepPoint {
    std::size_t Index = 0;
    gas::ExperimentRecord Record;
};
struct GasSweepSnapshot {
    RunPhase Phase = RunPhase::Idle;
    std::vector<GasSweepPoint> Points;
    std::size_t Total = 0;
    std::string Message;  // the first refusal of a point, if any
};

// The plain mean energy per particle of the trace points from the given step
// on (the starting point excluded), shown while a run goes; none before the
// first such point. Its error comes only with the analysis of every step.
std::optional<double> MeanEnergyPerParticle(const std::vector<gas::TracePoint>& trace,
                                            std::int32_t fromStep, std::int32_t particles);

}  // namespace live
