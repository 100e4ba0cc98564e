// tamrix-ising's command line and its result lines: the option table and its
// reader, the usage text, and the lines a single run prints. Shared with the
// page's live runs, so that both read a value and print a run the same way.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ising/Experiment.h"
#include "ising/ExperimentFiles.h"

namespace isingrunner {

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
    // --reweight: the temperatures a single run's sweeps are reweighted to.
    std::vector<double> Reweight;
};

// A refused option or value, in the words the runner prints.
struct UsageError {
    std::string Message;
};

// printf of one number, as text.
std::string Format(const char* pattern, double value);

// The option reader: every option at most once, each value checked; throws
// UsageError for anything refused.
Options Parse(int argc, char** argv);

// The --help text.
std::string Usage();

// "generator NAME" with the seed for the independent generator ("+ run" in a sweep).
std::string GeneratorText(const ising::ExperimentSettings& settings, bool sweep);

// The moments, U4 and chi_m are printed (and written) when asked for, by
// name or by choosing an algorithm or sizes.
bool ShowMoments(const Options& options);

// The update's name: metropolis, wolff or swendsen-wang.
std::string AlgorithmText(const ising::ExperimentSettings& settings);

// The averages that come on request, as the table of columns declares them.
std::vector<const ising::Column*> RequestedAverages();

// A single run's lines on standard output; with the moments when asked for.
std::string ResultLines(const ising::ExperimentResult& result, bool moments);

// The lines of a single run reweighted to options.Reweight, one a
// temperature, or the words of its refusal; empty without --reweight.
std::string ReweightedLines(const Options& options, const ising::ExperimentResult& result);

// The note on standard error for a --temperature below 0.1, empty otherwise.
std::string LowTemperatureNote(const Options& options);

}  // namespace isingrunner
