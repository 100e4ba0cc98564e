// tamrix-gas: the gas run of "Begin Full Calculation" from the command line, for
// teachers, tests and benchmarks. Without experiment options standard output
// carries only the result lines; the options add a second generator, the
// teaching switches, observables, CSV and sweeps. Every check that can refuse
// a command comes before any output is opened, and files take their new
// contents whole or not at all.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <iterator>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "gas/Experiment.h"
#include "gas/ExperimentTables.h"
#include "gas/GasSpecies.h"
#include "gas/GasState.h"
#include "gas/Observables.h"
#include "gas/Pressure.h"
#include "gas/RunParameters.h"
#include "gas/Simulation.h"
#include "gas/Sweep.h"
#include "gas/runner/CommandLine.h"
#include "montecarlo/ParallelMap.h"
#include "montecarlo/Statistics.h"
#include "platform/memory/AvailableMemory.h"
#include "platform/outputfile/OutputFile.h"
#include "platform/runtime/Runtime.h"

namespace {

using namespace gasrunner;

// A trace of more rows than this is refused: with --repeat 10000 --trace 1 a
// command could otherwise ask for 5 x 10^9 rows (some 200 gigabytes).
constexpr std::int64_t kMostTraceRows = 20'000'000;

constexpr int kRefused = 2;  // an input or option refused; nothing was run or written
constexpr int kFailed = 1;   // a run or a write failed; files keep what they held

// The runner's one visible message besides its result lines: the
// configuration limit, on standard error.
class ConsoleView : public gas::SilentRunView {
  public:
    void ShowConfigLimit(const std::string& prompt, const std::string& title) override {
        std::cerr << title << ": " << prompt << '\n';
    }
};

int Fail(const std::string& message, int code = kRefused) {
    std::cerr << "tamrix-gas: " << message << '\n';
    return code;
}

void Note(const std::string& message) {
    std::cerr << "tamrix-gas: " << message << '\n';
}

void NoteTemperature(std::string_view option, const std::string& text) {
    if (const std::string note = TemperatureNote(option, text); !note.empty()) Note(note);
}

// Splits "a,b,c"; an empty item makes the whole list empty (refused by the caller).
std::vector<std::string> SplitList(const std::string& text) {
    std::vector<std::string> items;
    std::string item;
    std::istringstream stream(text);
    while (std::getline(stream, item, ',')) {
        if (item.empty()) return {};
        items.push_back(item);
    }
    if (!text.empty() && text.back() == ',') return {};
    return items;
}

std::string Megabytes(std::int64_t bytes) {
    // The thousands format writes nothing at all for 0.
    return bytes <= 0 ? "0" : platform::FormatThousands((bytes + 999999) / 1000000, ",");
}

void WriteTiming(long run, std::int32_t steps, const gas::RunResult& result) {
    const double seconds = result.LoopSeconds > 0 ? result.LoopSeconds : 1e-9;
    std::fprintf(stderr, "run %ld: %d steps in %.6f s: %.6g steps/s, %.6g pair energies/s\n", run,
                 steps, result.LoopSeconds, steps / seconds,
                 static_cast<double>(result.PairEnergies) / seconds);
}

// Where one table goes: a file, which takes its new contents whole or not at
// all, or standard output after the result lines, held in a temporary file
// until then so that memory does not grow with the table.
class Table {
  public:
    Table(std::string option, std::string header)
        : option_(std::move(option)), header_(std::move(header)) {}

    // Prepares the destination; a refusal names the option and the reason.
    std::string Open(const std::optional<std::string>& file) {
        if (file) {
            platform::OutputFileOpening opening = platform::OutputFile::Open(*file);
            if (!opening.File) return option_ + ": " + opening.Error;
            file_.emplace(std::move(*opening.File));
        } else {
            spool_.reset(std::tmpfile());
            if (!spool_)
                return option_ + ": cannot make a temporary file for standard output: " +
                       std::strerror(errno);
        }
        return Write(header_ + "\n") ? std::string() : error_;
    }

