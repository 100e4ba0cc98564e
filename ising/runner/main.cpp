// tamrix-ising: the Ising magnet as an experiment from the command line: one
// run's line, or an M(T) table over a list of temperatures, with CSV and trace
// files for plotting, in an external field if asked. With no options but a
// temperature it makes the moves of the window's "Simple Ising Magnet" run
// after a program start. Every check that can refuse a command comes before
// any output is opened, and files take their new contents whole or not at all.
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <iostream>
#include <new>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "ising/ExactSolution.h"
#include "ising/Experiment.h"
#include "ising/ExperimentFiles.h"
#include "ising/FiniteSizeScaling.h"
#include "montecarlo/ParallelMap.h"
#include "montecarlo/Statistics.h"
#include "platform/decimal/Decimal.h"
#include "platform/memory/AvailableMemory.h"
#include "platform/outputfile/OutputFile.h"
#include "platform/runtime/Runtime.h"

namespace {

constexpr int kRefused = 2;  // a bad option or value; nothing was run or written
constexpr int kFailed = 1;   // a run or a write failed; files keep what they held

constexpr std::int64_t kMostRuns = 100'000;
constexpr std::int64_t kMostTraceRows = 20'000'000;
constexpr std::int64_t kClusterSweeps = 1000;

struct Options {
    ising::ExperimentSettings Base;
    std::vector<double> Temperatures;
    bool TemperatureList = false;
    bool SingleTemperature = false;
    std::optional<std::string> TemperatureText;  // --temperature as given
    std::optional<std::int64_t> Sweeps;
    std::optional<std::int64_t> Steps;
    std::optional<std::int64_t> Equilibration;
    bool EquilibrationFromData = false;
    bool SeedGiven = false;
    bool GeneratorGiven = false;
    bool AlgorithmGiven = false;
    bool Moments = false;
    // --sizes, ascending; empty for the one lattice of --size.
    std::vector<int> Sizes;
    bool SizeGiven = false;
    int Repeat = 1;
    unsigned Threads = 0;
    std::optional<std::string> TracePath;
    std::optional<std::string> CsvPath;
};

struct UsageError {
    std::string Message;
};

std::string Format(const char* pattern, double value) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

// A whole number written in decimal digits only, within the bounds.
std::int64_t ParseWhole(std::string_view option, std::string_view text, std::int64_t lowest,
                        std::int64_t highest) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
        value < lowest || value > highest)
        throw UsageError{std::string(option) + ": \"" + std::string(text) +
                         "\" is not a whole number from " + std::to_string(lowest) + " to " +
                         std::to_string(highest)};
    return value;
}

double ParseNumber(std::string_view option, std::string_view text) {
    double value = 0.0;
    if (!platform::ReadDecimal(text, value) || !std::isfinite(value))
        throw UsageError{std::string(option) + ": \"" + std::string(text) +
                         "\" is not a temperature; give a number such as 2.27"};
    return value;
}

double ParseField(std::string_view option, std::string_view text) {
    double value = 0.0;
    if (!platform::ReadDecimal(text, value) || !std::isfinite(value) ||
        std::abs(value) > ising::LargestField)
        throw UsageError{std::string(option) + ": \"" + std::string(text) +
                         "\" is not a field; give a number from -100 to 100"};
    return value;
}

double ParseTemperature(std::string_view option, std::string_view text) {
    const double value = ParseNumber(option, text);
    if (value < ising::LowestTemperature)
        throw UsageError{std::string(option) + ": \"" + std::string(text) +
                         "\" is not a temperature; give a number of at least 0.1"};
    return value;
}

// The items of a comma-separated list, none of them empty.
std::vector<std::string_view> ListItems(std::string_view option, std::string_view list) {
    if (list.empty()) throw UsageError{std::string(option) + ": the list is empty"};
    std::vector<std::string_view> items;
    std::size_t from = 0;
    while (true) {
        const std::size_t comma = list.find(',', from);
        const std::string_view item = list.substr(from, comma - from);
        if (item.empty())
            throw UsageError{std::string(option) + ": \"" + std::string(list) +
                             "\" has an empty entry; separate numbers by single commas"};
        items.push_back(item);
        if (comma == std::string_view::npos) return items;
        from = comma + 1;
    }
}

// One option: its name, the value it takes (empty for a switch), its text in
// --help (lines after the first start with a line feed), and what it sets. A
// new option is one entry here.
struct Option {
    std::string_view Name;
    std::string_view Value;
    std::string_view Help;
    std::function<void(Options&, std::string_view option, std::string_view value)> Set;
};

