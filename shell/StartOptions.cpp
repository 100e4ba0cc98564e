// The command line of tamrix: --generator and --seed, checked before any
// window exists.
#include "shell/StartOptions.h"

// Turns the argument list into a StartOptions in one left-to-right pass, stopping at the first
// error, then checks that the seed and generator fit together.
const char* const kStartUsage =
    "usage: tamrix [--generator program|independent] [--seed N]\n"
    "  --generator NAME  the gas runs' random generator: program (the default) or\n"
    "                    independent (xoshiro256**); the status line then names it\n"
    "  --seed N          the independent generator's seed for the first run, 0 to\n"
    "                    2^64-1; each later run takes the next seed\n"
    "  --help            this text\n";

StartOptions ParseStartOptions(const std::vector<std::string>& arguments) {
    StartOptions options;
    bool seedGiven = false;
    // Returns a copy of the options with whatever was parsed before the error, so --help followed
    // by an unknown option yields both HelpAsked and a refusal.
    auto refuse = [&options](const std::string& error) {
        options.Accepted = false;
        options.Error = error;
        return options;
    };
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& option = arguments[i];
        // The next argument counts as a value whatever it looks like: in "--seed --help", --help
        // is taken as the seed text and refused.
        const bool hasValue = i + 1 < arguments.size();
        if (option == "--help" || option == "-h") {
            options.HelpAsked = true;
        } else if (option == "--generator") {
            if (!hasValue) return refuse("--generator needs a value");
            const std::optional<gas::Generator> generator = gas::GeneratorNamed(arguments[++i]);
            // The index has already moved on to the value, so the message quotes that and not the
            // option.
            if (!generator)
                return refuse("--generator: unknown generator \"" + arguments[i] +
                              "\"; choose program or independent.");
            options.Gas.Kind = *generator;
        } else if (option == "--seed") {
            if (!hasValue) return refuse("--seed needs a value");
            const std::optional<std::uint64_t> seed = gas::ParseSeed(arguments[++i]);
            if (!seed)
                return refuse("--seed: \"" + arguments[i] +
                              "\" is not a whole number from 0 to 18446744073709551615.");
            options.Gas.Seed = *seed;
            seedGiven = true;
        } else {
            return refuse("unknown option " + option);
        }
    }
    // Checked after the loop so that order doesn't matter: "--seed 5 --generator independent"
    // passes. If an option is repeated, its last value counts.
    if (seedGiven && options.Gas.Kind != gas::Generator::Independent)
        return refuse("--seed goes with --generator independent.");
    return options;
}
