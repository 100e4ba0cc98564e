// The page's live runs: a small C interface over the same run drivers the
// desktop lab uses, so that a Worker can advance a run by stretches, copy the
// particles or spins for the picture and the trace for the charts, and stop
// between any two stretches. It reads inputs and hands back what the engines
// made; the page's text and files come from the runners themselves.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "gas/Experiment.h"
#include "ising/ExactSolution.h"
#include "ising/Experiment.h"
#include "live/GasLabRun.h"
#include "live/IsingLabRun.h"
#include "platform/decimal/Decimal.h"

namespace {

std::string message;
std::unique_ptr<live::GasLabRun> gasRun;
std::vector<double> gasTrace;            // step, energy, acceptance per point
std::vector<std::int32_t> gasPlaces;     // x then y of particles 1..N
std::vector<double> gasPairCorrelation;  // r, g, error per bin
std::string gasLine;

std::unique_ptr<ising::ExperimentRun> isingRun;
std::vector<std::int8_t> isingSpins;
std::vector<double> isingTrace;  // step, magnetisation, energy per sweep

// Asked now and then during a long phase (the tables of a large box, the
// final sum): the Worker hears it and tells the page the run is still busy.
// A stop ends the Worker itself, so the phase is never cut short here.
bool KeepGoing() {
    EM_ASM({
        if (Module["onBusy"]) Module["onBusy"]();
    });
    return true;
}

// A caller other than the page may pass no text at all: read as empty.
const char* TextOrEmpty(const char* text) {
    return text != nullptr ? text : "";
}

// A whole number typed in decimal digits only, within the bounds.
bool WholeNumber(const char* text, std::int64_t lowest, std::int64_t highest, std::int64_t& value) {
    const std::string_view view(text);
    const auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), value);
    return !view.empty() && error == std::errc() && end == view.data() + view.size() &&
           value >= lowest && value <= highest;
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE const char* live_message() {
    return message.c_str();
}

// Reads the inputs as the main window reads its boxes; 1 when the run is
// prepared, 0 with live_message() saying why not. A notice (the configuration
// limit) is left in live_message() too.
EMSCRIPTEN_KEEPALIVE int gas_prepare(int species, const char* temperature, const char* box,
                                     const char* steps, int independent, const char* seed,
                                     int hardCore, int minimumImage, const char* traceEvery) {
    message.clear();
    gasTrace.clear();
    gasPairCorrelation.clear();
    gasLine.clear();
    for (const char** text : {&temperature, &box, &steps, &seed, &traceEvery})
        *text = TextOrEmpty(*text);
    live::GasSettings settings;
    settings.SpeciesIndex = species;
    settings.TemperatureText = temperature;
    settings.BoxText = box;
    settings.StepsText = steps;
    settings.Source =
        independent ? montecarlo::Generator::Independent : montecarlo::Generator::Program;
    if (independent) {
        const std::optional<std::uint64_t> parsed = montecarlo::ParseSeed(seed);
        if (!parsed) {
            message = "Seed: enter a whole number from 0 to 18446744073709551615.";
            return 0;
        }
        settings.Seed = *parsed;
    }
    settings.HardCore = hardCore != 0;
    settings.MinimumImage = minimumImage != 0;
    std::int64_t interval = 0;
    if (!WholeNumber(traceEvery, 1, gas::kMaxConfigurations, interval)) {
        message = "Trace every: enter a whole number of steps from 1 to 500,000.";
        return 0;
    }
    settings.TraceInterval = static_cast<std::int32_t>(interval);
    gasRun = std::make_unique<live::GasLabRun>();
    if (!gasRun->Prepare(settings, KeepGoing, message)) {
        gasRun.reset();
        return 0;
    }
    message = gasRun->Notice();
    return 1;
}

EMSCRIPTEN_KEEPALIVE int gas_stretch_steps() {
    return gasRun ? gasRun->StretchSteps() : 0;
}

// Up to maxSteps further steps; the steps run.
EMSCRIPTEN_KEEPALIVE int gas_advance(int maxSteps) {
    return gasRun ? gasRun->Advance(maxSteps) : 0;
}