const std::vector<Option>& OptionTable() {
    static const std::vector<Option> table = {
        {"--temperature", "T",
         "temperature in units of J/k; below 0.1 the run is made\nat 0.1, as the window makes it",
         [](Options& o, std::string_view option, std::string_view value) {
             // The window raises what is below its floor; so does the runner, saying so.
             o.Temperatures = {std::max(ParseNumber(option, value), ising::LowestTemperature)};
             o.TemperatureText = std::string(value);
             o.SingleTemperature = true;
         }},
        {"--temperatures", "LIST", "comma-separated temperatures: prints an M(T) table",
         [](Options& o, std::string_view option, std::string_view list) {
             for (const std::string_view item : ListItems(option, list))
                 o.Temperatures.push_back(ParseTemperature(option, item));
             o.TemperatureList = true;
         }},
        {"--field", "H",
         "external field in units of J, -100 to 100 (default 0);\npositive favours up spins",
         [](Options& o, std::string_view option, std::string_view value) {
             o.Base.Field = ParseField(option, value);
         }},
        {"--size", "L", "lattice edge, 2 to 1000 (default 20)",
         [](Options& o, std::string_view option, std::string_view value) {
             o.Base.Edge = static_cast<int>(ParseWhole(option, value, ising::SmallestExperimentEdge,
                                                       ising::LargestExperimentEdge));
             o.SizeGiven = true;
         }},
        {"--sizes", "LIST",
         "comma-separated lattice edges, each run at every\ntemperature for --sweeps: a table "
         "row per edge and\ntemperature with the moments, and where U4 of\nsuccessive edges "
         "cross",
         [](Options& o, std::string_view option, std::string_view list) {
             for (const std::string_view item : ListItems(option, list)) {
                 const int edge = static_cast<int>(ParseWhole(
                     option, item, ising::SmallestExperimentEdge, ising::LargestExperimentEdge));
                 if (std::find(o.Sizes.begin(), o.Sizes.end(), edge) != o.Sizes.end())
                     throw UsageError{"--sizes: " + std::to_string(edge) + " is given twice"};
                 o.Sizes.push_back(edge);
             }
             std::sort(o.Sizes.begin(), o.Sizes.end());
         }},
        {"--start", "half|up|random", "starting lattice (default half: lower half up)",
         [](Options& o, std::string_view, std::string_view start) {
             if (start == "half")
                 o.Base.Start = ising::StartPattern::Half;
             else if (start == "up")
                 o.Base.Start = ising::StartPattern::Up;
             else if (start == "random")
                 o.Base.Start = ising::StartPattern::Random;
             else
                 throw UsageError{"--start: unknown start \"" + std::string(start) +
                                  "\"; choose half, up or random"};
         }},
        {"--steps", "S", "length in single-spin steps (default 3000)",
         [](Options& o, std::string_view option, std::string_view value) {
             o.Steps = ParseWhole(option, value, 1, INT64_MAX / 2);
         }},
        {"--sweeps", "S", "length in sweeps of L x L steps (instead of --steps)",
         [](Options& o, std::string_view option, std::string_view value) {
             o.Sweeps = ParseWhole(option, value, 1, ising::LargestSweepCount);
         }},
        {"--equilibration", "S|auto",
         "whole sweeps left out of the averages, or auto: as\nmany as the run's own series show "
         "to be settling\n(default: the first fifth of the whole sweeps)",
         [](Options& o, std::string_view option, std::string_view value) {
             o.EquilibrationFromData = value == "auto";
             if (o.EquilibrationFromData) return;
             try {
                 o.Equilibration = ParseWhole(option, value, 0, ising::LargestSweepCount);
             } catch (const UsageError& error) {
                 throw UsageError{error.Message + ", nor auto"};
             }
         }},
        {"--generator", "program|independent",
         "\nprogram: the window's generator, continued from run to\nrun as successive clicks "
         "do (default); independent:\nxoshiro256**, run k of a sweep seeded with N + k",
         [](Options& o, std::string_view, std::string_view generator) {
             o.GeneratorGiven = true;
             if (generator == "program")
                 o.Base.Generator = ising::GeneratorKind::Program;
             else if (generator == "independent")
                 o.Base.Generator = ising::GeneratorKind::Independent;
             else
                 throw UsageError{"--generator: unknown generator \"" + std::string(generator) +
                                  "\"; choose program or independent"};
         }},
        {"--seed", "N", "the independent generator's 64-bit seed (default 20261215)",
         [](Options& o, std::string_view, std::string_view text) {
             std::uint64_t seed = 0;
             const auto [end, error] =
                 std::from_chars(text.data(), text.data() + text.size(), seed);
             if (text.empty() || error != std::errc() || end != text.data() + text.size())
                 throw UsageError{"--seed: \"" + std::string(text) +
                                  "\" is not a whole number from 0 to 18446744073709551615"};
             o.Base.Seed = seed;
             o.SeedGiven = true;
         }},
        {"--algorithm", "metropolis|wolff|swendsen-wang",
         "\nhow spins move; a sweep is the unit of a run's length\nand of tau_int: metropolis "
         "(default), L x L\nsingle-spin steps; wolff, single-cluster flips that turn\nover about "
         "L x L spins (their number is measured at\nthe start and printed); swendsen-wang, one "
         "update of\nevery cluster. The cluster updates: zero field only,\nthe independent "
         "generator, whole sweeps (default 1000)",
         [](Options& o, std::string_view, std::string_view name) {
             const std::optional<ising::Algorithm> algorithm = ising::AlgorithmNamed(name);
             if (!algorithm)
                 throw UsageError{"--algorithm: unknown algorithm \"" + std::string(name) +
                                  "\"; choose metropolis, wolff or swendsen-wang"};
             o.Base.Update = *algorithm;
             o.AlgorithmGiven = true;
         }},
        {"--moments", "", "also <m^2>, <m^4>, the Binder cumulant U4 and the chi\nof m",
         [](Options& o, std::string_view, std::string_view) { o.Moments = true; }},
        {"--repeat", "R", "R runs per temperature: mean and standard deviation",
         [](Options& o, std::string_view option, std::string_view value) {
             o.Repeat = static_cast<int>(ParseWhole(option, value, 1, 10000));
         }},
        {"--trace", "FILE", "M and E after every sweep to FILE (- for standard output)",
         [](Options& o, std::string_view, std::string_view value) {
             if (value.empty())
                 throw UsageError{"--trace needs a file name, or - for standard output"};
             o.TracePath = std::string(value);
         }},
        {"--csv", "FILE", "one row per run: every input, the seed, every observable",
         [](Options& o, std::string_view, std::string_view value) {
             if (value.empty()) throw UsageError{"--csv needs a file name"};
             o.CsvPath = std::string(value);
         }},
        {"--threads", "N", "runs at once (default 0: one per core)",
         [](Options& o, std::string_view option, std::string_view value) {
             o.Threads = static_cast<unsigned>(ParseWhole(option, value, 0, 256));
         }},
    };
    return table;
}

