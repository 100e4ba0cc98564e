// tamrix-gas: the gas run of "Begin Full Calculation" from the command line, for
// teachers, tests and benchmarks. Without experiment options standard output
// carries only the result lines; the options add a second generator, the
// teaching switches, observables, CSV and sweeps.
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "gas/Experiment.h"
#include "gas/ExperimentTables.h"
#include "gas/GasSpecies.h"
#include "gas/GasState.h"
#include "gas/Simulation.h"
#include "gas/Sweep.h"
#include "montecarlo/Statistics.h"

namespace {

constexpr const char* kUsage =
    "usage: tamrix-gas --species NAME --temperature KELVIN --box ANGSTROMS\n"
    "                  --configurations COUNT [--runs K] [--time] [experiment options]\n"
    "Values are read as the main window reads its boxes' texts. Each of the K runs\n"
    "continues the random sequence, as successive clicks do, and prints the line\n"
    "the window's status label would show.\n"
    "\n"
    "Options:\n"
    "  --species NAME[,NAME...]  the gas; a comma-separated list sweeps over species\n"
    "  --temperature KELVIN      the temperature, read as the window reads it\n"
    "  --box ANGSTROMS           the box edge, read as the window reads it\n"
    "  --configurations COUNT    Monte Carlo steps per run (at most 500,000)\n"
    "  --runs K                  K runs one after another, one result line each\n"
    "  --time                    the loop's speed of each run on standard error\n"
    "  --generator NAME          program (the default) or independent (xoshiro256**)\n"
    "  --seed N                  the independent generator's seed, 0 to 2^64-1;\n"
    "                            run k of a command uses seed N + k - 1\n"
    "  --hard-core               a move onto an occupied grid point is rejected\n"
    "  --minimum-image           pairs interact at their shortest periodic distance\n"
    "  --trace K                 the energy and acceptance every K steps, as CSV\n"
    "  --trace-file FILE         write the trace to FILE instead of standard output\n"
    "  --average-from STEP|auto  print N, coincident pairs, strip contrast, the last\n"
    "                            configuration's E/N and E/(N epsilon), and the mean\n"
    "                            E/(N epsilon) and E over steps STEP..end with their\n"
    "                            error, tau_int and effective samples (or 'too short');\n"
    "                            auto: the start chosen from the run's energy series\n"
    "  --rdf                     g(r) over the averaged part (default: second half)\n"
    "  --rdf-bin ANGSTROMS       the width of a g(r) bin (default 0.5)\n"
    "  --rdf-file FILE           write g(r) to FILE instead of standard output\n"
    "  --csv FILE                one row per run: every input, the seed, every observable\n"
    "  --temperatures T1,T2,...  sweep over temperatures\n"
    "  --boxes B1,B2,...         sweep over box sizes\n"
    "  --repeat R                R runs per setting; prints the mean and the standard\n"
    "                            deviation of the runs' last energies and fractions\n"
    "                            (and of their mean energies, with --average-from)\n"
    "  --threads T               runs of a sweep at once (default 0: one per core)\n"
    "  --help                    this text\n"
    "Exit status: 0 on success, 2 for a refused input or option.\n";

// The runner's one visible message besides its result lines: the
// configuration limit, on standard error.
class ConsoleView : public gas::SilentRunView {
  public:
    void ShowConfigLimit(const std::string& prompt, const std::string& title) override {
        std::cerr << title << ": " << prompt << '\n';
    }
};

int Fail(const std::string& message) {
    std::cerr << "tamrix-gas: " << message << '\n';
    return 2;
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::optional<int> SpeciesIndex(std::string_view name) {
    for (std::size_t i = 0; i < gas::SpeciesTable.size(); ++i)
        if (EqualIgnoringCase(name, gas::SpeciesTable[i].ListText)) return static_cast<int>(i);
    return std::nullopt;
}

std::string SpeciesNames() {
    std::string names;
    for (const gas::Species& species : gas::SpeciesTable) {
        if (!names.empty()) names += ", ";
        names += species.ListText;
    }
    return names;
}

// A whole number from low to high, written as digits only (a sign allowed).
std::optional<long long> WholeNumber(const std::string& text, long long low, long long high) {
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || end == text.c_str() || *end != '\0' || value < low || value > high)
        return std::nullopt;
    return value;
}

// A plain decimal number, all of the text.
std::optional<double> PlainNumber(const std::string& text) {
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(text.c_str(), &end);
    if (errno != 0 || end == text.c_str() || *end != '\0' || !std::isfinite(value))
        return std::nullopt;
    return value;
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

std::string Short(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

// What to write where, besides the result lines.
struct Outputs {
    std::ostream* trace = nullptr;
    std::ostream* rdf = nullptr;
    std::ostream* csv = nullptr;
    bool summary = false;
};

// A run's observables: what the run is, its last configuration and the mean
// over the part averaged, each labelled, and a warning when that part drifts.
void WriteObservables(std::ostream& out, std::int32_t run, const gas::ExperimentResult& r) {
    out << "run " << run << ": N = " << r.Particles << "  coincident pairs = " << r.CoincidentPairs
        << "  strip contrast = " << Short(r.StripContrast) << "  trace check: relative difference "
        << Short(r.TraceRelativeDifference) << '\n'
        << "  last configuration: E/N = " << Short(r.EnergyPerParticle)
        << " K  E/(N epsilon) = " << Short(r.EnergyPerParticleEpsilon) << '\n';
    const std::string steps = std::to_string(r.AverageFrom) + ".." + std::to_string(r.Steps);
    out << "  mean over steps " << steps
        << (r.AverageFromData ? " (the start chosen from the energy series)" : "") << ": ";
    if (r.Epsilon > 0 && r.Particles > 0)
        out << "E/(N epsilon) = "
            << montecarlo::ValueWithError(
                   montecarlo::Scaled(r.MeanEnergy, 1.0 / (r.Particles * r.Epsilon)),
                   gas::StepSpacing(r))
            << "  E = " << montecarlo::NumberWithError(r.MeanEnergy) << " K\n";
    else
        out << "E = " << montecarlo::ValueWithError(r.MeanEnergy, gas::StepSpacing(r), "K") << '\n';
    if (r.Drifts)
        out << "  warning: the energy still drifts over steps " << steps
            << " (its first and second halves differ by more than 3 standard errors): run longer"
               " or average from a later step\n";
}

void WriteRunOutputs(const Outputs& outputs, std::int32_t run, const gas::ExperimentRecord& record,
                     std::ostringstream& traceText, std::ostringstream& rdfText) {
    if (outputs.summary) WriteObservables(std::cout, run, record.Result);
    if (outputs.trace) traceText << gas::TraceCsvRows(run, record.Result);
    if (outputs.rdf) rdfText << gas::PairCorrelationCsvRows(run, record.Result.PairCorrelation);
    if (outputs.csv) *outputs.csv << gas::CsvRow(record) << '\n';
}

}  // namespace

int main(int argc, char** argv) {
    std::optional<std::string> species, temperature, box, configurations;
    std::optional<std::string> temperatures, boxes, traceFile, rdfFile, csvFile;
    long runs = 1;
    bool runsGiven = false;
    bool timing = false;
    bool experiment = false;  // any option beyond the window's own run
    std::int32_t repeats = 1;
    bool repeatGiven = false;
    std::int32_t averageFrom = 0;
    bool averageFromData = false;
    unsigned threads = 0;
    double rdfBin = 0.5;
    bool rdfBinGiven = false;
    gas::ExperimentOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        auto value = [&](std::optional<std::string>& target) {
            if (i + 1 >= argc) return false;
            target = argv[++i];
            return true;
        };
        std::optional<std::string> text;
        auto needs = [&](const char* name) {
            return Fail(std::string(name) + " needs a value\n" + kUsage);
        };
        if (option == "--time") {
            timing = true;
        } else if (option == "--help" || option == "-h") {
            std::cout << kUsage;
            return 0;
        } else if (option == "--species") {
            if (!value(species)) return needs("--species");
        } else if (option == "--temperature") {
            if (!value(temperature)) return needs("--temperature");
        } else if (option == "--box") {
            if (!value(box)) return needs("--box");
        } else if (option == "--configurations") {
            if (!value(configurations)) return needs("--configurations");
        } else if (option == "--runs") {
            if (!value(text)) return needs("--runs");
            char* end = nullptr;
            errno = 0;
            runs = std::strtol(text->c_str(), &end, 10);
            if (errno != 0 || end == text->c_str() || *end != '\0' || runs < 1 || runs > 1000000)
                return Fail("--runs: enter a whole number from 1 to 1,000,000.");
            runsGiven = true;
        } else if (option == "--generator") {
            if (!value(text)) return needs("--generator");
            const std::optional<gas::Generator> generator = gas::GeneratorNamed(*text);
            if (!generator)
                return Fail("--generator: unknown generator \"" + *text +
                            "\"; choose program or independent.");
            options.Kind = *generator;
            experiment = true;
        } else if (option == "--seed") {
            if (!value(text)) return needs("--seed");
            const std::optional<std::uint64_t> seed = gas::ParseSeed(*text);
            if (!seed)
                return Fail("--seed: \"" + *text +
                            "\" is not a whole number from 0 to 18446744073709551615.");
            options.Seed = *seed;
            experiment = true;
        } else if (option == "--hard-core") {
            options.Model.HardCore = true;
            experiment = true;
        } else if (option == "--minimum-image") {
            options.Model.MinimumImage = true;
            experiment = true;
        } else if (option == "--trace") {
            if (!value(text)) return needs("--trace");
            const std::optional<long long> interval = WholeNumber(*text, 1, 500000);
            if (!interval)
                return Fail("--trace: enter a whole number of steps from 1 to 500,000, not \"" +
                            *text + "\".");
            options.TraceInterval = static_cast<std::int32_t>(*interval);
            experiment = true;
        } else if (option == "--trace-file") {
            if (!value(traceFile)) return needs("--trace-file");
        } else if (option == "--average-from") {
            if (!value(text)) return needs("--average-from");
            const std::optional<long long> step = WholeNumber(*text, 1, 2147483647);
            averageFromData = *text == "auto";
            if (!step && !averageFromData)
                return Fail(
                    "--average-from: enter a step number from 1 to the run's length, or "
                    "auto, not \"" +
                    *text + "\".");
            if (step) averageFrom = static_cast<std::int32_t>(*step);
            experiment = true;
        } else if (option == "--rdf") {
            options.PairCorrelation = true;
            experiment = true;
        } else if (option == "--rdf-bin") {
            if (!value(text)) return needs("--rdf-bin");
            const std::optional<double> width = PlainNumber(*text);
            if (!width || *width < 0.1 || *width > 1000)
                return Fail("--rdf-bin: enter a bin width from 0.1 to 1000 angstroms, not \"" +
                            *text + "\".");
            rdfBin = *width;
            rdfBinGiven = true;
        } else if (option == "--rdf-file") {
            if (!value(rdfFile)) return needs("--rdf-file");
        } else if (option == "--csv") {
            if (!value(csvFile)) return needs("--csv");
            experiment = true;
        } else if (option == "--temperatures") {
            if (!value(temperatures)) return needs("--temperatures");
            experiment = true;
        } else if (option == "--boxes") {
            if (!value(boxes)) return needs("--boxes");
            experiment = true;
        } else if (option == "--repeat") {
            if (!value(text)) return needs("--repeat");
            const std::optional<long long> count = WholeNumber(*text, 1, 10000);
            if (!count) return Fail("--repeat: enter a whole number from 1 to 10,000.");
            repeats = static_cast<std::int32_t>(*count);
            repeatGiven = true;
            experiment = true;
        } else if (option == "--threads") {
            if (!value(text)) return needs("--threads");
            const std::optional<long long> count = WholeNumber(*text, 0, 256);
            if (!count) return Fail("--threads: enter a whole number from 0 to 256.");
            threads = static_cast<unsigned>(*count);
        } else {
            return Fail("unknown option " + std::string(option) + "\n" + kUsage);
        }
    }

    // The lists of a sweep; a single value is a list of one.
    if (temperature && temperatures) return Fail("give --temperature or --temperatures, not both.");
    if (box && boxes) return Fail("give --box or --boxes, not both.");
    if (!species || !(temperature || temperatures) || !(box || boxes) || !configurations)
        return Fail("--species, --temperature, --box and --configurations are all needed\n" +
                    std::string(kUsage));
    std::vector<std::string> temperatureList{temperature.value_or("")};
    if (temperatures) {
        temperatureList = SplitList(*temperatures);
        if (temperatureList.empty())
            return Fail("--temperatures: enter a list of temperatures such as 10,20,50,100.");
        for (const std::string& item : temperatureList) {
            const std::optional<double> kelvin = PlainNumber(item);
            if (!kelvin || *kelvin <= 0)
                return Fail("--temperatures: \"" + item + "\" is not a temperature above 0 K.");
        }
    }
    std::vector<std::string> boxList{box.value_or("")};
    if (boxes) {
        boxList = SplitList(*boxes);
        if (boxList.empty()) return Fail("--boxes: enter a list of box sizes such as 20,40,80.");
        for (const std::string& item : boxList)
            if (!PlainNumber(item)) return Fail("--boxes: \"" + item + "\" is not a number.");
    }
    const std::vector<std::string> speciesNames = SplitList(*species);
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
    const bool sweep = repeatGiven || temperatures || boxes || speciesIndices.size() > 1;
    if (sweep && runsGiven) return Fail("--runs repeats one setting; a sweep takes --repeat.");
    if (sweep && timing) return Fail("--time measures single runs; it does not go with a sweep.");
    if (traceFile && options.TraceInterval == 0) return Fail("--trace-file needs --trace K.");
    if ((rdfFile || rdfBinGiven) && !options.PairCorrelation)
        return Fail("--rdf-file and --rdf-bin need --rdf.");

    if (!experiment) {
        // The window's run, line for line.
        gas::GasState state;
        gas::InitializeGasState(state);
        const gas::RunInputs inputs{*configurations, *box, *temperature, speciesIndices[0]};
        ConsoleView view;
        for (long run = 1; run <= runs; ++run) {
            const gas::RunResult result = gas::RunGas(state, inputs, view);
            if (result.End != gas::RunEnd::Finished) return Fail(result.Refusal);
            std::cout << result.ResultText << '\n' << std::flush;
            if (timing) {
                const double seconds = result.LoopSeconds > 0 ? result.LoopSeconds : 1e-9;
                std::fprintf(
                    stderr, "run %ld: %d steps in %.6f s: %.6g steps/s, %.6g pair energies/s\n",
                    run, state.ConfigCount, result.LoopSeconds, state.ConfigCount / seconds,
                    static_cast<double>(result.PairEnergies) / seconds);
            }
        }
        return 0;
    }

    gas::SweepPlan plan;
    for (int index : speciesIndices)
        for (const std::string& boxText : boxList)
            for (const std::string& temperatureText : temperatureList)
                plan.Settings.push_back({index, temperatureText, boxText});
    plan.ConfigurationsText = *configurations;
    plan.Repeats = sweep ? repeats : static_cast<std::int32_t>(runs);
    plan.Threads = threads;
    const std::string refusal = gas::CheckSweep(plan);
    if (!refusal.empty()) return Fail(refusal);
    const std::int32_t steps = gas::SweepSteps(plan);
    if (averageFrom > steps)
        return Fail("--average-from: step " + std::to_string(averageFrom) +
                    " is beyond the run of " + std::to_string(steps) + " steps.");
    options.AverageFrom = averageFrom;
    options.AverageFromData = averageFromData;
    options.PairCorrelationBin = std::max(1, static_cast<int>(std::lround(rdfBin * 10)));
    options.Observe = true;
    plan.Options = options;

    // Files are opened before any run, so a bad path costs nothing.
    std::ofstream traceOut, rdfOut, csvOut;
    auto open = [](std::ofstream& stream, const std::string& path) {
        stream.open(path, std::ios::out | std::ios::trunc);
        return static_cast<bool>(stream);
    };
    if (traceFile && !open(traceOut, *traceFile))
        return Fail("--trace-file: cannot write \"" + *traceFile + "\".");
    if (rdfFile && !open(rdfOut, *rdfFile))
        return Fail("--rdf-file: cannot write \"" + *rdfFile + "\".");
    if (csvFile && !open(csvOut, *csvFile))
        return Fail("--csv: cannot write \"" + *csvFile + "\".");

    Outputs outputs;
    std::ostringstream traceText, rdfText;
    if (options.TraceInterval > 0) outputs.trace = &traceText;
    if (options.PairCorrelation) outputs.rdf = &rdfText;
    if (csvFile) outputs.csv = &csvOut;
    outputs.summary = (averageFrom > 0 || averageFromData) && !sweep;
    if (outputs.csv) *outputs.csv << gas::CsvHeader() << '\n';

    std::vector<gas::SweepRun> results;
    if (!sweep) {
        // Runs of one setting one after another, as successive clicks.
        gas::GasState state;
        gas::InitializeGasState(state);
        const gas::SweepSetting& setting = plan.Settings.front();
        const gas::RunInputs inputs{*configurations, setting.BoxText, setting.TemperatureText,
                                    setting.SpeciesIndex};
        ConsoleView view;
        for (long run = 1; run <= runs; ++run) {
            gas::SweepRun done;
            gas::ExperimentOptions runOptions = options;
            runOptions.Seed = options.Seed + static_cast<std::uint64_t>(run - 1);
            done.Run = gas::RunGas(state, inputs, view, runOptions, &done.Record.Result);
            if (done.Run.End != gas::RunEnd::Finished) return Fail(done.Run.Refusal);
            done.Repeat = static_cast<std::int32_t>(run - 1);
            done.Record.Species = std::string(
                gas::SpeciesTable[static_cast<std::size_t>(setting.SpeciesIndex)].ListText);
            done.Record.Temperature = state.Temperature;
            done.Record.BoxAngstroms = state.BoxLength / 10;
            done.Record.Configurations = state.ConfigCount;
            done.Record.Run = static_cast<std::int32_t>(run);
            done.Record.ResultText = done.Run.ResultText;
            std::cout << done.Run.ResultText << '\n' << std::flush;
            WriteRunOutputs(outputs, static_cast<std::int32_t>(run), done.Record, traceText,
                            rdfText);
            if (timing) {
                const double seconds = done.Run.LoopSeconds > 0 ? done.Run.LoopSeconds : 1e-9;
                std::fprintf(
                    stderr, "run %ld: %d steps in %.6f s: %.6g steps/s, %.6g pair energies/s\n",
                    run, state.ConfigCount, done.Run.LoopSeconds, state.ConfigCount / seconds,
                    static_cast<double>(done.Run.PairEnergies) / seconds);
            }
        }
    } else {
        results = gas::RunSweep(plan);
        std::int32_t runNumber = 0;
        for (std::size_t s = 0; s < plan.Settings.size(); ++s) {
            std::vector<double> energies, fractions, means;
            double squaredErrors = 0.0;
            std::size_t withError = 0;
            const gas::ExperimentRecord* first = nullptr;
            for (const gas::SweepRun& run : results) {
                if (run.Setting != s) continue;
                if (run.Run.End != gas::RunEnd::Finished) return Fail(run.Run.Refusal);
                if (!first) first = &run.Record;
                energies.push_back(run.Record.Result.TotalEnergy);
                fractions.push_back(run.Record.Result.FractionRejected);
                const montecarlo::MeanAndError& mean = run.Record.Result.MeanEnergy;
                means.push_back(mean.Mean);
                if (mean.ErrorKnown) {
                    ++withError;
                    squaredErrors += mean.StandardError * mean.StandardError;
                }
                WriteRunOutputs(outputs, ++runNumber, run.Record, traceText, rdfText);
            }
            const montecarlo::MeanAndDeviation energy = montecarlo::Describe(energies);
            const montecarlo::MeanAndDeviation fraction = montecarlo::Describe(fractions);
            // The spread of the runs' last configurations: a standard
            // deviation of the runs, not an error of anything.
            std::cout << first->Species << "  T = " << Short(first->Temperature)
                      << " K  box = " << first->BoxAngstroms << " A  runs = " << energies.size()
                      << "  Energy: mean " << Short(energy.Mean) << " K, standard deviation "
                      << Short(energy.StandardDeviation) << " K  Fraction Rejected: mean "
                      << Short(fraction.Mean) << ", standard deviation "
                      << Short(fraction.StandardDeviation) << "  ["
                      << gas::GeneratorName(options.Kind) << " generator";
            if (options.Kind == gas::Generator::Independent) {
                const std::uint64_t firstSeed = first->Result.Seed;
                std::cout << ", seed" << (energies.size() > 1 ? "s " : " ") << firstSeed;
                if (energies.size() > 1) std::cout << ".." << firstSeed + energies.size() - 1;
            }
            if (options.Model.HardCore) std::cout << ", hard core";
            if (options.Model.MinimumImage) std::cout << ", minimum image";
            std::cout << "]\n";
            // The runs' means against the errors they print: if the errors
            // are honest, the means scatter about as much as one says.
            if (averageFrom > 0 || averageFromData) {
                std::cout << "  mean energy over the part averaged: mean "
                          << Short(montecarlo::Describe(means).Mean) << " K, standard deviation "
                          << Short(montecarlo::Describe(means).StandardDeviation) << " K";
                if (withError > 0)
                    std::cout << "; rms of the errors printed "
                              << Short(std::sqrt(squaredErrors / static_cast<double>(withError)))
                              << " K";
                std::cout << " (" << withError << " of " << means.size()
                          << " runs long enough for an error)\n";
            }
        }
    }
    if (outputs.trace) {
        std::ostream& out = traceFile ? static_cast<std::ostream&>(traceOut) : std::cout;
        if (!traceFile) out << '\n';
        out << gas::TraceCsvHeader() << '\n' << traceText.str();
    }
    if (outputs.rdf) {
        std::ostream& out = rdfFile ? static_cast<std::ostream&>(rdfOut) : std::cout;
        if (!rdfFile) out << '\n';
        out << gas::PairCorrelationCsvHeader() << '\n' << rdfText.str();
    }
    std::cout.flush();
    if ((traceFile && !traceOut.flush()) || (rdfFile && !rdfOut.flush()) ||
        (csvFile && !csvOut.flush())) {
        std::cerr << "tamrix-gas: an output file could not be written completely.\n";
        return 1;
    }
    return 0;
}
