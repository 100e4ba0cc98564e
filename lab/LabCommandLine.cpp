// Reading tamrix-lab's options: one table of options, each with the check
// of its value, so that a new option is one entry.
#include "lab/LabCommandLine.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <functional>
#include <set>
#include <string_view>

#include "gas/Experiment.h"
#include "gas/GasSpecies.h"
#include "ising/Experiment.h"
#include "platform/runtime/Runtime.h"

namespace lab {
namespace {

// Reads the whole text as one decimal integer from lowest to highest, both included. Every failure
// gives the same nullopt, so the caller words the refusal. A minus sign is read, but a plus sign
// or a leading blank is not, because from_chars accepts neither.
std::optional<long long> Whole(const std::string& text, long long lowest, long long highest) {
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character it can't use and still reports success, so the end
    // must be compared too: "20ms" gives 20 with end at the "m", and is refused. A number too big
    // for long long comes back as an error, not as a wrapped value.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
        value < lowest || value > highest)
        return std::nullopt;
    return value;
}

// A plain decimal number within the bounds: no blanks, nan or inf.
std::optional<double> Number(const std::string& text, double lowest, double highest) {
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars reads "nan" and "inf" as numbers. A nan is neither below lowest nor above
    // highest, so the two bounds alone would let it through; isfinite stops it. Exponents are
    // accepted: "1e2" is 100.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
        !std::isfinite(value) || value < lowest || value > highest)
        return std::nullopt;
    return value;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
    // Equal lengths are settled first, so that the loop can index b with a's positions.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// One option: its name, the value it takes (empty for a switch), its text
// in --help, and what it sets; Set returns a refusal, or nothing.
struct Option {
    std::string_view Name;
    std::string_view Value;
    // Owned text, unlike the two views above, which point at literals: the help of --species is
    // put together at run time.
    std::string Help;
    // For a switch the value passed is empty. Set may change the line before it refuses, since the
    // reader drops the line after a refusal.
    std::function<std::string(LabCommandLine&, const std::string& value)> Set;
};

// Joins the table's names with ", ", in table order. Both the help and the refusal of --species
// use it, so a species added to the table shows up in each.
std::string SpeciesNames() {
    std::string names;
    for (const gas::Species& species : gas::SpeciesTable)
        names += (names.empty() ? "" : ", ") + std::string(species.ListText);
    return names;
}

// Built once, at the first call, and kept until the program ends. The reader relies on that: it
// holds pointers to entries and views of their names between calls.
const std::vector<Option>& Options() {
    static const std::vector<Option> options = {
        {"--species", "NAME", "the gas: " + SpeciesNames(),
         [](LabCommandLine& l, const std::string& v) -> std::string {
             for (std::size_t i = 0; i < gas::SpeciesTable.size(); ++i)
                 if (SameIgnoringCase(v, gas::SpeciesTable[i].ListText)) {
                     // The species is kept as its position in SpeciesTable, so reordering the
                     // table changes what a stored number means.
                     l.Species = static_cast<int>(i);
                     return {};
                 }
             return "--species: unknown species \"" + v + "\"; choose one of " + SpeciesNames() +
                    ".";
         }},
        {"--temperature", "K", "the temperature, read as the box reads it",
         [](LabCommandLine& l, const std::string& v) {
             // Kept as typed, without a check: text that is no number is not refused here. The box
             // and the configurations are treated the same way.
             l.Temperature = v;
             return std::string();
         }},
        {"--box", "ANGSTROMS", "the box edge, read as the box reads it",
         [](LabCommandLine& l, const std::string& v) {
             l.Box = v;
             return std::string();
         }},
        {"--configurations", "COUNT", "Monte Carlo steps, read as the box reads them",
         [](LabCommandLine& l, const std::string& v) {
             l.Configurations = v;
             return std::string();
         }},
        {"--generator", "program|independent",
         "the random generator of both pages (default independent)",
         [](LabCommandLine& l, const std::string& v) -> std::string {
             const std::optional<montecarlo::Generator> generator = montecarlo::GeneratorNamed(v);
             if (!generator)
                 return "--generator: unknown generator \"" + v +
                        "\"; choose program or independent.";
             l.Independent = *generator == montecarlo::Generator::Independent;
             return {};
         }},
        {"--seed", "N", "the independent generator's seed, 0 to 2^64-1",
         [](LabCommandLine& l, const std::string& v) -> std::string {
             // Whole could not serve here: its long long ends at 2^63-1, about half of the largest
             // seed.
             l.Seed = montecarlo::ParseSeed(v);
             if (!l.Seed)
                 return "--seed: \"" + v + "\" is not a whole number from 0 to " +
                        "18446744073709551615.";
             return {};
         }},
        {"--refresh", "MS", "milliseconds between chart updates, 20 to 5000",
         [](LabCommandLine& l, const std::string& v) -> std::string {
             // The check uses the constants, but the help and the refusal spell out 20 and 5000,
             // so a changed bound has to be changed in those texts as well.
             const std::optional<long long> ms =
                 Whole(v, kFewestRefreshMilliseconds, kMostRefreshMilliseconds);
             if (!ms) return "--refresh: enter a whole number of milliseconds from 20 to 5000.";
             l.Refresh = static_cast<int>(*ms);
             return {};
         }},
        {"--compare", "", "run both generators side by side",
         [](LabCommandLine& l, const std::string&) {
             l.Compare = true;
             return std::string();
         }},
        {"--pace", "STEPS", "the gas run's steps a second, 1 to 100000 (default full speed)",
         [](LabCommandLine& l, const std::string& v) -> std::string {
             // Stored before the test: the value stays empty when Number refuses, and that
             // emptiness is what the next line looks for.
             l.Pace = Number(v, kSlowestPace, kFastestPace);
             if (!l.Pace)
                 return "--pace: \"" + v + "\" is not a number of steps a second from 1 to 100000.";
             return {};
         }},
        {"--lesson", "NAME",
         "start a lesson of the Lessons menu: melt, random, condense, eos,\nquench, critical, "
         "hysteresis, tc or slowing",
         [](LabCommandLine& l, const std::string& v) -> std::string {
             // Lesson names must match exactly, unlike species names: "Melt" is refused. The
             // refusal and the help list the names by hand, so a new lesson goes there too.
             for (const char* name : kLessonNames)
                 if (v == name) {
                     l.Lesson = v;
                     return {};
                 }
             return "--lesson: unknown lesson \"" + v +
                    "\"; choose melt, random, condense, eos, quench, critical, hysteresis, tc "
                    "or slowing.";
         }},
        {"--run", "", "start the gas run at once",
         [](LabCommandLine& l, const std::string&) {
             l.Run = true;
             return std::string();
         }},
        {"--ising-temperature", "T", "the Ising temperature, 0.1 to 100",
         [](LabCommandLine& l, const std::string& v) -> std::string {
             l.IsingTemperature = Number(v, kLowestIsingTemperature, kHighestIsingTemperature);
             if (!l.IsingTemperature)
                 return "--ising-temperature: \"" + v + "\" is not a temperature from 0.1 to 100.";
             return {};
         }},
        {"--size", "L", "the lattice edge, 2 to 1000",
         [](LabCommandLine& l, const std::string& v) -> std::string {
             const std::optional<long long> edge =
                 Whole(v, ising::SmallestExperimentEdge, ising::LargestExperimentEdge);
             if (!edge)
                 return "--size: \"" + v + "\" is not a whole number from " +
                        std::to_string(ising::SmallestExperimentEdge) + " to " +
                        std::to_string(ising::LargestExperimentEdge) + ".";
             l.Size = static_cast<int>(*edge);
             return {};
         }},
        {"--sweeps", "S", "the Ising run's sweeps, 1 to 10,000,000",
         [](LabCommandLine& l, const std::string& v) -> std::string {
             const std::optional<long long> sweeps = Whole(v, 1, ising::LargestSweepCount);
             if (!sweeps)
                 return "--sweeps: \"" + v + "\" is not a whole number from 1 to " +
                        std::to_string(ising::LargestSweepCount) + ".";
             l.Sweeps = static_cast<int>(*sweeps);
             return {};
         }},
        {"--ising-run", "", "start an Ising run at once",
         [](LabCommandLine& l, const std::string&) {
             l.IsingRun = true;
             return std::string();
         }},
        {"--sweep", "FROM,TO,POINTS",
         "start a temperature sweep on the Ising page, from FROM\nto TO (either way) in POINTS "
         "points, 2 to 200",
         [](LabCommandLine& l, const std::string& v) -> std::string {
             // For "1.5,3.5,11" first is 3 and second is 7, which gives the pieces "1.5", "3.5"
             // and "11". Without any comma first + 1 wraps round to 0, and the second search finds
             // nothing either.
             const std::size_t first = v.find(','), second = v.find(',', first + 1);
             const std::string refusal =
                 "--sweep: \"" + v +
                 "\" is not FROM,TO,POINTS: two different temperatures from 0.1 to 100 and a "
                 "whole number of points from 2 to 200, such as 1.5,3.5,11.";
             // Exactly two commas are required, and this is settled before the substr calls, whose
             // positions mean nothing when a comma was not found.
             if (first == std::string::npos || second == std::string::npos ||
                 v.find(',', second + 1) != std::string::npos)
                 return refusal;
             // Blanks are not trimmed from the pieces, so "1.5, 3.5,11" is refused for its second
             // one.
             const std::optional<double> from =
                 Number(v.substr(0, first), kLowestIsingTemperature, kHighestIsingTemperature);
             const std::optional<double> to =
                 Number(v.substr(first + 1, second - first - 1), kLowestIsingTemperature,
                        kHighestIsingTemperature);
             const std::optional<long long> points =
                 Whole(v.substr(second + 1), kFewestSweepPoints, kMostSweepPoints);
             // The ends are compared as numbers, not as text: "2,2.0,5" is refused. The order of
             // the tests matters, as from and to may be read only once both are known to hold a
             // value.
             if (!from || !to || !points || *from == *to) return refusal;
             l.Sweep = SweepRange{*from, *to, static_cast<int>(*points)};
             return {};
         }},
        {"--time", "",
         "run the gas run once, print its result line and wall-clock\nseconds, and end (exit 2 "
         "if it does not finish)",
         [](LabCommandLine& l, const std::string&) {
             l.Timing = true;
             return std::string();
         }},
    };
    return options;
}

}  // namespace