std::string Usage() {
    std::string usage =
        "usage: tamrix-ising --temperature T | --temperatures T1,T2,... [options]\n";
    for (const Option& option : OptionTable())
        usage += platform::OptionHelpLine(option.Name, option.Value, option.Help, 25, 1);
    usage += platform::OptionHelpLine("--help", "", "this text", 25, 1);
    usage +=
        "Each option is given at most once. Observables are per spin over the whole sweeps\n"
        "after equilibration: <|m|>, <E>/N, C = N(<e^2>-<e>^2)/T^2 and\n"
        "chi = N(<m^2>-<|m|>^2)/T; in a field also <m>, and the energy includes the\n"
        "field's part -hM. Each error is one standard error from the series' integrated\n"
        "autocorrelation time tau_int (C and chi by a jackknife, free of the short-run\n"
        "bias); where the run is too short to know it, the line says so and how many\n"
        "sweeps would do.\n"
        "With --moments, --algorithm or --sizes the lines, the table and the CSV also\n"
        "give <m^2>, <m^4>, the Binder cumulant U4 = 1-<m^4>/(3<m^2>^2) (jackknifed)\n"
        "and chi_m = N<m^2>/T, the susceptibility of m itself (in a field\n"
        "N(<m^2>-<m>^2)/T); chi stays that of |m|. tau_int is in the algorithm's\n"
        "sweeps; a Wolff run also gives it in cluster flips.\n"
        "Exit status: 0 when the runs completed and everything was written; 1 when a run\n"
        "or a write failed (a file then keeps what it held); 2 for a bad option or value\n"
        "(nothing is run or written).\n";
    return usage;
}

