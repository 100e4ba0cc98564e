// The page's live runs: a small C interface over the same run drivers the
// desktop lab uses, so that a Worker can advance a run by stretches, copy the
// particles or spins for the picture and the trace for the charts, and stop
// between any two stretches. A run is given as the runner's own arguments,
// read by the runner's own option reader, and at its end (or at a stop) it
// prints what the runner prints and makes its files with the runners' own
// writers: the page computes each run once.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "gas/Experiment.h"
#include "gas/ExperimentTables.h"
#include "gas/Observables.h"
#include "gas/runner/CommandLine.h"
#include "ising/ExactSolution.h"
#include "ising/Experiment.h"
#include "ising/ExperimentFiles.h"
#include "ising/runner/CommandLine.h"
#include "live/GasLabRun.h"
#include "live/IsingLabRun.h"
#include "platform/decimal/Decimal.h"

namespace {

std::string message;
std::unique_ptr<live::GasLabRun> gasRun;
std::vector<double> gasTrace;            // step, energy, acceptance per point
std::vector<double> gasTemperatures;     // the temperature at each trace point
std::vector<std::int32_t> gasPlaces;     // x then y of particles 1..N
std::vector<double> gasPairCorrelation;  // r, g, error per bin
std::string gasLine;
std::string standardOutput, standardError, fileText;
bool gasAveraged = false;
std::optional<gas::ExperimentResult> gasResult;
std::optional<gas::ExperimentRecord> gasRecord;

std::unique_ptr<ising::ExperimentRun> isingRun;
std::vector<std::int8_t> isingSpins;
std::vector<double> isingTrace;  // step, magnetisation, energy per sweep
std::optional<ising::ExperimentResult> isingResult;
// The moments' lines and columns, as the runner prints and writes them when
// asked for.
bool isingMoments = false;
// The run's options, for the lines reweighted to other temperatures.
isingrunner::Options isingOptions;

// A stop ends the Worker itself, so a long phase is never cut short here.
bool KeepGoing() {
    return true;
}

// A caller other than the page may pass no text at all: read as empty.
const char* TextOrEmpty(const char* text) {
    return text != nullptr ? text : "";
}

// The runner's arguments as the page passes them, one a line (a field's
// text holds no line break), with the program's name first as argv has it.
struct Arguments {
    std::vector<std::string> Texts;
    std::vector<char*> Pointers;
    Arguments(const char* program, const char* lines) {
        Texts.emplace_back(program);
        std::istringstream in(TextOrEmpty(lines));
        for (std::string line; std::getline(in, line);) Texts.push_back(line);
        for (std::string& text : Texts) Pointers.push_back(text.data());
        Pointers.push_back(nullptr);
    }
    int Count() const { return static_cast<int>(Texts.size()); }
    char** Vector() { return Pointers.data(); }
};

// The records from index `from` on, up to `count` of them, each appended to
// `out` by `take`: what the page copies of a long trace at a time. Negative
// arguments count as 0, and records past the end are not there to copy.
template <typename Record, typename Take>
const double* CopyRecords(const std::vector<Record>& trace, int from, int count,
                          std::vector<double>& out, Take take) {
    out.clear();
    const std::size_t first = static_cast<std::size_t>(std::max(0, from));
    const std::size_t end =
        std::min(trace.size(), first + static_cast<std::size_t>(std::max(0, count)));
    for (std::size_t i = first; i < end; ++i) take(trace[i], out);
    return out.data();
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE const char* live_message() {
    return message.c_str();
}

// A gas run as tamrix-gas runs the arguments (one a line): read by its
// option reader, one setting and one run. 1 when prepared; 0 with
// live_message() giving the runner's refusal. standard_error() holds what the
// runner says before it runs (a temperature it reads otherwise, the
// configuration limit).
EMSCRIPTEN_KEEPALIVE int gas_prepare_command(const char* arguments) {
    message.clear();
    standardOutput.clear();
    standardError.clear();
    gasTrace.clear();
    gasPairCorrelation.clear();
    gasLine.clear();
    gasResult.reset();
    gasRecord.reset();
    gasRun.reset();
    Arguments args("tamrix-gas", arguments);
    gasrunner::Settings read;
    message = gasrunner::ReadCommandLine(args.Count(), args.Vector(), read);
    if (!message.empty()) return 0;
    if (!read.Species || !read.Temperature || !read.Box || !read.Configurations) {
        message = "--species, --temperature, --box and --configurations are all needed.";
        return 0;
    }
    if (read.Temperatures || read.Boxes || read.RepeatGiven || read.RunsGiven || read.Timing) {
        message =
            "A live run is one run of one setting: no --temperatures, --boxes, --repeat, "
            "--runs or --time.";
        return 0;
    }
    // What the live run does not carry out is refused, not left out of the
    // lines the runner would print.
    if (read.Particles || read.Options.Particles > 0 || read.Options.Pressure) {
        message =
            "A live run puts the lattice's particles in the box: no --particles or --pressure.";
        return 0;
    }
    const std::optional<int> species = gasrunner::SpeciesIndex(*read.Species);
    if (!species) {
        message = "unknown species \"" + *read.Species + "\"; choose one of " +
                  gasrunner::SpeciesNames() + ".";
        return 0;
    }
    live::GasSettings settings;
    settings.SpeciesIndex = *species;
    settings.TemperatureText = *read.Temperature;
    settings.BoxText = *read.Box;
    settings.StepsText = *read.Configurations;
    settings.Source = read.Options.Kind;
    settings.Seed = read.Options.Seed;
    settings.HardCore = read.Options.Model.HardCore;
    settings.MinimumImage = read.Options.Model.MinimumImage;
    settings.TraceInterval = read.Options.TraceInterval > 0 ? read.Options.TraceInterval : 1000;
    settings.AverageFrom = read.AverageFromData   ? 0
                           : read.AverageFrom > 0 ? read.AverageFrom
                                                  : live::kAverageSecondHalf;
    settings.Sampled = read.Options.Sampled;
    gasAveraged = read.AverageFromData || read.AverageFrom > 0 || !settings.Sampled.empty();
    gasRun = std::make_unique<live::GasLabRun>();
    if (!gasRun->Prepare(settings, KeepGoing, message)) {
        gasRun.reset();
        return 0;
    }
    if (const std::string note = gasrunner::TemperatureNote("--temperature", *read.Temperature);
        !note.empty())
        standardError += "tamrix-gas: " + note + "\n";
    if (!gasRun->Notice().empty()) standardError += gasRun->Notice() + "\n";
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
// The temperature now, and heating or cooling from it to `kelvin` over
// `steps` steps from the next stretch on (a lesson's ramp); 0 when the
// engine refuses the ramp.
EMSCRIPTEN_KEEPALIVE double gas_temperature() {
    return gasRun ? gasRun->Temperature() : 0;
}
EMSCRIPTEN_KEEPALIVE int gas_start_ramp(double kelvin, int steps) {
    return gasRun && gasRun->StartRamp(gasRun->Temperature(), kelvin, steps) ? 1 : 0;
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
    return CopyRecords(
        gasRun->Trace(), from, count, gasTrace,
        [](const gas::TracePoint& p, std::vector<double>& out) {
            out.insert(out.end(), {static_cast<double>(p.Step), p.Energy, p.Acceptance});
        });
}

// The temperature at each trace point from index `from` on, up to `count`
// of them: a heated or cooled run's T(t).
EMSCRIPTEN_KEEPALIVE const double* gas_trace_temperatures(int from, int count) {
    gasTemperatures.clear();
    if (!gasRun) return nullptr;
    return CopyRecords(
        gasRun->Trace(), from, count, gasTemperatures,
        [](const gas::TracePoint& p, std::vector<double>& out) { out.push_back(p.Temperature); });
}

// After the last step, or at a stop: the full pair sum of the steps made,
// and what the runner prints for them on standard output (standard_output()),
// its line alone returned; g(r) as (r, g, error) triples, gas_pair_bins() of
// them; the files from gas_file().
EMSCRIPTEN_KEEPALIVE const char* gas_finish() {
    gasLine.clear();
    gasPairCorrelation.clear();
    standardOutput.clear();
    if (!gasRun) return gasLine.c_str();
    const std::optional<double> full = gasRun->FullEnergy(KeepGoing);
    gasResult = gasRun->Finish(*full);
    gasRecord = gasRun->Record(*full, *gasResult);
    gasLine = gasRecord->ResultText;
    std::ostringstream out;
    out << gasLine << '\n';
    if (gasAveraged) gasrunner::WriteObservables(out, 1, *gasResult);
    standardOutput = out.str();
    const gas::PairCorrelationResult& g = gasResult->PairCorrelation;
    for (std::size_t b = 0; b < g.G.size(); ++b)
        gasPairCorrelation.insert(gasPairCorrelation.end(),
                                  {g.RadiusAngstrom[b], g.G[b], g.Error[b]});
    return gasLine.c_str();
}

// A finished run's file as tamrix-gas writes it: 0 the trace (--trace-file),
// 1 g(r) (--rdf-file), 2 the runs table (--csv). Made when asked, so that a
// long trace is held as text only while it is saved.
EMSCRIPTEN_KEEPALIVE const char* gas_file(int kind) {
    fileText.clear();
    if (!gasResult || !gasRecord) return fileText.c_str();
    if (kind == 0)
        fileText = gas::TraceCsvHeader() + "\n" + gas::TraceCsvRows(1, *gasResult);
    else if (kind == 1)
        fileText = gas::PairCorrelationCsvHeader() + "\n" +
                   gas::PairCorrelationCsvRows(1, gasResult->PairCorrelation);
    else if (kind == 2)
        fileText = gas::CsvHeader(*gasResult) + "\n" + gas::CsvRow(*gasRecord) + "\n";
    return fileText.c_str();
}
EMSCRIPTEN_KEEPALIVE int gas_file_length() {
    return static_cast<int>(fileText.size());
}

EMSCRIPTEN_KEEPALIVE const char* standard_output() {
    return standardOutput.c_str();
}
EMSCRIPTEN_KEEPALIVE const char* standard_error() {
    return standardError.c_str();
}

EMSCRIPTEN_KEEPALIVE int gas_pair_bins() {
    return static_cast<int>(gasPairCorrelation.size() / 3);
}
EMSCRIPTEN_KEEPALIVE const double* gas_pair_correlation() {
    return gasPairCorrelation.data();
}

// An Ising run as tamrix-ising runs the arguments (one a line), read by its
// option reader: one temperature, one run. 1 when it can run; 0 with
// live_message() giving the runner's refusal.
EMSCRIPTEN_KEEPALIVE int ising_prepare_command(const char* arguments) {
    message.clear();
    standardOutput.clear();
    standardError.clear();
    isingRun.reset();
    isingResult.reset();
    isingTrace.clear();
    Arguments args("tamrix-ising", arguments);
    isingrunner::Options options;
    try {
        options = isingrunner::Parse(args.Count(), args.Vector());
    } catch (const isingrunner::UsageError& error) {
        message = error.Message;
        return 0;
    }
    if (options.TemperatureList || options.Repeat != 1 || !options.Sizes.empty()) {
        message =
            "A live run is one run at one temperature: no --temperatures, --sizes or --repeat.";
        return 0;
    }
    isingMoments = isingrunner::ShowMoments(options);
    isingOptions = options;
    const std::vector<ising::ExperimentSettings> runs =
        ising::SweepSettings(options.Base, options.Temperatures, options.Repeat);
    try {
        isingRun = std::make_unique<ising::ExperimentRun>(runs.front());
        isingRun->ReserveTrace();
    } catch (const std::bad_alloc&) {
        isingRun.reset();
        message = "a run of " + std::to_string(ising::WholeSweeps(runs.front())) +
                  " sweeps needs more memory for its sweep records than the page can have; "
                  "give fewer sweeps";
        return 0;
    }
    standardError = isingrunner::LowTemperatureNote(options);
    return 1;
}

// At the end, or at a stop: what tamrix-ising prints for the sweeps made.
EMSCRIPTEN_KEEPALIVE const char* ising_finish() {
    standardOutput.clear();
    if (!isingRun) return standardOutput.c_str();
    isingResult = live::ResultOf(*isingRun);
    standardOutput = isingrunner::ResultLines(*isingResult, isingMoments) +
                     isingrunner::ReweightedLines(isingOptions, *isingResult);
    return standardOutput.c_str();
}

// A finished run's file as tamrix-ising writes it: 0 the trace (--trace),
// 1 the runs table (--csv).
EMSCRIPTEN_KEEPALIVE const char* ising_file(int kind) {
    fileText.clear();
    if (!isingResult) return fileText.c_str();
    if (kind == 0)
        fileText = ising::TraceHeader() + ising::TraceRows(0, *isingResult);
    else if (kind == 1)
        fileText = ising::CsvHeader(isingMoments) + ising::CsvRow(0, *isingResult, isingMoments);
    return fileText.c_str();
}
EMSCRIPTEN_KEEPALIVE int ising_file_length() {
    return static_cast<int>(fileText.size());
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
    return CopyRecords(isingRun->Trace(), from, count, isingTrace,
                       [](const ising::SweepRecord& r, std::vector<double>& out) {
                           out.insert(out.end(), {static_cast<double>(r.Step),
                                                  static_cast<double>(r.Magnetisation),
                                                  static_cast<double>(r.Energy)});
                       });
}

// The field of each sweep record from index `from` on, up to `count` of them,
// for the M(h) loop.
EMSCRIPTEN_KEEPALIVE const double* ising_trace_fields(int from, int count) {
    isingTrace.clear();
    if (!isingRun) return nullptr;
    return CopyRecords(
        isingRun->Trace(), from, count, isingTrace,
        [](const ising::SweepRecord& r, std::vector<double>& out) { out.push_back(r.Field); });
}

// The field taken from where it is up to +amplitude, down to -amplitude and
// up again, `sweepsPerLeg` sweeps a leg, from the next sweep on (a lesson's
// hysteresis loop); 0 when the engine refuses it.
EMSCRIPTEN_KEEPALIVE int ising_field_cycle(double amplitude, double sweepsPerLeg) {
    if (!isingRun || !std::isfinite(sweepsPerLeg) || sweepsPerLeg < 1 || sweepsPerLeg > 1e9)
        return 0;
    return isingRun->RampField(ising::FieldCycle(isingRun->CurrentField(), amplitude,
                                                 static_cast<std::int64_t>(sweepsPerLeg)))
               ? 1
               : 0;
}
EMSCRIPTEN_KEEPALIVE double ising_field() {
    return isingRun ? isingRun->CurrentField() : 0;
}
// The area of the loop the sweep records first..last trace in the (h, m) plane.
EMSCRIPTEN_KEEPALIVE double ising_loop_area(int first, int last) {
    if (!isingRun || first < 0 || last < first) return 0;
    return ising::LoopArea(isingRun->Trace(), ising::SiteCount(isingRun->Settings()),
                           static_cast<std::size_t>(first), static_cast<std::size_t>(last));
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
// C/N of the infinite lattice (Onsager; +infinity at Tc) and of the torus.
EMSCRIPTEN_KEEPALIVE double ising_exact_heat_capacity(double temperature) {
    return ising::OnsagerHeatCapacityPerSpin(temperature);
}
EMSCRIPTEN_KEEPALIVE double ising_exact_lattice_heat_capacity(int edge, double temperature) {
    return ising::KaufmanAverages(edge, temperature).HeatCapacityPerSpin;
}

}  // extern "C"
