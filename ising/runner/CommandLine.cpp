// tamrix-ising's options: one table (each option with its --help text and what
// it sets; a new option is one entry), the reader, and a single run's lines.
#include "ising/runner/CommandLine.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <functional>
#include <set>
#include <system_error>

#include "ising/ExperimentFiles.h"
#include "ising/FiniteSizeScaling.h"
#include "ising/Reweighting.h"
#include "montecarlo/Statistics.h"
#include "platform/decimal/Decimal.h"
#include "platform/outputfile/OutputFile.h"
#include "platform/runtime/Runtime.h"

namespace isingrunner {

// The pattern must hold exactly one conversion, and that for a double. Text longer than 63
// characters is cut there, since snprintf never writes past the buffer.
std::string Format(const char* pattern, double value) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

namespace {

// A whole number written in decimal digits only, within the bounds.
std::int64_t ParseWhole(std::string_view option, std::string_view text, std::int64_t lowest,
                        std::int64_t highest) {
    std::int64_t value = 0;
    // from_chars takes no leading space or plus sign and reports overflow as an error. It stops
    // quietly at the first character that does not fit, so "12x" is caught only by comparing end
    // with the end of the text.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
        value < lowest || value > highest)
        throw UsageError{std::string(option) + ": \"" + std::string(text) +
                         "\" is not a whole number from " + std::to_string(lowest) + " to " +
                         std::to_string(highest)};
    return value;
}

// Takes any finite number, zero and negative ones included; the callers set the lower bound.
// --temperature raises a low value to the floor, ParseTemperature refuses it, and --reweight is
// checked later in Parse.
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

// Used for the entries of --temperatures, where a value below the floor is an error and is not
// raised as it is for --temperature.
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
        // At the last item comma is npos and the count comma - from is huge; substr cuts it to
        // what is left. After a trailing comma, as in "2.1,2.3,", from equals the list's length,
        // for which substr still gives an empty item, so the list is refused below.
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
    // Parse reads this too: an empty text means the option stands alone, any other makes Parse
    // take the next argument as its value.
    std::string_view Value;
    std::string_view Help;
    // Stores the value in Options and throws UsageError when it does not parse. It gets the
    // option's name only to put it in that message. Rules that involve several options belong in
    // Parse, since a setter cannot know what is still to come.
    std::function<void(Options&, std::string_view option, std::string_view value)> Set;
};