Options Parse(int argc, char** argv) {
    Options options;
    std::set<std::string_view> given;
    for (int i = 1; i < argc; ++i) {
        const std::string_view name = argv[i];
        const Option* option = nullptr;
        for (const Option& candidate : OptionTable())
            if (candidate.Name == name) option = &candidate;
        if (!option) throw UsageError{"unknown option \"" + std::string(name) + "\""};
        if (!given.insert(option->Name).second)
            throw UsageError{std::string(name) + " is given twice; give each option once"};
        if (option->Value.empty()) {
            option->Set(options, option->Name, {});
            continue;
        }
        if (i + 1 >= argc) throw UsageError{std::string(name) + " needs a value"};
        option->Set(options, option->Name, argv[++i]);
    }
    if (options.Temperatures.empty())
        throw UsageError{"give --temperature T or --temperatures T1,T2,..."};
    if (options.SingleTemperature && options.TemperatureList)
        throw UsageError{"give either --temperature or --temperatures, not both"};
    if (options.Steps && options.Sweeps)
        throw UsageError{"give either --steps or --sweeps, not both"};
    const bool cluster = options.Base.Update != ising::Algorithm::Metropolis;
    // The cluster updates draw from the independent generator only.
    if (cluster && !options.GeneratorGiven)
        options.Base.Generator = ising::GeneratorKind::Independent;
    if (options.SeedGiven && options.Base.Generator != ising::GeneratorKind::Independent)
        throw UsageError{
            "--seed applies only to --generator independent; the program's "
            "generator has no seed"};
    if (!options.Sizes.empty()) {
        if (options.SizeGiven) throw UsageError{"give either --size or --sizes, not both"};
        if (options.Steps)
            throw UsageError{
                "with --sizes give the length in --sweeps: a number of steps is a different "
                "number of sweeps on each size"};
        if (!options.Sweeps && !cluster)
            throw UsageError{"with --sizes give the length in --sweeps"};
        // The largest lattice stands for them all in the checks and the memory plan.
        options.Base.Edge = options.Sizes.back();
    }
    const std::int64_t sites = ising::SiteCount(options.Base);
    // The window's 3000 steps are no length for a cluster run.
    if (cluster && !options.Steps && !options.Sweeps) options.Sweeps = kClusterSweeps;
    if (options.Sweeps) options.Base.Steps = *options.Sweeps * sites;
    if (options.Steps) options.Base.Steps = *options.Steps;
    options.Base.Temperature = options.Temperatures.front();
    options.Base.EquilibrationSweeps =
        options.Equilibration ? *options.Equilibration : ising::DefaultEquilibration(options.Base);
    options.Base.EquilibrationFromData = options.EquilibrationFromData;
    if (const std::string problem = ising::CheckSettings(options.Base); !problem.empty())
        throw UsageError{problem};
    // The table keeps every run's averages, and the trace is written row by
    // row: these bounds keep a mistyped command from running for days.
    const std::int64_t runs = static_cast<std::int64_t>(options.Temperatures.size()) *
                              options.Repeat * std::max<std::int64_t>(1, std::ssize(options.Sizes));
    if (runs > kMostRuns)
        throw UsageError{std::to_string(runs) + " runs (temperatures times --repeat" +
                         (options.Sizes.empty() ? "" : " times sizes") +
                         ") are too many; "
                         "at most " +
                         std::to_string(kMostRuns)};
    const std::int64_t rows = runs * (ising::WholeSweeps(options.Base) + 1);
    if (options.TracePath && rows > kMostTraceRows)
        throw UsageError{"the trace would have up to " + std::to_string(rows) + " rows; at most " +
                         std::to_string(kMostTraceRows) + " are written by one command"};
    if (options.CsvPath && *options.CsvPath == "-" && options.TracePath &&
        *options.TracePath == "-")
        throw UsageError{"--csv and --trace cannot both go to standard output"};
    if (options.CsvPath && options.TracePath && *options.CsvPath != "-" &&
        *options.TracePath != "-" && platform::SameFile(*options.CsvPath, *options.TracePath))
        throw UsageError{"--csv and --trace name the same file \"" + *options.TracePath +
                         "\"; give each output a file of its own"};
    return options;
}

// The moments, U4 and chi_m are printed (and written) when asked for, by
// name or by choosing an algorithm or sizes.
bool ShowMoments(const Options& options) {
    return options.Moments || options.AlgorithmGiven || !options.Sizes.empty();
}

std::string GeneratorText(const ising::ExperimentSettings& settings, bool sweep) {
    std::string text = "generator " + std::string(ising::GeneratorName(settings.Generator));
    if (settings.Generator == ising::GeneratorKind::Independent)
        text += ", seed " + std::to_string(settings.Seed) + (sweep ? " + run" : "");
    return text;
}

// Which sweeps the averages cover, and how their start was found.
std::string AveragedSweeps(const ising::ExperimentResult& result) {
    const ising::Observables& a = result.Averages;
    const std::int64_t whole = ising::WholeSweeps(result.Settings);
    std::string text = "averages over sweeps " + std::to_string(a.EquilibrationSweeps + 1) +
                       " to " + std::to_string(whole);
    if (a.EquilibrationFromData)
        text += " (the first " + std::to_string(a.EquilibrationSweeps) +
                " left out, as the series chose)";
    return text;
}

std::string AlgorithmText(const ising::ExperimentSettings& settings) {
    return std::string(ising::AlgorithmName(settings.Update));
}

// The averages that come on request, as the table of columns declares them.
std::vector<const ising::Column*> RequestedAverages() {
    std::vector<const ising::Column*> averages;
    for (const ising::Column& column : ising::Columns())
        if (column.OnRequest && column.Average) averages.push_back(&column);
    return averages;
}

// The moments' lines, asked for by --moments, --algorithm or --sizes.
std::string MomentLines(const ising::ExperimentResult& result) {
    const montecarlo::SampleSpacing sweeps = ising::SweepSpacing(result.Averages);
    std::string lines;
    for (const ising::Column* column : RequestedAverages())
        lines += std::string(column->Label) + " = " +
                 montecarlo::ValueWithError(result.Averages.*column->Average, sweeps) + "\n";
    return lines;
}

