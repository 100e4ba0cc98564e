// tamrix-gas: the gas run of "Begin Full Calculation" from the command line, for
// teachers, tests and benchmarks. Standard output carries only the result lines.
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "gas/GasSpecies.h"
#include "gas/GasState.h"
#include "gas/Simulation.h"

namespace {

constexpr const char* kUsage =
    "usage: tamrix-gas --species NAME --temperature KELVIN --box ANGSTROMS\n"
    "                  --configurations COUNT [--runs K] [--time]\n"
    "Values are read as the main window reads its boxes' texts. Each of the K runs\n"
    "continues the random sequence, as successive clicks do, and prints the line\n"
    "the window's status label would show.\n";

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

}  // namespace

int main(int argc, char** argv) {
    std::optional<std::string> species, temperature, box, configurations;
    long runs = 1;
    bool timing = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        auto value = [&](std::optional<std::string>& target) {
            if (i + 1 >= argc) return false;
            target = argv[++i];
            return true;
        };
        if (option == "--time") {
            timing = true;
        } else if (option == "--help" || option == "-h") {
            std::cout << kUsage;
            return 0;
        } else if (option == "--species") {
            if (!value(species)) return Fail("--species needs a value\n" + std::string(kUsage));
        } else if (option == "--temperature") {
            if (!value(temperature))
                return Fail("--temperature needs a value\n" + std::string(kUsage));
        } else if (option == "--box") {
            if (!value(box)) return Fail("--box needs a value\n" + std::string(kUsage));
        } else if (option == "--configurations") {
            if (!value(configurations))
                return Fail("--configurations needs a value\n" + std::string(kUsage));
        } else if (option == "--runs") {
            std::optional<std::string> text;
            if (!value(text)) return Fail("--runs needs a value\n" + std::string(kUsage));
            char* end = nullptr;
            errno = 0;
            runs = std::strtol(text->c_str(), &end, 10);
            if (errno != 0 || end == text->c_str() || *end != '\0' || runs < 1 || runs > 1000000)
                return Fail("--runs: enter a whole number from 1 to 1,000,000.");
        } else {
            return Fail("unknown option " + std::string(option) + "\n" + kUsage);
        }
    }
    if (!species || !temperature || !box || !configurations)
        return Fail("--species, --temperature, --box and --configurations are all needed\n" +
                    std::string(kUsage));
    const std::optional<int> speciesIndex = SpeciesIndex(*species);
    if (!speciesIndex)
        return Fail("unknown species \"" + *species + "\"; choose one of " + SpeciesNames() + ".");

    gas::GasState state;
    gas::InitializeGasState(state);
    const gas::RunInputs inputs{*configurations, *box, *temperature, *speciesIndex};
    ConsoleView view;
    for (long run = 1; run <= runs; ++run) {
        const gas::RunResult result = gas::RunGas(state, inputs, view);
        if (result.End != gas::RunEnd::Finished) return Fail(result.Refusal);
        std::cout << result.ResultText << '\n' << std::flush;
        if (timing) {
            const double seconds = result.LoopSeconds > 0 ? result.LoopSeconds : 1e-9;
            std::fprintf(stderr,
                         "run %ld: %d steps in %.6f s: %.6g steps/s, %.6g pair energies/s\n", run,
                         state.ConfigCount, result.LoopSeconds, state.ConfigCount / seconds,
                         static_cast<double>(result.PairEnergies) / seconds);
        }
    }
    return 0;
}
