// Sweeps of gas experiments: every setting of a list of species, boxes and
// temperatures, each repeated, run in parallel on all cores with results in
// the order a serial sweep would give them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "gas/Experiment.h"
#include "gas/Simulation.h"

namespace gas {

struct SweepSetting {
    int SpeciesIndex = 0;
    std::string TemperatureText;  // read as the window reads its box
    std::string BoxText;
    // Particles on the start lattice's first sites; 0: the options' count.
    std::int32_t Particles = 0;
};

struct SweepPlan {
    std::vector<SweepSetting> Settings;  // in the order the runs are made
    std::string ConfigurationsText;
    std::int32_t Repeats = 1;
    // The options of the first run; later runs of the independent generator
    // take the following seeds (Seed + run index), and runs of the program's
    // generator continue its sequence as successive clicks of a freshly
    // started window would.
    ExperimentOptions Options;
    unsigned Threads = 0;  // 0: one per core
};

struct SweepRun {
    std::size_t Setting = 0;
    std::int32_t Repeat = 0;  // 0-based
    RunResult Run;
    ExperimentRecord Record;
};

// Empty when every setting would be accepted; otherwise the first refusal.
std::string CheckSweep(const SweepPlan& plan);

// The number of steps each run of the plan makes (the configurations as read).
std::int32_t SweepSteps(const SweepPlan& plan);

// The most memory one run of the plan holds (its tables, particles and
// observables) plus what its result keeps while it waits for its turn: the
// figure a sweep's runs at once are planned with.
std::int64_t SweepRunBytes(const SweepPlan& plan);

// All runs, settings outer and repeats inner, each handed to `take` in that
// order as soon as it and every run before it are done; only a few results
// are held at once, however many runs there are. take returning false ends
// the sweep (runs not started are not); then RunSweep returns false. Check
// the plan first.
bool RunSweep(const SweepPlan& plan, const std::function<bool(SweepRun&& run)>& take);
// All runs' results at once.
std::vector<SweepRun> RunSweep(const SweepPlan& plan);

}  // namespace gas