// What a sweep of the algorithm was in this run: for Wolff the flips and
// the spins they turned, and tau_int of |m| in flips beside its sweeps.
std::string UpdateLine(const ising::ExperimentResult& result) {
    const ising::ExperimentSettings& s = result.Settings;
    const double sweeps = static_cast<double>(ising::WholeSweeps(s));
    const double turned =
        static_cast<double>(result.Accepted) / static_cast<double>(s.Steps);  // per site a sweep
    switch (s.Update) {
        case ising::Algorithm::Metropolis:
            return "metropolis: " + Format("%.3g", turned) +
                   " of the attempted flips accepted; a sweep is L x L attempted flips\n";
        case ising::Algorithm::Wolff:
            return "wolff: a sweep is " + Format("%.4g", result.FlipsPerSweep) +
                   " cluster flips (measured at the start), which turned " +
                   Format("%.3g", turned) + " x L x L spins a sweep in this run (mean cluster " +
                   Format("%.4g", static_cast<double>(result.Accepted) /
                                      std::max<double>(1.0, static_cast<double>(result.Clusters))) +
                   " spins); tau_int of |m| " +
                   Format("%.3g", result.Averages.AbsMagnetisation.TauInt) + " sweeps = " +
                   Format("%.3g", result.Averages.AbsMagnetisation.TauInt * result.FlipsPerSweep) +
                   " flips\n";
        case ising::Algorithm::SwendsenWang:
            return "swendsen-wang: a sweep is one update of every cluster (" +
                   Format("%.4g", static_cast<double>(result.Clusters) / std::max(sweeps, 1.0)) +
                   " clusters a sweep), which turned " + Format("%.3g", turned) +
                   " x L x L spins a sweep\n";
    }
    return {};
}

// The run's lines: the window's last status text, each average with its error
// (or why it has none), the sweeps averaged with everything needed to repeat
// the run, and a warning when the part averaged still drifts.
std::string ResultLines(const ising::ExperimentResult& result, bool moments) {
    const ising::ExperimentSettings& s = result.Settings;
    const ising::Observables& a = result.Averages;
    const float fraction = static_cast<float>(static_cast<double>(result.FinalUpCount) /
                                              static_cast<double>(ising::SiteCount(s)));
    const montecarlo::SampleSpacing sweeps = ising::SweepSpacing(a);
    // In no field the lines are those without <m> and h.
    const bool field = s.Field != 0.0;
    std::string text =
        "n+/n = " + platform::NumberText(fraction) + "\n" +
        "<|m|> = " + montecarlo::ValueWithError(a.AbsMagnetisation, sweeps) + "\n" +
        (field ? "<m> = " + montecarlo::ValueWithError(a.Magnetisation, sweeps) + "\n"
               : std::string()) +
        "<E>/N = " + montecarlo::ValueWithError(a.EnergyPerSpin, sweeps) + "\n" +
        "C = " + montecarlo::ValueWithError(a.HeatCapacity, sweeps) + "\n" +
        "chi = " + montecarlo::ValueWithError(a.Susceptibility, sweeps) + "\n" +
        (moments ? MomentLines(result) : std::string()) + AveragedSweeps(result) +
        "; L = " + std::to_string(s.Edge) + ", T = " + ising::ShortestText(s.Temperature) +
        (field ? ", h = " + ising::ShortestText(s.Field) : std::string()) + ", start " +
        std::string(ising::StartName(s.Start)) + ", " + std::to_string(s.Steps) + " steps, " +
        GeneratorText(s, false) + (moments ? ", algorithm " + AlgorithmText(s) : std::string()) +
        "\n" + (moments ? UpdateLine(result) : std::string());
    if (a.UnvisitedWeight > 0.0) text += "warning: " + ising::UnvisitedWarning(a) + "\n";
    if (a.Drifts)
        text +=
            "warning: <|m|> or <E>/N still drifts over these sweeps (the first and second "
            "halves differ by more than 3 standard errors): run longer\n";
    return text;
}

std::string Cell(const std::string& text, std::size_t width) {
    return text.size() >= width ? text + " " : text + std::string(width - text.size(), ' ');
}

// Where U4 of each size and the next cross, under the table, beside the
// infinite lattice's Tc that the crossings close in on.
void PrintCrossings(const Options& options,
                    const std::vector<montecarlo::MeanAndError>& cumulants) {
    const std::size_t count = options.Temperatures.size();
    for (std::size_t s = 0; s + 1 < options.Sizes.size(); ++s) {
        const std::span<const montecarlo::MeanAndError> all(cumulants);
        const ising::CumulantCrossing crossing =
            ising::CrossingOf(options.Temperatures, all.subspan(s * count, count),
                              all.subspan((s + 1) * count, count));
        std::cout << "# U4 of L = " << options.Sizes[s] << " and " << options.Sizes[s + 1];
        if (!crossing.Found) {
            std::cout << " do not cross between the temperatures given\n";
            continue;
        }
        std::cout << " cross at T = " << Format("%.5f", crossing.Temperature);
        if (crossing.ErrorKnown)
            std::cout << " \u00b1 " << Format("%.5f", crossing.Error);
        else
            std::cout << " (no error: a run there is too short for one)";
        std::cout << ", U4 = " << Format("%.4f", crossing.Cumulant)
                  << "; the infinite lattice's Tc = "
                  << Format("%.5f", ising::CriticalTemperature()) << "\n";
    }
}

