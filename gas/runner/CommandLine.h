// tamrix-gas's command line: the settings it reads, the number readers its
// options share, the usage text, the reader of the whole command line, and
// what a run prints besides its line. Shared with the page's live runs.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "gas/Experiment.h"

namespace gasrunner {

// Everything the command line sets.
struct Settings {
    std::optional<std::string> Species, Temperature, Box, Configurations;
    std::optional<std::string> Temperatures, Boxes, TraceFile, RdfFile, CsvFile, Particles;
    long Runs = 1;
    bool RunsGiven = false;
    bool Timing = false;
    bool Experiment = false;  // an option beyond the window's own run
    std::int32_t Repeats = 1;
    bool RepeatGiven = false;
    std::int32_t AverageFrom = 0;
    bool AverageFromData = false;
    unsigned Threads = 0;
    double RdfBin = 0.5;
    bool RdfBinGiven = false;
    bool PressureSweepsGiven = false;
    gas::ExperimentOptions Options;
};

// A whole number from low to high, written as digits only (a sign allowed).
std::optional<long long> WholeNumber(const std::string& text, long long low, long long high);

// A plain decimal number, all of the text, read by the window as the same number.
std::optional<double> PlainNumber(const std::string& text);

// Six significant digits, as the runner prints its numbers.
std::string Short(double value);

// The species named (any case), as an index into the species table.
std::optional<int> SpeciesIndex(std::string_view name);
// The species' names, for a refusal.
std::string SpeciesNames();

// What the window makes of a temperature text that is not the plain number
// it looks like (not a number, or below 0.1 K), said for the option; empty
// when the text is plain.
std::string TemperatureNote(std::string_view option, const std::string& text);

// A run's observables (--average-from): what the run is, its last
// configuration and the mean over the part averaged, each labelled, and a
// warning when that part drifts.
void WriteObservables(std::ostream& out, std::int32_t run, const gas::ExperimentResult& r);

// The --help text: every option of the table with its value and help.
std::string Usage();

// Reads every option into settings; the refusal's words, or empty. Unknown,
// repeated and incomplete options are refused.
std::string ReadCommandLine(int argc, char** argv, Settings& settings);

}  // namespace gasrunner