EMSCRIPTEN_KEEPALIVE int gas_steps_done() {
    return gasRun ? gasRun->StepsDone() : 0;
}
EMSCRIPTEN_KEEPALIVE int gas_configurations() {
    return gasRun ? gasRun->Configurations() : 0;
}
EMSCRIPTEN_KEEPALIVE int gas_rejected() {
    return gasRun ? gasRun->Rejected() : 0;
}
EMSCRIPTEN_KEEPALIVE int gas_particles() {
    return gasRun ? gasRun->ParticleCount() : 0;
}
EMSCRIPTEN_KEEPALIVE int gas_box_length() {
    return gasRun ? gasRun->BoxLength() : 0;
}
EMSCRIPTEN_KEEPALIVE double gas_radius() {
    return gasRun ? gasRun->PlotRadius() : 0;
}
EMSCRIPTEN_KEEPALIVE double gas_running_energy() {
    return gasRun ? gasRun->TrackedEnergy() : 0;
}

// x of particles 1..N, then their y: 2N values.
EMSCRIPTEN_KEEPALIVE const std::int32_t* gas_places() {
    gasPlaces.clear();
    if (!gasRun) return nullptr;
    const gas::GasState& s = gasRun->State();
    gasPlaces.insert(gasPlaces.end(), s.PosX.begin() + 1, s.PosX.end());
    gasPlaces.insert(gasPlaces.end(), s.PosY.begin() + 1, s.PosY.end());
    return gasPlaces.data();
}

// Up to `count` trace points from index `from` on: (step, energy, acceptance)
// triples; a bounded count keeps each copy small however long the trace.
EMSCRIPTEN_KEEPALIVE int gas_trace_points() {
    return gasRun ? static_cast<int>(gasRun->Trace().size()) : 0;
}
EMSCRIPTEN_KEEPALIVE const double* gas_trace(int from, int count) {
    gasTrace.clear();
    if (!gasRun) return nullptr;
    const std::vector<gas::TracePoint>& trace = gasRun->Trace();
    const std::size_t end =
        std::min(trace.size(), static_cast<std::size_t>(std::max(0, from)) +
                                   static_cast<std::size_t>(std::max(0, count)));
    for (std::size_t i = static_cast<std::size_t>(std::max(0, from)); i < end; ++i)
        gasTrace.insert(gasTrace.end(),
                        {static_cast<double>(trace[i].Step), trace[i].Energy, trace[i].Acceptance});
    return gasTrace.data();
}

// After the last step: the full pair sum, the runner's result line, and g(r)
// as (r, g, error) triples, gas_pair_bins() of them.
EMSCRIPTEN_KEEPALIVE const char* gas_finish() {
    gasLine.clear();
    gasPairCorrelation.clear();
    if (!gasRun) return gasLine.c_str();
    const std::optional<double> full = gasRun->FullEnergy(KeepGoing);
    const gas::ExperimentResult result = gasRun->Finish(*full);
    gasLine = gasRun->ResultText(*full);
    const gas::PairCorrelationResult& g = result.PairCorrelation;
    for (std::size_t b = 0; b < g.G.size(); ++b)
        gasPairCorrelation.insert(gasPairCorrelation.end(),
                                  {g.RadiusAngstrom[b], g.G[b], g.Error[b]});
    return gasLine.c_str();
}
EMSCRIPTEN_KEEPALIVE int gas_pair_bins() {
    return static_cast<int>(gasPairCorrelation.size() / 3);
}
EMSCRIPTEN_KEEPALIVE const double* gas_pair_correlation() {
    return gasPairCorrelation.data();
}

// An Ising run as tamrix-ising --temperature T --size L --sweeps S
// --equilibration E --start START --generator G [--seed N] runs it; 1 when it
// can run, 0 with live_message() saying why not. start: 0 half, 1 up, 2 random.
EMSCRIPTEN_KEEPALIVE int ising_start(const char* temperature, const char* size, int start,
                                     const char* sweeps, const char* equilibration, int independent,
                                     const char* seed) {
    message.clear();
    isingRun.reset();
    isingTrace.clear();
    for (const char** text : {&temperature, &size, &sweeps, &equilibration, &seed})
        *text = TextOrEmpty(*text);
    live::IsingSettings settings;
    double t = 0;
    if (!platform::ReadDecimal(temperature, t) || !(t >= ising::LowestTemperature)) {
        message = "Temperature: enter a number of at least 0.1.";
        return 0;
    }
    if (t > 1e300) {
        message = "Temperature: " + std::string(temperature) +
                  " is too large; enter a number from 0.1 to 1e300.";
        return 0;
    }
    settings.Temperature = t;
    std::int64_t edge = 0, length = 0, discarded = 0;
    if (!WholeNumber(size, ising::SmallestExperimentEdge, ising::LargestExperimentEdge, edge) ||
        !WholeNumber(sweeps, 1, ising::LargestSweepCount, length) ||
        !WholeNumber(equilibration, 0, ising::LargestSweepCount, discarded)) {
        message = "Size, Sweeps and Discard first sweeps: enter whole numbers (size " +
                  std::to_string(ising::SmallestExperimentEdge) + " to " +
                  std::to_string(ising::LargestExperimentEdge) + ").";
        return 0;
    }
    settings.Size = static_cast<int>(edge);
    settings.Start = start == 1   ? ising::StartPattern::Up
                     : start == 2 ? ising::StartPattern::Random
                                  : ising::StartPattern::Half;
    settings.Sweeps = length;
    settings.Equilibration = discarded;
    settings.Source =
        independent ? montecarlo::Generator::Independent : montecarlo::Generator::Program;
    if (independent) {
        const std::optional<std::uint64_t> parsed = montecarlo::ParseSeed(seed);
        if (!parsed) {
            message = "Seed: enter a whole number from 0 to 18446744073709551615.";
            return 0;
        }
        settings.Seed = *parsed;
    }
    message = live::CheckIsingSettings(settings);
    if (!message.empty()) return 0;
    isingRun = std::make_unique<ising::ExperimentRun>(live::ExperimentSettingsFor(settings));
    // The records at once: a vector that doubles as it grows would hold up to
    // three times the trace of a long run while it moves.
    isingRun->ReserveTrace();
    return 1;
}