// Takes the arguments without the program's name, since the first is already read as an option.
// Reading stops at the first refusal, and Line is filled in only when every argument was accepted;
// after a refusal it keeps its defaults.
LabCommandLineReading ReadLabCommandLine(const std::vector<std::string>& arguments) {
    LabCommandLineReading reading;
    LabCommandLine line;
    std::set<std::string_view> given;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& name = arguments[i];
        // Help and version are handled outside the table, so they may be repeated. They don't end
        // the reading either: "--help" followed by an unknown option is still a refusal.
        if (name == "--help" || name == "-h") {
            line.Help = true;
            continue;
        }
        if (name == "--version") {
            line.Version = true;
            continue;
        }
        const Option* option = nullptr;
        // The name must match in full and the value is a separate argument, so "--seed=5" is an
        // unknown option.
        for (const Option& candidate : Options())
            if (candidate.Name == name) option = &candidate;
        if (!option) {
            reading.Refusal = "unknown option " + name;
            return reading;
        }
        // insert reports false for a name already in the set. This comes before the value is
        // looked at, so a repeated option is refused whatever follows it.
        if (!given.insert(option->Name).second) {
            reading.Refusal = name + " is given twice; give each option once.";
            return reading;
        }
        std::string value;
        if (!option->Value.empty()) {
            if (i + 1 >= arguments.size()) {
                reading.Refusal = name + " needs a value.";
                return reading;
            }
            // Moves i past the value, so that the loop doesn't read it as an option next. The
            // argument is taken even if it starts with dashes: "--species --run" is refused as an
            // unknown species.
            value = arguments[++i];
        }
        if (std::string refusal = option->Set(line, value); !refusal.empty()) {
            reading.Refusal = std::move(refusal);
            return reading;
        }
    }
    reading.Line = line;
    return reading;
}

std::string LabUsage() {
    std::string usage =
        "usage: tamrix-lab [options]\n"
        "       tamrix-lab --help | --version\n"
        "Options prepare the lab's pages for a lesson (and start a run); each is given\n"
        "at most once.\n";
    // The help follows the table's order, so the place of an entry there is its place in the text.
    for (const Option& option : Options())
        usage += platform::OptionHelpLine(option.Name, option.Value, option.Help, 28, 2);
    // These two are not in the table, so their lines are written by hand and need aligning with
    // the others by hand.
    usage +=
        "  --help                    this text\n"
        "  --version                 the lab's version\n"
        "Exit status: 0 when the lab closed normally; 2 for a refused option or value, or\n"
        "(with --time) a run that did not finish.\n";
    return usage;
}

}  // namespace lab