void PrintTable(const Options& options, const std::vector<ising::ExperimentResult>& results) {
    const ising::ExperimentSettings& base = options.Base;
    const bool repeated = options.Repeat > 1;
    const bool chosen = base.EquilibrationFromData;
    const bool field = base.Field != 0.0;
    const bool sized = !options.Sizes.empty();
    const bool moments = ShowMoments(options);
    std::cout << "# L = ";
    if (sized) {
        for (std::size_t i = 0; i < options.Sizes.size(); ++i)
            std::cout << (i ? ", " : "") << options.Sizes[i];
    } else {
        std::cout << base.Edge;
    }
    if (field) std::cout << ", h = " << ising::ShortestText(base.Field);
    std::cout << ", start " << ising::StartName(base.Start) << ", ";
    if (sized)
        std::cout << ising::WholeSweeps(base) << " sweeps each, ";
    else
        std::cout << base.Steps << " steps (" << ising::WholeSweeps(base) << " whole sweeps), ";
    if (chosen)
        std::cout << "averages from the sweep each run's series chose (column from)";
    else
        std::cout << "averages over sweeps " << base.EquilibrationSweeps + 1 << " to "
                  << ising::WholeSweeps(base);
    std::cout << ", " << GeneratorText(base, results.size() > 1);
    if (moments) std::cout << ", algorithm " << AlgorithmText(base);
    if (repeated) std::cout << "; mean and standard deviation of " << options.Repeat << " runs";
    std::cout << '\n';
    const char* spread = repeated ? "sd" : "err";
    std::vector<std::string> names = {"T"};
    if (sized) names.insert(names.begin(), "L");
    if (chosen && !repeated) names.push_back("from");
    std::vector<std::string_view> columns = {"<|m|>", "<m>", "<E>/N", "C", "chi"};
    if (moments)
        for (const ising::Column* column : RequestedAverages()) columns.push_back(column->Label);
    for (const std::string_view name : columns) {
        if (name == "<m>" && !field) continue;
        names.emplace_back(name);
        names.push_back(spread);
    }
    std::string header;
    for (const std::string& name : names) header += Cell(name, 12);
    while (!header.empty() && header.back() == ' ') header.pop_back();
    std::cout << header << '\n';
    std::int64_t longest = 0;  // the sweeps the shortest run asks for, where one is too short
    bool drifting = false;
    const std::size_t points =
        options.Temperatures.size() * std::max<std::size_t>(1, options.Sizes.size());
    // U4 of every point, for the crossings.
    std::vector<montecarlo::MeanAndError> cumulants;
    for (std::size_t point = 0; point < points; ++point) {
        const std::size_t first = point * static_cast<std::size_t>(options.Repeat);
        // The columns in the table's order; <m> only in a field.
        const auto observed = [field, moments](const ising::Observables& a) {
            std::vector<const montecarlo::MeanAndError*> all = {
                &a.AbsMagnetisation, &a.EnergyPerSpin, &a.HeatCapacity, &a.Susceptibility};
            if (field) all.insert(all.begin() + 1, &a.Magnetisation);
            if (moments)
                for (const ising::Column* column : RequestedAverages())
                    all.push_back(&(a.*column->Average));
            return all;
        };
        const std::size_t count = observed(results[first].Averages).size();
        std::string row =
            (sized ? Cell(std::to_string(results[first].Settings.Edge), 12) : std::string()) +
            Cell(ising::ShortestText(results[first].Settings.Temperature), 12);
        if (!repeated) {
            const ising::Observables& a = results[first].Averages;
            if (chosen) row += Cell(std::to_string(a.EquilibrationSweeps + 1), 12);
            for (const montecarlo::MeanAndError* v : observed(a)) {
                row += Cell(Format("%.6g", v->Mean), 12) +
                       Cell(v->ErrorKnown ? Format("%.2g", v->StandardError) : "too short", 12);
                if (!v->ErrorKnown)
                    longest =
                        std::max(longest, montecarlo::RunLengthNeeded(*v, ising::SweepSpacing(a)));
            }
            drifting = drifting || a.Drifts;
            if (a.Drifts) row += "drifts";
            cumulants.push_back(a.BinderCumulant);
        } else {
            // The spread of the repeats gives U4 its error for the crossings.
            std::vector<double> values;
            for (int run = 0; run < options.Repeat; ++run)
                values.push_back(results[first + run].Averages.BinderCumulant.Mean);
            const montecarlo::MeanAndDeviation described = montecarlo::Describe(values);
            montecarlo::MeanAndError u;
            u.Mean = described.Mean;
            u.StandardError = described.StandardDeviation / std::sqrt(double(options.Repeat));
            u.ErrorKnown = true;
            cumulants.push_back(u);
            for (std::size_t column = 0; column < count; ++column) {
                std::vector<double> values;
                for (int run = 0; run < options.Repeat; ++run)
                    values.push_back(observed(results[first + run].Averages)[column]->Mean);
                const montecarlo::MeanAndDeviation described = montecarlo::Describe(values);
                row += Cell(Format("%.6g", described.Mean), 12) +
                       Cell(Format("%.2g", described.StandardDeviation), 12);
            }
        }
        while (!row.empty() && row.back() == ' ') row.pop_back();
        std::cout << row << '\n';
    }
    if (longest > 0)
        std::cout << "# too short: those runs are too short for an error bar; run at least "
                  << longest << " sweeps\n";
    if (drifting)
        std::cout << "# drifts: <|m|> or <E>/N of that run still drifts (its halves differ by "
                     "more than 3 standard errors); run longer\n";
    if (sized) PrintCrossings(options, cumulants);
}

