// tamrix-gas's options: one table (each option with its --help text and what
// it sets; a new option is one entry), the usage text made from it, and the
// reader that refuses unknown, repeated and incomplete options.
#include "gas/runner/CommandLine.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <set>
#include <string_view>
#include <vector>

#include "gas/ExperimentTables.h"
#include "gas/GasSpecies.h"
#include "gas/Observables.h"
#include "gas/Simulation.h"
#include "montecarlo/Statistics.h"
#include "platform/runtime/Runtime.h"

namespace gasrunner {

// A whole number from low to high, written as digits only (a sign allowed).
std::optional<long long> WholeNumber(const std::string& text, long long low, long long high) {
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so a value left by an
    // earlier call would refuse a good number.
    errno = 0;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    // The tests catch, in order, a number too large for long long, a text with no digits,
    // characters left over after the number (12x), and a value out of range. Both limits are
    // themselves accepted.
    if (errno != 0 || end == text.c_str() || *end != '\0' || value < low || value > high)
        return std::nullopt;
    return value;
}

// A plain decimal number, all of the text, that the window reads as the same
// number: a text strtod reads otherwise (0x1p3 is 8 to it and 0 to the
// window) is not plain, so that the check and the run never disagree.
std::optional<double> PlainNumber(const std::string& text) {
    // strtod skips leading white space by itself, so a leading blank has to be refused here. The
    // cast is needed because isspace is undefined for negative char values.
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(text.c_str(), &end);
    // strtod takes "inf" and "nan" without setting errno, hence the isfinite test. The comparison
    // with LeadingNumber is exact on purpose: both readers must arrive at the same double.
    if (errno != 0 || end == text.c_str() || *end != '\0' || !std::isfinite(value) ||
        platform::LeadingNumber(text) != value)
        return std::nullopt;
    return value;
}

// Six significant digits at most, with trailing zeros dropped: 0.5 stays 0.5 and 1234567 becomes
// 1.23457e+06. The longest finite results, such as -1.23457e+308, take 13 characters, well within
// the buffer.
std::string Short(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

namespace {

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
    // Comparing the lengths first keeps b[i] in bounds in the loop and stops a mere prefix from
    // matching.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

}  // namespace

// Returns the position in SpeciesTable, which is the form RunInputs and SweepSetting take. The
// whole name must match, in upper or lower case; an unknown name gives nullopt, which the caller
// must test before using the index.
std::optional<int> SpeciesIndex(std::string_view name) {
    for (std::size_t i = 0; i < gas::SpeciesTable.size(); ++i)
        if (EqualIgnoringCase(name, gas::SpeciesTable[i].ListText)) return static_cast<int>(i);
    return std::nullopt;
}

std::string SpeciesNames() {
    std::string names;
    for (const gas::Species& species : gas::SpeciesTable) {
        // The separator goes before every name but the first, so the list has no trailing comma.
        if (!names.empty()) names += ", ";
        names += species.ListText;
    }
    return names;
}

// What the window makes of a temperature text the runner was given, said on
// standard error when it is not the plain number it looks like: a text that
// is not a number, or one below the floor of 0.1 K.
std::string TemperatureNote(std::string_view option, const std::string& text) {
    // The temperature the run will really have, which both notes quote, so the user sees the
    // effect and not only the complaint.
    const double run = gas::TemperatureRead(text);
    const std::string made =
        std::isfinite(run) ? "at " + Short(run) + " K" : "at a temperature too large for a number";
    const std::optional<double> plain = PlainNumber(text);
    // This case must come before the floor test, which dereferences plain. A text such as "abc"
    // ends here, while "0.05" is plain and goes on to the next test.
    if (!plain)
        return std::string(option) + " \"" + text +
               "\" is not a plain number; read as the window reads it, the run is made " + made +
               ".";
    if (*plain < gas::kLowestTemperature)
        return std::string(option) + " \"" + text + "\" is below 0.1 K; the run is made " + made +
               ", as the window makes it.";
    // An empty note means the text is a plain number at or above the floor, and there is nothing
    // to tell the user.
    return {};
}

// A run's observables: what the run is, its last configuration and the mean
// over the part averaged, each labelled, and a warning when that part drifts.
void WriteObservables(std::ostream& out, std::int32_t run, const gas::ExperimentResult& r) {
    // A strip that stayed empty (a run of a step or two, a very dilute gas)
    // leaves no ratio to print.
    const std::string contrast = std::isfinite(r.StripContrast) ? Short(r.StripContrast) : "n/a";
    out << "run " << run << ": N = " << r.Particles << "  coincident pairs = " << r.CoincidentPairs
        << "  strip contrast = " << contrast << "  trace check: relative difference "
        << Short(r.TraceRelativeDifference) << '\n'
        << "  last configuration: E/N = " << Short(r.EnergyPerParticle)
        << " K  E/(N epsilon) = " << Short(r.EnergyPerParticleEpsilon) << '\n';
    // Built once because both the mean line and the drift warning name the same range of steps,
    // for example 5001..10000.
    const std::string steps = std::to_string(r.AverageFrom) + ".." + std::to_string(r.Steps);
    out << "  mean over steps " << steps
        << (r.AverageFromData ? " (the start chosen from the energy series)" : "") << ": ";
    // Both factors must be positive before dividing by them. With 100 particles and an epsilon of
    // 120 K the scale is 1/12000, so a mean energy of -24000 K prints as -2. Otherwise only the
    // energy in kelvin is written.
    if (r.Epsilon > 0 && r.Particles > 0)
        out << "E/(N epsilon) = "
            << montecarlo::ValueWithError(
                   montecarlo::Scaled(r.MeanEnergy, 1.0 / (r.Particles * r.Epsilon)),
                   gas::StepSpacing(r))
            << "  E = " << montecarlo::NumberWithError(r.MeanEnergy) << " K\n";
    else
        out << "E = " << montecarlo::ValueWithError(r.MeanEnergy, gas::StepSpacing(r), "K") << '\n';
    // An observable whose line comes back empty is skipped, so it leaves no blank line in the
    // output.
    for (const gas::SampledValue& value : r.Sampled)
        if (const std::string line = gas::SampledLine(value, r); !line.empty()) out << line << '\n';
    if (r.TraceCheckFailed) out << "  warning: " << gas::TraceCheckWarning(r) << '\n';
    if (r.Drifts)
        out << "  warning: the energy still drifts over steps " << steps
            << " (its first and second halves differ by more than 3 standard errors): run longer"
               " or average from a later step\n";
}

namespace {

// One option: its name, the value it takes (empty for a switch), its text in
// --help (lines after the first start with a line feed), and what it sets;
// Set returns a refusal, or nothing. A new option is one entry here.
struct Option {
    // A view and not a copy: the text must outlive the table, as string literals and function
    // statics do. The same holds for Value and Help.
    std::string_view Name;
    // Also steers the reader: when it is empty, ReadCommandLine does not consume the following
    // argument.
    std::string_view Value;
    std::string_view Help;
    // For a switch the value passed is an empty string. A returned text that is not empty ends the
    // reading of the command line.
    std::function<std::string(Settings&, const std::string& value)> Set;
};

// Stores the text as typed, without judging it. The empty string returned means "no refusal", so
// an entry can return this call directly.
std::string Keep(std::optional<std::string>& target, const std::string& value) {
    target = value;
    return {};
}

// --observe's list: names of the sampled observables, each at most once.
std::string ReadObserved(Settings& s, const std::string& list) {
    std::vector<std::string>& names = s.Options.Sampled;
    std::size_t begin = 0;
    while (true) {
        // A find that fails gives npos, which min turns into the end of the list, so the last name
        // needs no case of its own. For "a,b" the first round takes "a" and sets begin to 2; the
        // second finds no comma, takes "b" and leaves the loop.
        const std::size_t end = std::min(list.find(',', begin), list.size());
        const std::string name = list.substr(begin, end - begin);
        if (!gas::FindSampled(name))
            return "--observe: \"" + name + "\" is not an observable; choose from " +
                   gas::SampledNames() + ".";
        // Checked against the names already stored, so the order given on the command line is kept
        // and a repeat is caught at its second appearance.
        if (std::find(names.begin(), names.end(), name) != names.end())
            return "--observe: \"" + name + "\" is named twice.";
        // Names are stored as they pass, so a refusal further along the list leaves the earlier
        // ones in the settings.
        names.push_back(name);
        if (end == list.size()) break;
        begin = end + 1;
    }
    s.Experiment = true;
    return {};
}

// The table is built on the first call and shared by every later one, so pointers to its entries
// stay valid. The two help strings have to be initialized before the table and live as long as it
// does, because the entries only hold views of them.
const std::vector<Option>& Options() {
    // The names wrap as the other help lines do.
    static const std::string observeHelp = [] {
        std::string help =
            "sample each observable named once a sweep over the\naveraged part and print its mean "
            "with its error\n(and five CSV columns):";
        // The names continue the last line of the fixed text, so the count starts at that line's
        // 23 characters and not at 0.
        std::size_t width = std::string_view("(and five CSV columns):").size();
        // The added comma ends the last name like the others, so a single search finds them all.
        const std::string names = gas::SampledNames() + ",";
        // Stepping to comma + 2 passes the comma and the space after it. After the last name this
        // lands beyond the end of the string, where find gives npos and the loop stops.
        for (std::size_t at = 0, comma; (comma = names.find(',', at)) != std::string::npos;
             at = comma + 2) {
            // Each name keeps its comma so that it never starts a line; the last one loses the
            // comma that was added above.
            const std::string name =
                names.substr(at, comma - at) + (comma + 1 < names.size() ? "," : "");
            // The 1 is the space before the name. At width 44 a name of 7 characters, its comma
            // counted, just fits with 52; at width 45 it would make 53 and moves to a new line.
            if (width + 1 + name.size() > 52) {
                help += "\n" + name;
                width = name.size();
            } else {
                help += " " + name;
                width += 1 + name.size();
            }
        }
        return help;
    }();
    // The number comes from the constant itself, so the help text follows when the default
    // changes.
    static const std::string pressureSweepsHelp = "a pressure sample every K sweeps (default " +
                                                  std::to_string(gas::kDefaultPressureSweeps) + ")";
    // The order here is the order in --help; finding an option does not depend on it. Entries
    // whose lambda returns both a literal and an empty result state std::string as their return
    // type, since the return types would not agree otherwise.
    static const std::vector<Option> options = {
        {"--species", "NAME[,NAME...]", "the gas; a comma-separated list sweeps over species",
         [](Settings& s, const std::string& v) { return Keep(s.Species, v); }},
        {"--temperature", "KELVIN", "the temperature, read as the window reads it",
         [](Settings& s, const std::string& v) { return Keep(s.Temperature, v); }},
        {"--box", "ANGSTROMS", "the box edge, read as the window reads it",
         [](Settings& s, const std::string& v) { return Keep(s.Box, v); }},
        {"--configurations", "COUNT", "Monte Carlo steps per run (at most 500,000)",
         [](Settings& s, const std::string& v) { return Keep(s.Configurations, v); }},
        {"--runs", "K", "K runs one after another, one result line each",
         [](Settings& s, const std::string& v) -> std::string {
             const std::optional<long long> runs = WholeNumber(v, 1, 1000000);
             if (!runs) return "--runs: enter a whole number from 1 to 1,000,000.";
             s.Runs = static_cast<long>(*runs);
             // Kept beside the value because the number alone cannot tell an explicit --runs from
             // the default.
             s.RunsGiven = true;
             return {};
         }},
        {"--time", "", "the loop's speed of each run on standard error",
         [](Settings& s, const std::string&) {
             s.Timing = true;
             return std::string();
         }},
        {"--generator", "NAME", "program (the default) or independent (xoshiro256**)",
         [](Settings& s, const std::string& v) -> std::string {
             const std::optional<gas::Generator> generator = gas::GeneratorNamed(v);
             if (!generator)
                 return "--generator: unknown generator \"" + v +
                        "\"; choose program or independent.";
             s.Options.Kind = *generator;
             // Set even when the default generator is named: giving the option is enough to make
             // the command an experiment.
             s.Experiment = true;
             return {};
         }},
        {"--seed", "N",
         "the independent generator's seed, 0 to 2^64-1;\nrun k of a command uses seed N + k - 1",
         [](Settings& s, const std::string& v) -> std::string {
             const std::optional<std::uint64_t> seed = gas::ParseSeed(v);
             if (!seed)
                 return "--seed: \"" + v +
                        "\" is not a whole number from 0 to 18446744073709551615.";
             s.Options.Seed = *seed;
             s.Experiment = true;
             return {};
         }},
        {"--hard-core", "", "a move onto an occupied grid point is rejected",
         [](Settings& s, const std::string&) {
             s.Options.Model.HardCore = true;
             s.Experiment = true;
             return std::string();
         }},
        {"--minimum-image", "", "pairs interact at their shortest periodic distance",
         [](Settings& s, const std::string&) {
             s.Options.Model.MinimumImage = true;
             s.Experiment = true;
             return std::string();
         }},
        {"--trace", "K", "the energy and acceptance every K steps, as CSV",
         [](Settings& s, const std::string& v) -> std::string {
             const std::optional<long long> interval = WholeNumber(v, 1, 500000);
             if (!interval)
                 return "--trace: enter a whole number of steps from 1 to 500,000, not \"" + v +
                        "\".";
             // The upper limit above keeps the value well inside 32 bits, so the cast loses
             // nothing.
             s.Options.TraceInterval = static_cast<std::int32_t>(*interval);
             s.Experiment = true;
             return {};
         }},
        {"--trace-file", "FILE", "write the trace to FILE instead of standard output",
         [](Settings& s, const std::string& v) { return Keep(s.TraceFile, v); }},
        {"--average-from", "STEP|auto",
         "print N, coincident pairs, strip contrast, the last\nconfiguration's E/N and E/(N "
         "epsilon), and the mean\nE/(N epsilon) and E over steps STEP..end with their\nerror, "
         "tau_int and effective samples (or 'too short');\nauto: the start chosen from the "
         "run's energy series",
         [](Settings& s, const std::string& v) -> std::string {
             // Set before the text is looked at, so that it holds for both forms, auto and a step
             // number.
             s.Experiment = true;
             // Matched exactly, in lower case. It returns without touching AverageFrom, since the
             // start is then chosen from the run's energies.
             if (v == "auto") {
                 s.AverageFromData = true;
                 return {};
             }
             // The upper limit is the largest 32-bit signed value, which makes the cast below
             // exact. The run's length is not known here, so a step beyond its end is not refused
             // at this point.
             const std::optional<long long> step = WholeNumber(v, 1, 2147483647);
             if (!step)
                 return "--average-from: enter a step number from 1 to the run's length, or "
                        "auto, not \"" +
                        v + "\".";
             s.AverageFrom = static_cast<std::int32_t>(*step);
             return {};
         }},
        {"--rdf", "", "g(r) over the averaged part (default: second half)",
         [](Settings& s, const std::string&) {
             s.Options.PairCorrelation = true;
             s.Experiment = true;
             return std::string();
         }},
        {"--rdf-bin", "ANGSTROMS", "the width of a g(r) bin (default 0.5)",
         [](Settings& s, const std::string& v) -> std::string {
             const std::optional<double> width = PlainNumber(v);
             // The width is dereferenced only when there is one. PlainNumber has already turned
             // away infinities and NaN; a NaN would slip through both comparisons.
             if (!width || *width < 0.1 || *width > 1000)
                 return "--rdf-bin: enter a bin width from 0.1 to 1000 angstroms, not \"" + v +
                        "\".";
             s.RdfBin = *width;
             // Records only that a width was given. The option does not switch g(r) on by itself;
             // --rdf does that.
             s.RdfBinGiven = true;
             return {};
         }},
        {"--rdf-file", "FILE", "write g(r) to FILE instead of standard output",
         [](Settings& s, const std::string& v) { return Keep(s.RdfFile, v); }},
        {"--observe", "NAME[,NAME...]", observeHelp, ReadObserved},
        {"--pressure", "",
         "the pressure P/k (K/A^2) and P sigma^2/epsilon, Z and\nthe model's exact B2, as "
         "--observe's pressure rows\n(with --minimum-image; see docs/pressure.md); a sweep\n"
         "prints each setting's Z with rho sigma^2 and the\nvirial line 1 + B2 (N-1)/A",
         [](Settings& s, const std::string&) {
             s.Options.Pressure = true;
             s.Experiment = true;
             return std::string();
         }},
        {"--pressure-sweeps", "K", pressureSweepsHelp,
         [](Settings& s, const std::string& v) -> std::string {
             const std::optional<long long> sweeps = WholeNumber(v, 1, 1000000);
             if (!sweeps) return "--pressure-sweeps: enter a whole number from 1 to 1,000,000.";
             s.Options.PressureSweeps = static_cast<std::int32_t>(*sweeps);
             // As with the bin width, this notes that the option was given and leaves the pressure
             // itself to --pressure.
             s.PressureSweepsGiven = true;
             return {};
         }},
        {"--csv", "FILE", "one row per run: every input, the seed, every observable",
         [](Settings& s, const std::string& v) {
             s.Experiment = true;
             return Keep(s.CsvFile, v);
         }},
        {"--temperatures", "T1,T2,...", "sweep over temperatures",
         [](Settings& s, const std::string& v) {
             // The list is kept as one text here and not split or checked, so a bad entry in it is
             // not refused by this option's Set.
             s.Experiment = true;
             return Keep(s.Temperatures, v);
         }},
        {"--boxes", "B1,B2,...", "sweep over box sizes",
         [](Settings& s, const std::string& v) {
             s.Experiment = true;
             return Keep(s.Boxes, v);
         }},
        {"--particles", "N[,N...]",
         "N particles on the start lattice's first N sites\n(the independent generator only); a "
         "list sweeps\nover particle counts",
         [](Settings& s, const std::string& v) {
             s.Experiment = true;
             return Keep(s.Particles, v);
         }},
        {"--repeat", "R",
         "R runs per setting; prints the mean and the standard\ndeviation of the runs' last "
         "energies and fractions\n(and of their mean energies, with --average-from)",
         [](Settings& s, const std::string& v) -> std::string {
             const std::optional<long long> count = WholeNumber(v, 1, 10000);
             if (!count) return "--repeat: enter a whole number from 1 to 10,000.";
             s.Repeats = static_cast<std::int32_t>(*count);
             s.RepeatGiven = true;
             s.Experiment = true;
             return {};
         }},
        {"--threads", "T", "runs of a sweep at once (default 0: one per core)",
         [](Settings& s, const std::string& v) -> std::string {
             // Zero is a valid answer here, unlike for the other counts, because it asks for one
             // run per core.
             const std::optional<long long> count = WholeNumber(v, 0, 256);
             if (!count) return "--threads: enter a whole number from 0 to 256.";
             s.Threads = static_cast<unsigned>(*count);
             return {};
         }},
    };
    return options;
}

}  // namespace

std::string Usage() {
    std::string usage =
        "usage: tamrix-gas --species NAME --temperature KELVIN --box ANGSTROMS\n"
        "                  --configurations COUNT [--runs K] [--time] [experiment options]\n"
        "Values are read as the main window reads its boxes' texts. Each of the K runs\n"
        "continues the random sequence, as successive clicks do, and prints the line\n"
        "the window's status label would show. Each option is given at most once.\n"
        "\n"
        "Options:\n";
    // Made from the same table that ReadCommandLine searches, so an option cannot be accepted
    // without being listed here.
    for (const Option& option : Options())
        usage += platform::OptionHelpLine(option.Name, option.Value, option.Help, 28, 2);
    // --help has no entry in the table, so its line is added by hand.
    usage += platform::OptionHelpLine("--help", "", "this text", 28, 2);
    usage +=
        "Exit status: 0 when every run finished and every output was written; 1 when a\n"
        "run or a write failed (an output file then keeps what it held); 2 for a refused\n"
        "input or option (nothing is run or written).\n";
    return usage;
}

// Works from left to right and stops at the first problem, returning its text; an empty string
// means all was read. On a refusal the settings already hold what the earlier options set, so the
// caller should not run with them.
std::string ReadCommandLine(int argc, char** argv, Settings& settings) {
    std::set<std::string_view> given;
    // Starts at 1 because argv[0] holds the program's name.
    for (int i = 1; i < argc; ++i) {
        const std::string_view name = argv[i];
        const Option* option = nullptr;
        for (const Option& candidate : Options())
            if (candidate.Name == name) option = &candidate;
        // Only this refusal and the one for a missing value carry the whole usage text; a bad
        // value gets just its own message.
        if (!option) return "unknown option " + std::string(name) + "\n" + Usage();
        // insert reports false when the name was already there. Testing before Set runs means each
        // option's Set is called at most once, so lists and flags are not built up from two uses.
        if (!given.insert(option->Name).second)
            return std::string(name) + " is given twice; give each option once.";
        std::string value;
        if (!option->Value.empty()) {
            if (i + 1 >= argc) return std::string(name) + " needs a value\n" + Usage();
            // The next argument is taken whatever it looks like, so a value may start with a minus
            // sign, as in --temperature -5. Advancing i keeps the value from being read as an
            // option in the next round.
            value = argv[++i];
        }
        if (std::string refusal = option->Set(settings, value); !refusal.empty()) return refusal;
    }
    return {};
}

}  // namespace gasrunner