    bool Write(std::string_view rows) {
        if (file_) {
            if (file_->Write(rows)) return true;
            error_ = option_ + ": " + file_->Error();
            return false;
        }
        if (std::fwrite(rows.data(), 1, rows.size(), spool_.get()) == rows.size()) return true;
        error_ = option_ +
                 ": writing the temporary file for standard output failed: " + std::strerror(errno);
        return false;
    }

    // Writes a file out and syncs it, or copies the held table to standard
    // output after a blank line.
    bool Sync() {
        if (file_) {
            if (file_->Sync()) return true;
            error_ = option_ + ": " + file_->Error();
            return false;
        }
        std::cout << '\n';
        char buffer[65536];
        bool read = std::fflush(spool_.get()) == 0 && std::fseek(spool_.get(), 0, SEEK_SET) == 0;
        for (std::size_t got = 0;
             read && (got = std::fread(buffer, 1, sizeof buffer, spool_.get())) > 0;)
            std::cout.write(buffer, static_cast<std::streamsize>(got));
        if (read && !std::ferror(spool_.get())) return true;
        error_ = option_ + ": reading the temporary file for standard output failed";
        return false;
    }

    // The file, for the commit of all of them; none for standard output.
    platform::OutputFile* File() { return file_ ? &*file_ : nullptr; }
    const std::string& Option() const { return option_; }
    const std::string& Error() const { return error_; }

