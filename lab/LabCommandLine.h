// tamrix-lab's command line, read and checked before any window exists, so
// that --help, --version and every refusal work without a display, and a
// value the lab could not take is refused as tamrix-gas refuses it rather
// than silently changed by a box.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lab {

// A temperature sweep: from, to (above from) and the number of points.
struct SweepRange {
    double From = 0.0;
    double To = 0.0;
    int Points = 0;
};

struct LabCommandLine {
    bool Help = false;
    bool Version = false;
    // Gas page: texts read as its boxes read them, and checked choices.
    std::optional<std::string> Temperature, Box, Configurations;
    std::optional<int> Species;  // index into the species list
    std::optional<bool> Independent;
    std::optional<std::uint64_t> Seed;
    std::optional<int> Refresh;  // milliseconds
    bool Compare = false;
    bool Run = false;
    bool Timing = false;
    // Ising page.
    std::optional<double> IsingTemperature;
    std::optional<int> Size;
    std::optional<int> Sweeps;
    bool IsingRun = false;
    std::optional<SweepRange> Sweep;
    // Both: the gas run's pace in steps a second, and a lesson to start.
    std::optional<double> Pace;
    std::optional<std::string> Lesson;  // the names of kLessonNames
};

// The lessons --lesson names, as the Lessons menu orders them.
inline constexpr const char* kLessonNames[] = {
    "melt", "random", "condense", "eos", "quench", "critical", "hysteresis", "tc", "slowing"};

// The lab's limits for the values given on the command line; its boxes hold
// the same ranges.
inline constexpr int kFewestRefreshMilliseconds = 20;
inline constexpr int kMostRefreshMilliseconds = 5000;
inline constexpr double kLowestIsingTemperature = 0.1;
inline constexpr double kHighestIsingTemperature = 100.0;
inline constexpr int kFewestSweepPoints = 2;
inline constexpr int kMostSweepPoints = 200;
inline constexpr double kSlowestPace = 1.0;
inline constexpr double kFastestPace = 100000.0;

struct LabCommandLineReading {
    std::optional<LabCommandLine> Line;  // empty when refused
    std::string Refusal;                 // then why, naming the option
};

// Reads the arguments after the program's name. Every option is given at
// most once; a value that is missing, not a number, out of range or not one
// of the choices is refused.
LabCommandLineReading ReadLabCommandLine(const std::vector<std::string>& arguments);

// The --help text.
std::string LabUsage();

}  // namespace lab
