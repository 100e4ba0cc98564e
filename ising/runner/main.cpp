// tamrix-ising: the Ising magnet as an experiment from the command line: one
// run's line, or an M(T) table over a list of temperatures, with CSV and trace
// files for plotting. With no options but a temperature it makes the moves of
// the window's "Simple Ising Magnet" run after a program start.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "ising/Experiment.h"
#include "ising/ExperimentFiles.h"
#include "montecarlo/Statistics.h"
#include "platform/runtime.h"

namespace {

constexpr const char* kUsage =
    "usage: tamrix-ising --temperature T | --temperatures T1,T2,... [options]\n"
    "  --temperature T        temperature in units of J/k, at least 0.1\n"
    "  --temperatures LIST    comma-separated temperatures: prints an M(T) table\n"
    "  --size L               lattice edge, 2 to 1000 (default 20)\n"
    "  --start half|up|random starting lattice (default half: lower half up)\n"
    "  --steps S              length in single-spin steps (default 3000)\n"
    "  --sweeps S             length in sweeps of L x L steps (instead of --steps)\n"
    "  --equilibration S|auto whole sweeps left out of the averages, or auto: as\n"
    "                         many as the run's own series show to be settling\n"
    "                         (default: the first fifth of the whole sweeps)\n"
    "  --generator program|independent\n"
    "                         program: the window's generator, continued from run to\n"
    "                         run as successive clicks do (default); independent:\n"
    "                         xoshiro256**, run k of a sweep seeded with N + k\n"
    "  --seed N               the independent generator's 64-bit seed (default 20261215)\n"
    "  --repeat R             R runs per temperature: mean +/- standard deviation\n"
    "  --trace FILE           M and E after every sweep to FILE (- for standard output)\n"
    "  --csv FILE             one row per run: every input, the seed, every observable\n"
    "  --threads N            runs at once (default 0: one per core)\n"
    "  --help                 this text\n"
    "Observables are per spin over the whole sweeps after equilibration: <|m|>, <E>/N,\n"
    "C = N(<e^2>-<e>^2)/T^2 and chi = N(<m^2>-<|m|>^2)/T. Each error is one standard\n"
    "error from the series' integrated autocorrelation time tau_int (C and chi by a\n"
    "jackknife, free of the short-run bias); where the run is too short to know it,\n"
    "the line says so and how many sweeps would do.\n";

struct Options {
    ising::ExperimentSettings Base;
    std::vector<double> Temperatures;
    bool TemperatureList = false;
    std::optional<std::int64_t> Sweeps;
    std::optional<std::int64_t> Steps;
    std::optional<std::int64_t> Equilibration;
    bool EquilibrationFromData = false;
    bool SeedGiven = false;
    int Repeat = 1;
    unsigned Threads = 0;
    std::optional<std::string> TracePath;
    std::optional<std::string> CsvPath;
};

constexpr std::int64_t kMostRuns = 100'000;
constexpr std::int64_t kMostTraceRows = 20'000'000;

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

double ParseTemperature(std::string_view option, std::string_view text) {
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
        !std::isfinite(value) || value < ising::LowestTemperature)
        throw UsageError{std::string(option) + ": \"" + std::string(text) +
                         "\" is not a temperature; give a number of at least 0.1"};
    return value;
}