  private:
    struct Closer {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    std::string option_;
    std::string header_;
    std::optional<platform::OutputFile> file_;
    std::unique_ptr<std::FILE, Closer> spool_;
    std::string error_;
};

// The summary of one setting of a sweep: the spread of its runs' last
// configurations (a standard deviation of the runs, not an error of
// anything), and with averaging the runs' means against the errors they
// print: if the errors are honest, the means scatter about as much as one says.
struct SettingRuns {
    std::vector<double> Energies, Fractions, Means;
    double SquaredErrors = 0.0;
    std::size_t WithError = 0;
    std::vector<gas::PressureResult> Pressures;
    void Add(const gas::ExperimentResult& r) {
        Pressures.push_back(r.Pressure);
        Energies.push_back(r.TotalEnergy);
        Fractions.push_back(r.FractionRejected);
        Means.push_back(r.MeanEnergy.Mean);
        if (!r.MeanEnergy.ErrorKnown) return;
        ++WithError;
        SquaredErrors += r.MeanEnergy.StandardError * r.MeanEnergy.StandardError;
    }
};

void WriteSettingLines(const gas::ExperimentOptions& options, const gas::ExperimentRecord& first,
                       const SettingRuns& runs, bool averaged) {
    const montecarlo::MeanAndDeviation energy = montecarlo::Describe(runs.Energies);
    const montecarlo::MeanAndDeviation fraction = montecarlo::Describe(runs.Fractions);
    std::cout << first.Species << "  T = " << Short(first.Temperature)
              << " K  box = " << first.BoxAngstroms << " A";
    if (first.Result.Particles > 0)  // set when particle counts were given
        std::cout << "  N = " << first.Result.Particles;
    std::cout << "  runs = " << runs.Energies.size() << "  Energy: mean " << Short(energy.Mean)
              << " K, standard deviation " << Short(energy.StandardDeviation)
              << " K  Fraction Rejected: mean " << Short(fraction.Mean) << ", standard deviation "
              << Short(fraction.StandardDeviation) << "  [" << gas::GeneratorName(options.Kind)
              << " generator";
    if (options.Kind == gas::Generator::Independent) {
        const std::uint64_t firstSeed = first.Result.Seed;
        std::cout << ", seed" << (runs.Energies.size() > 1 ? "s " : " ") << firstSeed;
        if (runs.Energies.size() > 1) std::cout << ".." << firstSeed + runs.Energies.size() - 1;
    }
    if (options.Model.HardCore) std::cout << ", hard core";
    if (options.Model.MinimumImage) std::cout << ", minimum image";
    std::cout << "]\n";
    if (!averaged) return;
    const montecarlo::MeanAndDeviation means = montecarlo::Describe(runs.Means);
    std::cout << "  mean energy over the part averaged: mean " << Short(means.Mean)
              << " K, standard deviation " << Short(means.StandardDeviation) << " K";
    if (runs.WithError > 0)
        std::cout << "; rms of the errors printed "
                  << Short(std::sqrt(runs.SquaredErrors / static_cast<double>(runs.WithError)))
                  << " K";
    std::cout << " (" << runs.WithError << " of " << runs.Means.size()
              << " runs long enough for an error)\n";
    if (!gas::WantsPressure(options)) return;
    // The setting's point of its isotherm, with the lines a Z-rho chart draws.
    const gas::IsothermPoint point = gas::CombineIsothermRuns(runs.Pressures);
    if (!point.Defined) {
        std::cout << "  " << runs.Pressures.front().Undefined << '\n';
        return;
    }
    std::cout << "  Z = " << montecarlo::NumberWithError(point.Compressibility);
    if (!point.Compressibility.ErrorKnown) std::cout << " (too short for an error bar)";
    if (point.Runs > 1)
        std::cout << " (mean of " << point.Runs << " runs, error from their scatter)";
    std::cout << " at rho sigma^2 = " << Short(point.ReducedDensity)
              << "; virial line 1 + B2 (N-1)/A = " << Short(point.VirialLineZ) << ", ideal gas 1\n";
}

// The window's run, line for line.
int RunAsTheWindow(const Settings& settings, int species) {
    gas::GasState state;
    gas::InitializeGasState(state);
    const gas::RunInputs inputs{*settings.Configurations, *settings.Box, *settings.Temperature,
                                species};
    ConsoleView view;
    for (long run = 1; run <= settings.Runs; ++run) {
        const gas::RunResult result = gas::RunGas(state, inputs, view);
        // Before the first run a refusal is an input's; later, the system's.
        if (result.End != gas::RunEnd::Finished)
            return Fail(result.Refusal, run == 1 ? kRefused : kFailed);
        std::cout << result.ResultText << '\n' << std::flush;
        if (settings.Timing) WriteTiming(run, state.ConfigCount, result);
    }
    return std::cout.good() ? 0 : Fail("writing standard output failed.", kFailed);
}

int Main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        if (option == "--help" || option == "-h") {
            std::cout << Usage();
            return std::cout.flush() ? 0 : kFailed;
        }
    }
    Settings settings;
    if (const std::string refusal = ReadCommandLine(argc, argv, settings); !refusal.empty())
        return Fail(refusal);