// Runs to the end of `sweeps` more sweeps (or the run's end); 1 when finished.
EMSCRIPTEN_KEEPALIVE int ising_advance(double sweeps) {
    if (!isingRun) return 1;
    // Any double a caller passes: NaN and what is not above 0 run nothing, and
    // a count beyond a whole 64-bit number runs to the end.
    const double whole = std::isfinite(sweeps) ? std::floor(sweeps) : (sweeps > 0 ? 1e18 : 0.0);
    isingRun->AdvanceSweeps(static_cast<std::int64_t>(std::clamp(whole, 0.0, 1e18)));
    return isingRun->Finished() ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE double ising_steps_done() {
    return isingRun ? static_cast<double>(isingRun->StepsDone()) : 0;
}
EMSCRIPTEN_KEEPALIVE double ising_steps() {
    return isingRun ? static_cast<double>(isingRun->Settings().Steps) : 0;
}

EMSCRIPTEN_KEEPALIVE int ising_spin_count() {
    return isingRun ? isingRun->Edge() * isingRun->Edge() : 0;
}

// The spins row by row from the bottom, +1 or -1, edge x edge of them.
EMSCRIPTEN_KEEPALIVE const std::int8_t* ising_spins() {
    if (!isingRun) return nullptr;
    isingSpins = isingRun->Spins();
    return isingSpins.data();
}

// Up to `count` sweep records from index `from` on: (step, magnetisation,
// energy) triples.
EMSCRIPTEN_KEEPALIVE int ising_trace_points() {
    return isingRun ? static_cast<int>(isingRun->Trace().size()) : 0;
}
EMSCRIPTEN_KEEPALIVE const double* ising_trace(int from, int count) {
    isingTrace.clear();
    if (!isingRun) return nullptr;
    const std::vector<ising::SweepRecord>& trace = isingRun->Trace();
    const std::size_t end =
        std::min(trace.size(), static_cast<std::size_t>(std::max(0, from)) +
                                   static_cast<std::size_t>(std::max(0, count)));
    for (std::size_t i = static_cast<std::size_t>(std::max(0, from)); i < end; ++i)
        isingTrace.insert(isingTrace.end(), {static_cast<double>(trace[i].Step),
                                             static_cast<double>(trace[i].Magnetisation),
                                             static_cast<double>(trace[i].Energy)});
    return isingTrace.data();
}

// The exact curves, for drawing beside a sweep: the infinite lattice's, and
// the finite torus's energy.
EMSCRIPTEN_KEEPALIVE double ising_critical_temperature() {
    return ising::CriticalTemperature();
}
EMSCRIPTEN_KEEPALIVE double ising_exact_magnetisation(double temperature) {
    return ising::SpontaneousMagnetisation(temperature);
}
EMSCRIPTEN_KEEPALIVE double ising_exact_energy(double temperature) {
    return ising::OnsagerEnergyPerSpin(temperature);
}
// <E>/N of the edge x edge torus a run simulates (Kaufman).
EMSCRIPTEN_KEEPALIVE double ising_exact_lattice_energy(int edge, double temperature) {
    return ising::KaufmanAverages(edge, temperature).EnergyPerSpin;
}

}  // extern "C"