Options Parse(int argc, char** argv) {
    Options options;
    bool singleTemperature = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        auto value = [&]() -> std::string_view {
            if (i + 1 >= argc) throw UsageError{std::string(option) + " needs a value"};
            return argv[++i];
        };
        if (option == "--temperature") {
            options.Temperatures = {ParseTemperature(option, value())};
            singleTemperature = true;
        } else if (option == "--temperatures") {
            const std::string_view list = value();
            options.Temperatures.clear();
            if (list.empty()) throw UsageError{"--temperatures: the list is empty"};
            std::size_t from = 0;
            while (true) {
                const std::size_t comma = list.find(',', from);
                const std::string_view item = list.substr(from, comma - from);
                if (item.empty())
                    throw UsageError{"--temperatures: \"" + std::string(list) +
                                     "\" has an empty entry; separate numbers by single commas"};
                options.Temperatures.push_back(ParseTemperature(option, item));
                if (comma == std::string_view::npos) break;
                from = comma + 1;
            }
            options.TemperatureList = true;
        } else if (option == "--size") {
            options.Base.Edge = static_cast<int>(ParseWhole(
                option, value(), ising::SmallestExperimentEdge, ising::LargestExperimentEdge));
        } else if (option == "--start") {
            const std::string_view start = value();
            if (start == "half")
                options.Base.Start = ising::StartPattern::Half;
            else if (start == "up")
                options.Base.Start = ising::StartPattern::Up;
            else if (start == "random")
                options.Base.Start = ising::StartPattern::Random;
            else
                throw UsageError{"--start: unknown start \"" + std::string(start) +
                                 "\"; choose half, up or random"};
        } else if (option == "--steps") {
            options.Steps = ParseWhole(option, value(), 1, INT64_MAX / 2);
        } else if (option == "--sweeps") {
            options.Sweeps = ParseWhole(option, value(), 1, ising::LargestSweepCount);
        } else if (option == "--equilibration") {
            const std::string_view text = value();
            options.EquilibrationFromData = text == "auto";
            if (!options.EquilibrationFromData) {
                try {
                    options.Equilibration = ParseWhole(option, text, 0, ising::LargestSweepCount);
                } catch (const UsageError& error) {
                    throw UsageError{error.Message + ", nor auto"};
                }
            }
        } else if (option == "--generator") {
            const std::string_view generator = value();
            if (generator == "program")
                options.Base.Generator = ising::GeneratorKind::Program;
            else if (generator == "independent")
                options.Base.Generator = ising::GeneratorKind::Independent;
            else
                throw UsageError{"--generator: unknown generator \"" + std::string(generator) +
                                 "\"; choose program or independent"};
        } else if (option == "--seed") {
            const std::string_view text = value();
            std::uint64_t seed = 0;
            const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seed);
            if (text.empty() || error != std::errc() || end != text.data() + text.size())
                throw UsageError{"--seed: \"" + std::string(text) +
                                 "\" is not a whole number from 0 to 18446744073709551615"};
            options.Base.Seed = seed;
            options.SeedGiven = true;
        } else if (option == "--repeat") {
            options.Repeat = static_cast<int>(ParseWhole(option, value(), 1, 10000));
        } else if (option == "--threads") {
            options.Threads = static_cast<unsigned>(ParseWhole(option, value(), 0, 256));
        } else if (option == "--trace") {
            options.TracePath = std::string(value());
        } else if (option == "--csv") {
            options.CsvPath = std::string(value());
            if (options.CsvPath->empty()) throw UsageError{"--csv needs a file name"};
        } else {
            throw UsageError{"unknown option \"" + std::string(option) + "\""};
        }
    }
    if (options.Temperatures.empty())
        throw UsageError{"give --temperature T or --temperatures T1,T2,..."};
    if (singleTemperature && options.TemperatureList)
        throw UsageError{"give either --temperature or --temperatures, not both"};
    if (options.Steps && options.Sweeps)
        throw UsageError{"give either --steps or --sweeps, not both"};
    if (options.SeedGiven && options.Base.Generator != ising::GeneratorKind::Independent)
        throw UsageError{
            "--seed applies only to --generator independent; the program's "
            "generator has no seed"};
    if (options.TracePath && options.TracePath->empty())
        throw UsageError{"--trace needs a file name, or - for standard output"};
    const std::int64_t sites = ising::SiteCount(options.Base);
    if (options.Sweeps) options.Base.Steps = *options.Sweeps * sites;
    if (options.Steps) options.Base.Steps = *options.Steps;
    options.Base.Temperature = options.Temperatures.front();
    options.Base.EquilibrationSweeps =
        options.Equilibration ? *options.Equilibration : ising::DefaultEquilibration(options.Base);
    options.Base.EquilibrationFromData = options.EquilibrationFromData;
    if (const std::string problem = ising::CheckSettings(options.Base); !problem.empty())
        throw UsageError{problem};
    // Every run's result, and with --trace every run's trace, is held until
    // the sweep ends: these bounds keep that within a few gigabytes.
    const std::int64_t runs =
        static_cast<std::int64_t>(options.Temperatures.size()) * options.Repeat;
    if (runs > kMostRuns)
        throw UsageError{std::to_string(runs) +
                         " runs (temperatures times --repeat) are too many; "
                         "at most " +
                         std::to_string(kMostRuns)};
    const std::int64_t rows = runs * (ising::WholeSweeps(options.Base) + 1);
    if (options.TracePath && rows > kMostTraceRows)
        throw UsageError{"the trace would have up to " + std::to_string(rows) + " rows; at most " +
                         std::to_string(kMostTraceRows) + " can be written at once"};
    return options;
}