    // The lists of a sweep; a single value is a list of one.
    if (settings.Temperature && settings.Temperatures)
        return Fail("give --temperature or --temperatures, not both.");
    if (settings.Box && settings.Boxes) return Fail("give --box or --boxes, not both.");
    if (!settings.Species || !(settings.Temperature || settings.Temperatures) ||
        !(settings.Box || settings.Boxes) || !settings.Configurations)
        return Fail("--species, --temperature, --box and --configurations are all needed\n" +
                    Usage());
    std::vector<std::string> temperatureList{settings.Temperature.value_or("")};
    if (settings.Temperatures) {
        temperatureList = SplitList(*settings.Temperatures);
        if (temperatureList.empty())
            return Fail("--temperatures: enter a list of temperatures such as 10,20,50,100.");
        for (const std::string& item : temperatureList) {
            const std::optional<double> kelvin = PlainNumber(item);
            if (!kelvin || *kelvin <= 0)
                return Fail("--temperatures: \"" + item + "\" is not a temperature above 0 K.");
        }
    }
    std::vector<std::string> boxList{settings.Box.value_or("")};
    if (settings.Boxes) {
        boxList = SplitList(*settings.Boxes);
        if (boxList.empty()) return Fail("--boxes: enter a list of box sizes such as 20,40,80.");
        for (const std::string& item : boxList)
            if (!PlainNumber(item)) return Fail("--boxes: \"" + item + "\" is not a number.");
    }
    // 0 stands for the lattice's own count.
    std::vector<std::int32_t> particleList{0};
    if (settings.Particles) {
        if (settings.Options.Kind != gas::Generator::Independent)
            return Fail(
                "--particles needs --generator independent; the program's runs keep the start "
                "lattice's count.");
        particleList.clear();
        for (const std::string& item : SplitList(*settings.Particles)) {
            const std::optional<long long> count = WholeNumber(item, 1, 2147483647);
            if (!count)
                return Fail("--particles: \"" + item + "\" is not a whole number from 1 up.");
            particleList.push_back(static_cast<std::int32_t>(*count));
        }
        if (particleList.empty())
            return Fail("--particles: enter a number of particles or a list such as 10,20,40.");
    }
    const std::vector<std::string> speciesNames = SplitList(*settings.Species);
    if (speciesNames.empty())
        return Fail("--species: enter a species or a list such as He,Ar; choose from " +
                    SpeciesNames() + ".");
    std::vector<int> speciesIndices;
    for (const std::string& name : speciesNames) {
        const std::optional<int> index = SpeciesIndex(name);
        if (!index)
            return Fail("unknown species \"" + name + "\"; choose one of " + SpeciesNames() + ".");
        speciesIndices.push_back(*index);
    }
    const bool sweep = settings.RepeatGiven || settings.Temperatures || settings.Boxes ||
                       speciesIndices.size() > 1 || particleList.size() > 1;
    if (sweep && settings.RunsGiven)
        return Fail("--runs repeats one setting; a sweep takes --repeat.");
    if (sweep && settings.Timing)
        return Fail("--time measures single runs; it does not go with a sweep.");
    gas::ExperimentOptions options = settings.Options;
    if (settings.TraceFile && options.TraceInterval == 0)
        return Fail("--trace-file needs --trace K.");
    if ((settings.RdfFile || settings.RdfBinGiven) && !options.PairCorrelation)
        return Fail("--rdf-file and --rdf-bin need --rdf.");
    if (settings.PressureSweepsGiven && !gas::WantsPressure(options))
        return Fail("--pressure-sweeps needs --pressure.");
    // --pressure asks for the pressure's rows of the table, after any named.
    if (options.Pressure)
        for (const std::string& name : gas::PressureNames())
            if (std::find(options.Sampled.begin(), options.Sampled.end(), name) ==
                options.Sampled.end())
                options.Sampled.push_back(name);

    if (!settings.Experiment && !sweep) {
        if (settings.Temperature) NoteTemperature("--temperature", *settings.Temperature);
        return RunAsTheWindow(settings, speciesIndices.front());
    }

    gas::SweepPlan plan;
    for (int index : speciesIndices)
        for (const std::string& boxText : boxList)
            for (const std::string& temperatureText : temperatureList)
                for (std::int32_t particles : particleList)
                    plan.Settings.push_back({index, temperatureText, boxText, particles});
    plan.ConfigurationsText = *settings.Configurations;
    plan.Repeats = sweep ? settings.Repeats : static_cast<std::int32_t>(settings.Runs);
    const std::string refusal = gas::CheckSweep(plan);
    if (!refusal.empty()) return Fail(refusal);
    const std::int32_t steps = gas::SweepSteps(plan);
    if (settings.AverageFrom > steps)
        return Fail("--average-from: step " + std::to_string(settings.AverageFrom) +
                    " is beyond the run of " + std::to_string(steps) + " steps.");
    options.AverageFrom = settings.AverageFrom;
    options.AverageFromData = settings.AverageFromData;
    options.PairCorrelationBin = std::max(1, static_cast<int>(std::lround(settings.RdfBin * 10)));
    options.Observe = true;
    plan.Options = options;
    const std::int64_t runCount = static_cast<std::int64_t>(plan.Settings.size()) * plan.Repeats;
    if (options.TraceInterval > 0) {
        const std::int64_t rows = runCount * (std::int64_t{steps} / options.TraceInterval + 2);
        if (rows > kMostTraceRows)
            return Fail("--trace: the trace would have up to " + std::to_string(rows) +
                        " rows; at most " + std::to_string(kMostTraceRows) +
                        " are written by one command. Trace less often or make fewer runs.");
    }