const std::vector<Option>& OptionTable() {
    // Built at the first call and kept until the program ends, so the pointers and names that
    // Parse takes from it stay valid.
    static const std::vector<Option> table = {
        {"--temperature", "T",
         "temperature in units of J/k; below 0.1 the run is made\nat 0.1, as the window makes it",
         [](Options& o, std::string_view option, std::string_view value) {
             // The window raises what is below its floor; so does the runner, saying so.
             o.Temperatures = {std::max(ParseNumber(option, value), ising::LowestTemperature)};
             // The text is kept as typed because the stored temperature may already be raised;
             // LowTemperatureNote reads it to tell whether that happened.
             o.TemperatureText = std::string(value);
             // Both temperature options fill the same vector, so these two flags are what lets
             // Parse see that both were given.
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
             // Edge has a default, so its value cannot show whether --size was given; Parse needs
             // to know that to refuse it beside --sizes.
             o.SizeGiven = true;
         }},
        {"--sizes", "LIST",
         "comma-separated lattice edges, each run at every\ntemperature for --sweeps: a table "
         "row per edge and\ntemperature with the moments, where U4 of successive\nedges "
         "cross (their curves reweighted near it), the\npeaks of C and chi (of |m|) of each "
         "edge by\nreweighting, and gamma/nu, nu and the ln L growth of\nC_max they give (at "
         "one temperature: tau_int against\nL and its exponent z)",
         [](Options& o, std::string_view option, std::string_view list) {
             for (const std::string_view item : ListItems(option, list)) {
                 const int edge = static_cast<int>(ParseWhole(
                     option, item, ising::SmallestExperimentEdge, ising::LargestExperimentEdge));
                 // Refusing a repeated edge keeps the sizes distinct, so that each one after the
                 // sort is strictly larger than the one before it.
                 if (std::find(o.Sizes.begin(), o.Sizes.end(), edge) != o.Sizes.end())
                     throw UsageError{"--sizes: " + std::to_string(edge) + " is given twice"};
                 o.Sizes.push_back(edge);
             }
             // Parse relies on this order when it takes the last entry as the largest lattice.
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
             // With auto, Equilibration stays unset, so Parse still fills in the default number of
             // sweeps and passes the flag along with it.
             o.EquilibrationFromData = value == "auto";
             if (o.EquilibrationFromData) return;
             try {
                 o.Equilibration = ParseWhole(option, value, 0, ising::LargestSweepCount);
             } catch (const UsageError& error) {
                 // The shared parser knows nothing of the word auto, so its message is extended
                 // here: a bad value reads "is not a whole number from 0 to ..., nor auto".
                 throw UsageError{error.Message + ", nor auto"};
             }
         }},
        {"--generator", "program|independent",
         "\nprogram: the window's generator, continued from run to\nrun as successive clicks "
         "do (default); independent:\nxoshiro256**, run k of a sweep seeded with N + k",
         [](Options& o, std::string_view, std::string_view generator) {
             // Recorded apart from the kind itself, because an explicit "program" must be told
             // from the default: Parse switches a cluster algorithm to the independent generator
             // only when none was named.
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
             // Read here and not through ParseWhole, whose signed 64-bit result could not hold the
             // upper half of the seeds. For an unsigned type from_chars accepts no minus sign, so
             // "-1" is refused and does not wrap round.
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
             // Set even for metropolis, so naming the default algorithm still changes the output:
             // ShowMoments then asks for the moments.
             o.AlgorithmGiven = true;
         }},
        {"--moments", "", "also <m^2>, <m^4>, the Binder cumulant U4 and the chi\nof m",
         [](Options& o, std::string_view, std::string_view) { o.Moments = true; }},
        {"--reweight", "LIST",
         "a single run's averages also at these temperatures,\nfrom its own sweeps "
         "reweighted (only as far as\nthe run's energies reach)",
         [](Options& o, std::string_view option, std::string_view list) {
             // ParseNumber is used because the 0.1 floor applies to runs, not to reweighting
             // targets; Parse requires only that each is above 0.
             for (const std::string_view item : ListItems(option, list))
                 o.Reweight.push_back(ParseNumber(option, item));
         }},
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
             // A lone "-" passes here and stands for standard output; Parse checks that --trace
             // does not claim it as well.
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

}  // namespace

std::string Usage() {
    std::string usage =
        "usage: tamrix-ising --temperature T | --temperatures T1,T2,... [options]\n";
    // The help is built from the same table that Parse searches, so a new entry shows up in both.
    // --help has no entry there, which is why its line is added by hand.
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

// Works in two stages. The loop runs each option's setter in the order typed; after it come the
// rules between options, which therefore do not depend on that order. Later checks use values
// settled by earlier ones, so their sequence matters: generator, then edge, then steps, then
// equilibration, then CheckSettings. Any fault leaves as a UsageError, and the first one found is
// the one reported.
Options Parse(int argc, char** argv) {
    Options options;
    std::set<std::string_view> given;
    for (int i = 1; i < argc; ++i) {
        const std::string_view name = argv[i];
        const Option* option = nullptr;
        for (const Option& candidate : OptionTable())
            if (candidate.Name == name) option = &candidate;
        if (!option) throw UsageError{"unknown option \"" + std::string(name) + "\""};
        // Checked before the setter runs. The list options append to their vectors, so a second
        // --temperatures would otherwise add to the first one's list.
        if (!given.insert(option->Name).second)
            throw UsageError{std::string(name) + " is given twice; give each option once"};
        if (option->Value.empty()) {
            option->Set(options, option->Name, {});
            continue;
        }
        // The next argument is taken as the value whatever it looks like, so that "--field -0.5"
        // works. It also means that "--trace --csv" names a trace file called "--csv".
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
    // Comes after the generator has been settled for cluster updates, so "--algorithm wolff --seed
    // 5" is accepted without --generator, while "--seed 5" alone is refused.
    if (options.SeedGiven && options.Base.Generator != ising::GeneratorKind::Independent)
        throw UsageError{
            "--seed applies only to --generator independent; the program's "
            "generator has no seed"};
    if (!options.Sizes.empty()) {
        if (options.SizeGiven) throw UsageError{"give either --size or --sizes, not both"};
        // For example, 3000 steps are 7.5 sweeps at L = 20 (400 sites) but only 0.3 of a sweep at
        // L = 100 (10000 sites).
        if (options.Steps)
            throw UsageError{
                "with --sizes give the length in --sweeps: a number of steps is a different "
                "number of sweeps on each size"};
        // A cluster algorithm may leave the length out, since it gets a default number of sweeps
        // further down.
        if (!options.Sweeps && !cluster)
            throw UsageError{"with --sizes give the length in --sweeps"};
        // The largest lattice stands for them all in the checks and the memory plan.
        options.Base.Edge = options.Sizes.back();
    }
    if (!options.Reweight.empty()) {
        // An explicit "--repeat 1" passes, being a single run all the same.
        if (options.TemperatureList || options.Repeat != 1 || !options.Sizes.empty())
            throw UsageError{
                "--reweight takes a single run: no --temperatures, --sizes or --repeat"};
        if (options.Base.Field != 0.0)
            throw UsageError{
                "--reweight: a run in a field cannot be reweighted in temperature alone"};
        // The setter accepts any finite number, so zero and negative temperatures are stopped
        // here. Writing the test as not above 0 would refuse a NaN too.
        for (const double t : options.Reweight)
            if (!(t > 0.0))
                throw UsageError{"--reweight: " + Format("%.17g", t) +
                                 " is no temperature; give temperatures above 0"};
    }
    // Read only now, because with --sizes the edge has just been replaced by the largest one.
    const std::int64_t sites = ising::SiteCount(options.Base);
    // The window's 3000 steps are no length for a cluster run.
    if (cluster && !options.Steps && !options.Sweeps) options.Sweeps = kClusterSweeps;
    // Everything after this counts in single-spin steps: 100 sweeps at L = 20 become 100 x 400 =
    // 40000 steps. When neither length is given, Base keeps its default number of steps.
    if (options.Sweeps) options.Base.Steps = *options.Sweeps * sites;
    if (options.Steps) options.Base.Steps = *options.Steps;
    // Base describes one run, so the first temperature stands in for the whole list when the
    // settings are checked.
    options.Base.Temperature = options.Temperatures.front();
    // The default is a share of the run's whole sweeps, so it can be worked out only after the
    // edge and the steps are final. A given 0 counts as given and leaves nothing out.
    options.Base.EquilibrationSweeps =
        options.Equilibration ? *options.Equilibration : ising::DefaultEquilibration(options.Base);
    options.Base.EquilibrationFromData = options.EquilibrationFromData;
    if (const std::string problem = ising::CheckSettings(options.Base); !problem.empty())
        throw UsageError{problem};
    // The table keeps every run's averages, and the trace is written row by
    // row: these bounds keep a mistyped command from running for days.
    const std::int64_t runs = static_cast<std::int64_t>(options.Temperatures.size()) *
                              options.Repeat * std::max<std::int64_t>(1, std::ssize(options.Sizes));
    // Five temperatures with --repeat 3 on two sizes make 5 x 3 x 2 = 30 runs. Without --sizes the
    // list is empty, and the max with 1 above keeps the product from becoming 0.
    if (runs > kMostRuns)
        throw UsageError{std::to_string(runs) + " runs (temperatures times --repeat" +
                         (options.Sizes.empty() ? "" : " times sizes") +
                         ") are too many; "
                         "at most " +
                         std::to_string(kMostRuns)};
    // One row more than the whole sweeps is counted for each run, so 30 runs of 1000 sweeps give
    // 30 x 1001 = 30030. The bound on the runs has been checked first, which limits this product.
    const std::int64_t rows = runs * (ising::WholeSweeps(options.Base) + 1);
    if (options.TracePath && rows > kMostTraceRows)
        throw UsageError{"the trace would have up to " + std::to_string(rows) + " rows; at most " +
                         std::to_string(kMostTraceRows) + " are written by one command"};
    if (options.CsvPath && *options.CsvPath == "-" && options.TracePath &&
        *options.TracePath == "-")
        throw UsageError{"--csv and --trace cannot both go to standard output"};
    // "-" is ruled out on both sides first because it is no path to compare. SameFile is asked
    // instead of comparing the texts, since two different spellings can lead to one file.
    if (options.CsvPath && options.TracePath && *options.CsvPath != "-" &&
        *options.TracePath != "-" && platform::SameFile(*options.CsvPath, *options.TracePath))
        throw UsageError{"--csv and --trace name the same file \"" + *options.TracePath +
                         "\"; give each output a file of its own"};
    return options;
}

// The moments, U4 and chi_m are printed (and written) when asked for, by
// name or by choosing an algorithm or sizes.
bool ShowMoments(const Options& options) {
    // Choosing an algorithm counts even when it is metropolis, so this tests whether the option
    // was given and not which update is used.
    return options.Moments || options.AlgorithmGiven || !options.Sizes.empty();
}

// With sweep set, the seed reads "seed N + run", because run k of a sweep is seeded with N + k.
// The program's generator has no seed, so none is printed for it.
std::string GeneratorText(const ising::ExperimentSettings& settings, bool sweep) {
    std::string text = "generator " + std::string(ising::GeneratorName(settings.Generator));
    if (settings.Generator == ising::GeneratorKind::Independent)
        text += ", seed " + std::to_string(settings.Seed) + (sweep ? " + run" : "");
    return text;
}

namespace {

// Which sweeps the averages cover, and how their start was found.
std::string AveragedSweeps(const ising::ExperimentResult& result) {
    const ising::Observables& a = result.Averages;
    const std::int64_t whole = ising::WholeSweeps(result.Settings);
    // Sweeps are numbered from 1 in the text: with 200 of 1000 left out, the averages cover sweeps
    // 201 to 1000.
    std::string text = "averages over sweeps " + std::to_string(a.EquilibrationSweeps + 1) +
                       " to " + std::to_string(whole);
    if (a.EquilibrationFromData)
        text += " (the first " + std::to_string(a.EquilibrationSweeps) +
                " left out, as the series chose)";
    return text;
}

}  // namespace

std::string AlgorithmText(const ising::ExperimentSettings& settings) {
    return std::string(ising::AlgorithmName(settings.Update));
}

// The averages that come on request, as the table of columns declares them.
std::vector<const ising::Column*> RequestedAverages() {
    std::vector<const ising::Column*> averages;
    // Average is a pointer to a member of Observables; a column without one has no value with an
    // error to print and is skipped. Callers get the columns in the table's order.
    for (const ising::Column& column : ising::Columns())
        if (column.OnRequest && column.Average) averages.push_back(&column);
    return averages;
}

namespace {

// The moments' lines, asked for by --moments, --algorithm or --sizes.
std::string MomentLines(const ising::ExperimentResult& result) {
    const montecarlo::SampleSpacing sweeps = ising::SweepSpacing(result.Averages);
    std::string lines;
    // The arrow binds before .*, so this picks from this run's averages the member that the column
    // names. A new requested average in the table needs no change here.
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
    // Steps are sweeps times sites, so the same ratio serves both kinds of update. For metropolis
    // 100000 flips accepted in 400000 attempts give 0.25; for a cluster run it is the spins turned
    // per site in a sweep, and can exceed 1.
    const double turned =
        static_cast<double>(result.Accepted) / static_cast<double>(s.Steps);  // per site a sweep
    switch (s.Update) {
        case ising::Algorithm::Metropolis:
            return "metropolis: " + Format("%.3g", turned) +
                   " of the attempted flips accepted; a sweep is L x L attempted flips\n";
        // The mean cluster is the spins turned over the clusters flipped, with the divisor held at
        // 1 or more so that a run without clusters prints 0. tau_int is turned into flips by the
        // flips per sweep: 2.5 sweeps of 4 flips are 10 flips.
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
            // The divisor is held at 1 or more, so a run without a whole sweep cannot divide by
            // zero.
            return "swendsen-wang: a sweep is one update of every cluster (" +
                   Format("%.4g", static_cast<double>(result.Clusters) / std::max(sweeps, 1.0)) +
                   " clusters a sweep), which turned " + Format("%.3g", turned) +
                   " x L x L spins a sweep\n";
    }
    // Reached only for a value outside the three algorithms; the switch has no default, so
    // compilers that warn of unhandled enumerators can point out a new one.
    return {};
}

}  // namespace

// The run's lines: the window's last status text, each average with its error
// (or why it has none), the sweeps averaged with everything needed to repeat
// the run, and a warning when the part averaged still drifts.
std::string ResultLines(const ising::ExperimentResult& result, bool moments) {
    const ising::ExperimentSettings& s = result.Settings;
    const ising::Observables& a = result.Averages;
    // Divided in double and narrowed once at the end, so the counts themselves are not rounded to
    // float first.
    const float fraction = static_cast<float>(static_cast<double>(result.FinalUpCount) /
                                              static_cast<double>(ising::SiteCount(s)));
    const montecarlo::SampleSpacing sweeps = ising::SweepSpacing(a);
    // In no field the lines are those without <m> and h.
    const bool field = s.Field != 0.0;
    // Each optional part yields an empty string when it does not apply, which keeps the order of
    // the lines fixed. The update line comes last, after the line that names the settings, and any
    // warnings are appended below it.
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

// Empty when --reweight was not given, so the caller can append the result without asking. A
// refusal to read the run's histogram replaces the whole block by one line, while a refusal at one
// temperature affects only that temperature's line.
std::string ReweightedLines(const Options& options, const ising::ExperimentResult& result) {
    if (options.Reweight.empty()) return {};
    const ising::HistogramReading reading = ising::ReadHistogram(result);
    if (!reading.Refusal.empty()) return "reweighting refused: " + reading.Refusal + "\n";
    // The range depends on the run alone, so it is found once, printed in the heading and handed
    // to each reweighting below.
    const ising::TemperatureRange range = ising::ReweightingRange(reading.Sweeps);
    // A value without a known error is still printed, to four significant digits and with the
    // reason it has no error bar.
    auto value = [](const montecarlo::MeanAndError& v) {
        return v.ErrorKnown ? montecarlo::NumberWithError(v)
                            : Format("%.4g", v.Mean) + " (too short for an error bar)";
    };
    std::string text = "reweighted from T = " + ising::ShortestText(reading.Sweeps.Temperature) +
                       " (its sweeps reach T = " + Format("%.4g", range.Low) + " to " +
                       Format("%.4g", range.High) + "):\n";
    for (const double t : options.Reweight) {
        const ising::Reweighted r = ising::Reweight(reading.Sweeps, t, range);
        text += "  T = " + ising::ShortestText(t) + ": ";
        if (!r.Refusal.empty()) {
            text += "refused: " + r.Refusal + "\n";
            // Only this temperature is given up; the ones after it in the list are still
            // reweighted.
            continue;
        }
        text += "<|m|> = " + value(r.AbsMagnetisation) + "  <E>/N = " + value(r.EnergyPerSpin) +
                "  C = " + value(r.HeatCapacity) + "  chi = " + value(r.Susceptibility) +
                "  (the sweeps' weight worth " + Format("%.0f", 100 * r.EffectiveShare) +
                " % of them)\n";
    }
    return text;
}

std::string LowTemperatureNote(const Options& options) {
    // The stored temperature has already been raised, so the typed text is read again: "0.05"
    // gives 0.05 here although the run is at 0.1. The setter accepted the same text, so this
    // second reading does not throw. With --temperatures there is no such text, and no note.
    if (!options.TemperatureText ||
        ParseNumber("--temperature", *options.TemperatureText) >= ising::LowestTemperature)
        return {};
    return "tamrix-ising: --temperature \"" + *options.TemperatureText +
           "\" is below 0.1; the run is made at 0.1, as the window makes it.\n";
}

}  // namespace isingrunner