// Opens without truncating, so a refused run leaves an earlier file as it
// was, and leaves no empty file behind where there was none.
bool Writable(const std::string& path) {
    std::error_code error;
    const bool existed = std::filesystem::exists(path, error);
    const bool writable = static_cast<bool>(std::ofstream(path, std::ios::app));
    if (writable && !existed) std::filesystem::remove(path, error);
    return writable;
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

// The run's lines: the window's last status text, each average with its error
// (or why it has none), the sweeps averaged with everything needed to repeat
// the run, and a warning when the part averaged still drifts.
std::string ResultLines(const ising::ExperimentResult& result) {
    const ising::ExperimentSettings& s = result.Settings;
    const ising::Observables& a = result.Averages;
    const float fraction = static_cast<float>(static_cast<double>(result.FinalUpCount) /
                                              static_cast<double>(ising::SiteCount(s)));
    const montecarlo::SampleSpacing sweeps = ising::SweepSpacing(a);
    std::string text = "n+/n = " + platform::NumberText(fraction) + "\n" +
                       "<|m|> = " + montecarlo::ValueWithError(a.AbsMagnetisation, sweeps) + "\n" +
                       "<E>/N = " + montecarlo::ValueWithError(a.EnergyPerSpin, sweeps) + "\n" +
                       "C = " + montecarlo::ValueWithError(a.HeatCapacity, sweeps) + "\n" +
                       "chi = " + montecarlo::ValueWithError(a.Susceptibility, sweeps) + "\n" +
                       AveragedSweeps(result) + "; L = " + std::to_string(s.Edge) +
                       ", T = " + ising::ShortestText(s.Temperature) + ", start " +
                       std::string(ising::StartName(s.Start)) + ", " + std::to_string(s.Steps) +
                       " steps, " + GeneratorText(s, false) + "\n";
    if (a.Drifts)
        text +=
            "warning: <|m|> or <E>/N still drifts over these sweeps (the first and second "
            "halves differ by more than 3 standard errors): run longer\n";
    return text;
}

std::string Cell(const std::string& text, std::size_t width) {
    return text.size() >= width ? text + " " : text + std::string(width - text.size(), ' ');
}

void PrintTable(const Options& options, const std::vector<ising::ExperimentResult>& results) {
    const ising::ExperimentSettings& base = options.Base;
    const bool repeated = options.Repeat > 1;
    const bool chosen = base.EquilibrationFromData;
    std::cout << "# L = " << base.Edge << ", start " << ising::StartName(base.Start) << ", "
              << base.Steps << " steps (" << ising::WholeSweeps(base) << " whole sweeps), ";
    if (chosen)
        std::cout << "averages from the sweep each run's series chose (column from)";
    else
        std::cout << "averages over sweeps " << base.EquilibrationSweeps + 1 << " to "
                  << ising::WholeSweeps(base);
    std::cout << ", " << GeneratorText(base, results.size() > 1);
    if (repeated) std::cout << "; mean and standard deviation of " << options.Repeat << " runs";
    std::cout << '\n';
    const char* spread = repeated ? "sd" : "err";
    std::vector<std::string> names = {"T"};
    if (chosen && !repeated) names.push_back("from");
    for (const char* name : {"<|m|>", "<E>/N", "C", "chi"}) {
        names.push_back(name);
        names.push_back(spread);
    }
    std::string header;
    for (const std::string& name : names) header += Cell(name, 12);
    while (!header.empty() && header.back() == ' ') header.pop_back();
    std::cout << header << '\n';
    std::int64_t longest = 0;  // the sweeps the shortest run asks for, where one is too short
    bool drifting = false;
    for (std::size_t point = 0; point < options.Temperatures.size(); ++point) {
        const std::size_t first = point * static_cast<std::size_t>(options.Repeat);
        std::string row = Cell(ising::ShortestText(options.Temperatures[point]), 12);
        if (!repeated) {
            const ising::Observables& a = results[first].Averages;
            if (chosen) row += Cell(std::to_string(a.EquilibrationSweeps + 1), 12);
            for (const montecarlo::MeanAndError* v :
                 {&a.AbsMagnetisation, &a.EnergyPerSpin, &a.HeatCapacity, &a.Susceptibility}) {
                row += Cell(Format("%.6g", v->Mean), 12) +
                       Cell(v->ErrorKnown ? Format("%.2g", v->StandardError) : "too short", 12);
                if (!v->ErrorKnown)
                    longest =
                        std::max(longest, montecarlo::RunLengthNeeded(*v, ising::SweepSpacing(a)));
            }
            drifting = drifting || a.Drifts;
            if (a.Drifts) row += "drifts";
        } else {
            for (int column = 0; column < 4; ++column) {
                std::vector<double> values;
                for (int run = 0; run < options.Repeat; ++run) {
                    const ising::Observables& a = results[first + run].Averages;
                    const montecarlo::MeanAndError* all[] = {&a.AbsMagnetisation, &a.EnergyPerSpin,
                                                             &a.HeatCapacity, &a.Susceptibility};
                    values.push_back(all[column]->Mean);
                }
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
}

int Fail(const std::string& message, int code = 2) {
    std::cerr << "tamrix-ising: " << message << '\n';
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        if (option == "--help" || option == "-h") {
            std::cout << kUsage;
            return 0;
        }
    }
    Options options;
    try {
        options = Parse(argc, argv);
    } catch (const UsageError& error) {
        return Fail(error.Message + "\n(tamrix-ising --help lists the options)");
    }
    for (const std::optional<std::string>* path : {&options.CsvPath, &options.TracePath}) {
        if (*path && **path != "-" && !Writable(**path))
            return Fail("cannot write \"" + **path + "\"");
    }
    if (options.CsvPath && *options.CsvPath == "-" && options.TracePath &&
        *options.TracePath == "-")
        return Fail("--csv and --trace cannot both go to standard output");

    const std::vector<ising::ExperimentSettings> runs =
        ising::SweepSettings(options.Base, options.Temperatures, options.Repeat);
    const std::vector<ising::ExperimentResult> results =
        ising::RunExperiments(runs, options.TracePath.has_value(), options.Threads);

    auto write = [](const std::string& path, auto&& writer) {
        if (path == "-") {
            writer(std::cout);
            return std::cout.good();
        }
        std::ofstream file(path, std::ios::trunc);
        writer(file);
        file.flush();
        return file.good();
    };
    if (options.TracePath &&
        !write(*options.TracePath, [&](std::ostream& out) { ising::WriteTrace(out, results); }))
        return Fail("writing \"" + *options.TracePath + "\" failed", 1);
    if (options.CsvPath &&
        !write(*options.CsvPath, [&](std::ostream& out) { ising::WriteCsv(out, results); }))
        return Fail("writing \"" + *options.CsvPath + "\" failed", 1);

    if (!options.TemperatureList && options.Repeat == 1) {
        std::cout << ResultLines(results.front());
    } else {
        PrintTable(options, results);
    }
    std::cout.flush();
    return std::cout.good() ? 0 : 1;
}