    // Memory: runs at once only as many as fit; none fitting refuses.
    const std::int64_t bytesPerRun = gas::SweepRunBytes(plan);
    const std::optional<std::int64_t> available = platform::AvailableMemory();
    const unsigned wanted = sweep ? static_cast<unsigned>(std::min<std::int64_t>(
                                        montecarlo::ThreadsAsked(settings.Threads), runCount))
                                  : 1u;
    const unsigned atOnce =
        montecarlo::RunsAtOnce(wanted, static_cast<std::size_t>(runCount), bytesPerRun, available);
    if (atOnce == 0)
        return Fail("a run of this command needs about " + Megabytes(bytesPerRun) +
                    " megabytes of memory (lookup tables, particles and observables), more than "
                    "the " +
                    Megabytes(available.value_or(0)) + " megabytes available.");
    plan.Threads = atOnce;

    // Two outputs on one file would garble it or lose one of them.
    const std::pair<const char*, const std::optional<std::string>*> files[] = {
        {"--trace-file", &settings.TraceFile},
        {"--rdf-file", &settings.RdfFile},
        {"--csv", &settings.CsvFile}};
    for (std::size_t a = 0; a < std::size(files); ++a)
        for (std::size_t b = a + 1; b < std::size(files); ++b)
            if (*files[a].second && *files[b].second &&
                platform::SameFile(**files[a].second, **files[b].second))
                return Fail(std::string(files[a].first) + " and " + files[b].first +
                            " name the same file \"" + **files[b].second +
                            "\"; give each output a file of its own.");

    // Every refusal is behind us: say what the temperatures were made, and open the outputs.
    if (atOnce < wanted)
        Note(std::to_string(wanted) + " runs at once would need about " +
             Megabytes(bytesPerRun * wanted) + " megabytes of memory, more than the " +
             Megabytes(available.value_or(0)) + " megabytes available; " + std::to_string(atOnce) +
             " run at once.");
    if (settings.Temperature) NoteTemperature("--temperature", *settings.Temperature);
    if (settings.Temperatures)
        for (const std::string& item : temperatureList) NoteTemperature("--temperatures", item);

    std::optional<Table> trace, rdf, csv;
    if (options.TraceInterval > 0) trace.emplace("--trace", gas::TraceCsvHeader());
    if (options.PairCorrelation) rdf.emplace("--rdf", gas::PairCorrelationCsvHeader());
    if (settings.CsvFile) csv.emplace("--csv", gas::CsvHeader(options.Sampled));
    if (trace)
        if (std::string problem = trace->Open(settings.TraceFile); !problem.empty())
            return Fail(problem);
    if (rdf)
        if (std::string problem = rdf->Open(settings.RdfFile); !problem.empty())
            return Fail(problem);
    if (csv)
        if (std::string problem = csv->Open(settings.CsvFile); !problem.empty())
            return Fail(problem);

