// The live Ising settings as the Ising engine's experiment takes them, and a
// temperature sweep whose points a stop request can end between sweeps.
// Plain C++; nothing here knows a window.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ising/Experiment.h"
#include "ising/Reweighting.h"
#include "montecarlo/Generator.h"
#include "montecarlo/Xoshiro256.h"

namespace live {

inline constexpr std::int64_t kEquilibrationAuto = -1;

struct IsingSettings {
    int Size = 20;
    double Temperature = 2.0;
    ising::StartPattern Start = ising::StartPattern::Half;
    std::int64_t Sweeps = 1000;
    // Whole sweeps left out of the averages at the start; kEquilibrationAuto
    // for as many as the run's own |m| and E show to be settling.
    std::int64_t Equilibration = 200;
    montecarlo::Generator Source = montecarlo::Generator::Program;
    std::uint64_t Seed = montecarlo::kDefaultSeed;
    double Field = 0.0;  // the external field h at the start
    // Cluster updates take the independent generator and no field.
    ising::Algorithm Update = ising::Algorithm::Metropolis;
};

// The engine's settings for a run of these settings (a fresh start of the
// program's sequence for the program generator: the lab shares nothing with
// the main window's magnet).
ising::ExperimentSettings ExperimentSettingsFor(const IsingSettings& settings);

// A message for settings the run cannot take, empty when they are fine.
std::string CheckIsingSettings(const IsingSettings& settings);

// A finished (or stopped) run's result as tamrix-ising reports it.
ising::ExperimentResult ResultOf(const ising::ExperimentRun& run);

// A finished point of a sweep: the run's result (without its trace), and the
// averages its sweeps give when reweighted over the temperatures they reach
// (empty where the run cannot be reweighted).
struct SweepPoint {
    ising::ExperimentResult Result;
    std::vector<ising::Reweighted> Curve;
};
inline constexpr int kReweightedPoints = 15;

// Runs one point of a sweep to its end, or until stop is set (then nullopt);
// watch, if given, sees the run after every sweep. keepTrace leaves the
// result its sweeps, for the peaks that are reweighted from them.
std::optional<SweepPoint> RunSweepPoint(
    const ising::ExperimentSettings& settings, const std::atomic<bool>& stop,
    const std::function<void(const ising::ExperimentRun&)>& watch = {}, bool keepTrace = false);

// Evenly spaced temperatures from first to last, count of them (count >= 2).
std::vector<double> SweepTemperatures(double first, double last, int count);

}  // namespace live