int Fail(const std::string& message, int code = kRefused) {
    std::cerr << "tamrix-ising: " << message << '\n';
    return code;
}

std::string Megabytes(std::int64_t bytes) {
    // The thousands format writes nothing at all for 0.
    return bytes <= 0 ? "0" : platform::FormatThousands((bytes + 999999) / 1000000, ",");
}

// A duration in the largest unit that keeps it readable.
std::string Duration(double seconds) {
    const struct {
        double Seconds;
        const char* Unit;
    } units[] = {{365.25 * 86400, "years"}, {86400, "days"}, {3600, "hours"}, {60, "minutes"}};
    for (const auto& unit : units)
        if (seconds >= 2 * unit.Seconds) return Format("%.3g ", seconds / unit.Seconds) + unit.Unit;
    return Format("%.0f seconds", seconds);
}

// A command of many spin flips is said up front, with the time it will take
// here: a short run of the same lattice measures this machine's pace (about
// a quarter of a second), and the command then goes on.
void NoteLongCommand(const Options& options, std::size_t runCount, unsigned atOnce) {
    const double flips = static_cast<double>(options.Base.Steps) * static_cast<double>(runCount);
    if (flips < 1e10) return;  // minutes at most on any machine this runs on
    ising::ExperimentSettings probe = options.Base;
    probe.Steps = std::min<std::int64_t>(probe.Steps, ising::SiteCount(probe) * 64);
    probe.EquilibrationSweeps = 0;
    probe.EquilibrationFromData = false;
    ising::ExperimentRun run(probe);
    const auto start = std::chrono::steady_clock::now();
    std::int64_t done = 0;
    double seconds = 0;
    while (seconds < 0.25 && !run.Finished()) {
        done += run.Advance(1 << 16);
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    if (done == 0 || seconds <= 0) return;
    const double perSecond = static_cast<double>(done) / seconds;
    const double estimate = flips / (perSecond * std::max(1u, atOnce));
    if (estimate < 600) return;
    std::cerr << "tamrix-ising: this command makes " << Format("%.3g", flips)
              << " spin flips; at the " << Format("%.3g", perSecond)
              << " a second that one run makes on this machine (measured just now)"
              << (atOnce > 1 ? ", " + std::to_string(atOnce) + " runs at once," : std::string())
              << " it will take about " << Duration(estimate)
              << ". It goes on; Ctrl-C stops it, and the files keep what they held.\n";
}

// Where a table goes: a file that takes its new contents whole or not at all,
// or standard output as the rows come.
class Output {
  public:
    explicit Output(std::string option) : option_(std::move(option)) {}

    std::string Open(const std::string& path) {
        if (path == "-") return {};
        platform::OutputFileOpening opening = platform::OutputFile::Open(path);
        if (!opening.File) return opening.Error;
        file_.emplace(std::move(*opening.File));
        return {};
    }
    bool Write(std::string_view rows) {
        if (file_) return file_->Write(rows) || Failed(file_->Error());
        std::cout.write(rows.data(), static_cast<std::streamsize>(rows.size()));
        return std::cout.good() || Failed("writing standard output failed");
    }
    bool Sync() {
        if (file_) return file_->Sync() || Failed(file_->Error());
        return std::cout.flush().good() || Failed("writing standard output failed");
    }
    // The file, for the commit of both; none for standard output.
    platform::OutputFile* File() { return file_ ? &*file_ : nullptr; }
    const std::string& Option() const { return option_; }
    const std::string& Error() const { return error_; }

  private:
    bool Failed(const std::string& why) {
        error_ = option_ + ": " + why;
        return false;
    }
    std::string option_;
    std::optional<platform::OutputFile> file_;
    std::string error_;
};

int Main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        if (option == "--help" || option == "-h") {
            std::cout << Usage();
            return std::cout.flush() ? 0 : kFailed;
        }
    }
    Options options;
    try {
        options = Parse(argc, argv);
    } catch (const UsageError& error) {
        return Fail(error.Message + "\n(tamrix-ising --help lists the options)");
    }

    const std::vector<ising::ExperimentSettings> runs =
        options.Sizes.empty()
            ? ising::SweepSettings(options.Base, options.Temperatures, options.Repeat)
            : ising::SizeSweepSettings(options.Base, options.Sizes,
                                       ising::WholeSweeps(options.Base), options.Temperatures,
                                       options.Repeat);
    const bool keepTrace = options.TracePath.has_value();
    // Runs at once only as many as fit in memory; none fitting refuses.
    const std::int64_t bytesPerRun =
        ising::RunMemoryBytes(options.Base) + ising::ResultMemoryBytes(options.Base, keepTrace);
    const std::optional<std::int64_t> available = platform::AvailableMemory();
    const unsigned wanted = static_cast<unsigned>(
        std::min<std::size_t>(montecarlo::ThreadsAsked(options.Threads), runs.size()));
    const unsigned atOnce = montecarlo::RunsAtOnce(wanted, runs.size(), bytesPerRun, available);
    if (atOnce == 0)
        return Fail("a run of " + std::to_string(ising::WholeSweeps(options.Base)) +
                    " sweeps needs about " + Megabytes(bytesPerRun) +
                    " megabytes of memory for its sweep records, more than the " +
                    Megabytes(available.value_or(0)) + " megabytes available; give fewer sweeps");

    std::optional<Output> trace, csv;
    if (options.TracePath) trace.emplace("--trace");
    if (options.CsvPath) csv.emplace("--csv");
    if (trace)
        if (const std::string problem = trace->Open(*options.TracePath); !problem.empty())
            return Fail(problem);
    if (csv)
        if (const std::string problem = csv->Open(*options.CsvPath); !problem.empty())
            return Fail(problem);

    // Every refusal is behind us.
    if (atOnce < wanted)
        std::cerr << "tamrix-ising: " << wanted << " runs at once would need about "
                  << Megabytes(bytesPerRun * wanted) << " megabytes of memory, more than the "
                  << Megabytes(available.value_or(0)) << " megabytes available; " << atOnce
                  << " run at once.\n";
    if (options.TemperatureText &&
        ParseNumber("--temperature", *options.TemperatureText) < ising::LowestTemperature)
        std::cerr << "tamrix-ising: --temperature \"" << *options.TemperatureText
                  << "\" is below 0.1; the run is made at 0.1, as the window makes it.\n";

    NoteLongCommand(options, runs.size(), atOnce);
    const bool moments = ShowMoments(options);
    if ((trace && !trace->Write(ising::TraceHeader())) ||
        (csv && !csv->Write(ising::CsvHeader(moments))))
        return Fail(trace && !trace->Error().empty() ? trace->Error() : csv->Error(), kFailed);
    std::vector<ising::ExperimentResult> results;
    results.reserve(runs.size());
    std::string failure;
    const bool completed = ising::RunExperiments(
        runs, keepTrace, atOnce, [&](std::size_t index, ising::ExperimentResult&& result) {
            if (trace && !trace->Write(ising::TraceRows(index, result))) {
                failure = trace->Error();
                return false;
            }
            if (csv && !csv->Write(ising::CsvRow(index, result, moments))) {
                failure = csv->Error();
                return false;
            }
            // The table needs the averages only.
            result.Trace = {};
            results.push_back(std::move(result));
            return true;
        });
    if (!completed) return Fail(failure, kFailed);
    // Both outputs synced, and the lines on standard output, before either
    // file takes its place: a failure leaves both old files as they were.
    const std::vector<Output*> outputs = {trace ? &*trace : nullptr, csv ? &*csv : nullptr};
    for (Output* output : outputs)
        if (output && !output->Sync()) return Fail(output->Error(), kFailed);

    if (!options.TemperatureList && options.Repeat == 1 && options.Sizes.empty()) {
        std::cout << ResultLines(results.front(), moments);
    } else {
        PrintTable(options, results);
    }
    if (!std::cout.flush()) return Fail("writing standard output failed", kFailed);
    std::vector<std::pair<std::string, platform::OutputFile*>> files;
    for (Output* output : outputs)
        if (output && output->File()) files.emplace_back(output->Option(), output->File());
    if (const std::string problem = platform::CommitTogether(files); !problem.empty())
        return Fail(problem, kFailed);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return Main(argc, argv);
    } catch (const std::exception& error) {
        return Fail(platform::RunFailureText(error), kFailed);
    }
}