    // Each run's rows as its turn comes; a failed write ends the command.
    const bool averaged =
        settings.AverageFrom > 0 || settings.AverageFromData || !options.Sampled.empty();
    std::string failure;
    std::int32_t runNumber = 0;
    auto writeRun = [&](const gas::ExperimentRecord& record) {
        ++runNumber;
        if (averaged && !sweep) WriteObservables(std::cout, runNumber, record.Result);
        if (trace && !trace->Write(gas::TraceCsvRows(runNumber, record.Result)))
            failure = trace->Error();
        else if (rdf &&
                 !rdf->Write(gas::PairCorrelationCsvRows(runNumber, record.Result.PairCorrelation)))
            failure = rdf->Error();
        else if (csv && !csv->Write(gas::CsvRow(record) + "\n"))
            failure = csv->Error();
        return failure.empty();
    };

    if (!sweep) {
        // Runs of one setting one after another, as successive clicks.
        gas::GasState state;
        gas::InitializeGasState(state);
        const gas::SweepSetting& setting = plan.Settings.front();
        options.Particles = setting.Particles;
        const gas::RunInputs inputs{*settings.Configurations, setting.BoxText,
                                    setting.TemperatureText, setting.SpeciesIndex};
        ConsoleView view;
        for (long run = 1; run <= settings.Runs; ++run) {
            gas::ExperimentRecord record;
            gas::ExperimentOptions runOptions = options;
            runOptions.Seed = options.Seed + static_cast<std::uint64_t>(run - 1);
            const gas::RunResult done =
                gas::RunGas(state, inputs, view, runOptions, &record.Result);
            if (done.End != gas::RunEnd::Finished) return Fail(done.Refusal, kFailed);
            record.Species = std::string(
                gas::SpeciesTable[static_cast<std::size_t>(setting.SpeciesIndex)].ListText);
            record.Temperature = state.Temperature;
            record.BoxAngstroms = state.BoxLength / 10;
            record.Configurations = state.ConfigCount;
            record.Run = static_cast<std::int32_t>(run);
            record.ResultText = done.ResultText;
            std::cout << done.ResultText << '\n';
            if (!writeRun(record)) return Fail(failure, kFailed);
            std::cout << std::flush;
            if (settings.Timing) WriteTiming(run, state.ConfigCount, done);
        }
    } else {
        std::string refused;
        SettingRuns setting;
        std::optional<gas::ExperimentRecord> first;
        const bool completed = gas::RunSweep(plan, [&](gas::SweepRun&& run) {
            if (run.Run.End != gas::RunEnd::Finished) {
                refused = run.Run.Refusal;
                return false;
            }
            if (!first) {
                // The line needs the setting and the first seed, not the run's trace.
                first.emplace();
                first->Species = run.Record.Species;
                first->Temperature = run.Record.Temperature;
                first->BoxAngstroms = run.Record.BoxAngstroms;
                first->Result.Seed = run.Record.Result.Seed;
                if (settings.Particles) first->Result.Particles = run.Record.Result.Particles;
            }
            setting.Add(run.Record.Result);
            if (!writeRun(run.Record)) return false;
            if (run.Repeat + 1 == plan.Repeats) {
                WriteSettingLines(options, *first, setting, averaged);
                std::cout << std::flush;
                first.reset();
                setting = {};
            }
            return true;
        });
        if (!completed) return Fail(refused.empty() ? failure : refused, kFailed);
    }

    // Every table out and every file synced before any file takes its place,
    // so that a failure leaves every old file as it was.
    const std::vector<Table*> tables = {trace ? &*trace : nullptr, rdf ? &*rdf : nullptr,
                                        csv ? &*csv : nullptr};
    for (Table* table : tables)
        if (table && !table->Sync()) return Fail(table->Error(), kFailed);
    if (!std::cout.flush()) return Fail("writing standard output failed.", kFailed);
    std::vector<std::pair<std::string, platform::OutputFile*>> outputs;
    for (Table* table : tables)
        if (table && table->File()) outputs.emplace_back(table->Option(), table->File());
    if (const std::string problem = platform::CommitTogether(outputs); !problem.empty())
        return Fail(problem, kFailed);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return Main(argc, argv);
    } catch (const std::exception& error) {
        return Fail(platform::RunFailureText(error) + ".", kFailed);
    }
}
