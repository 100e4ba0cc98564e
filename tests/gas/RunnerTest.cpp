// tamrix-gas, run as a teacher would run it: its lines are the runs' result
// lines, its refusals those of the window.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "gas/GasState.h"
#include "gas/RunParameters.h"
#include "gas/Simulation.h"
#include "tests/support/ProgramRun.h"

namespace {

using Outcome = testing_support::ProgramOutcome;

// shellPrefix runs before the runner in the same shell (a resource limit).
Outcome RunRunner(const std::vector<std::string>& arguments, const std::string& shellPrefix = "") {
    const std::filesystem::path errFile =
        std::filesystem::temp_directory_path() /
        ("tamrix-gas-err-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
         "-" + std::to_string(reinterpret_cast<std::uintptr_t>(&arguments)));
    return testing_support::RunProgram(TAMRIX_GAS_RUNNER, arguments, errFile, shellPrefix);
}

// What successive clicks with the same inputs would show in the status label.
std::string ExpectedLines(const gas::RunInputs& inputs, int runs) {
    gas::SilentRunView view;
    gas::GasState state;
    gas::InitializeGasState(state);
    std::string lines;
    for (int run = 0; run < runs; ++run)
        lines += gas::RunGas(state, inputs, view).ResultText + "\n";
    return lines;
}

TEST(GasRunner, PrintsTheStatusLineOfEachSuccessiveRun) {
    struct Case {
        std::vector<std::string> arguments;
        gas::RunInputs inputs;
        int runs;
        std::string err;  // what the runner says the window made of a text
    };
    const std::vector<Case> cases = {
        {{"--species", "He", "--temperature", "100", "--box", "40", "--configurations", "2000",
          "--runs", "3"},
         {"2000", "40", "100", 0},
         3,
         ""},
        // Values are read as the window reads typed text.
        {{"--species", "ccl4", "--temperature", "cold", "--box", "40.5", "--configurations",
          "1500abc"},
         {"1500abc", "40.5", "cold", 7},
         1,
         "tamrix-gas: --temperature \"cold\" is not a plain number; read as the window reads it, "
         "the run is made at 0.1 K.\n"},
        {{"--configurations", "2.5e3", "--box", "12", "--temperature", "250", "--species", "Ar"},
         {"2.5e3", "12", "250", 1},
         1,
         ""},
    };
    for (const Case& c : cases) {
        const Outcome outcome = RunRunner(c.arguments);
        EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
        EXPECT_EQ(outcome.out, ExpectedLines(c.inputs, c.runs));
        EXPECT_EQ(outcome.err, c.err);
    }
}

TEST(GasRunner, ConfigurationLimitGoesToStandardError) {
    // A 1-angstrom box holds one particle, so 500,000 steps are quick.
    const Outcome outcome = RunRunner(
        {"--species", "Xe", "--temperature", "100", "--box", "1", "--configurations", "900000"});
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(outcome.out, ExpectedLines({"900000", "1", "100", 2}, 1));
    gas::GasState state;
    gas::InitializeGasState(state);
    EXPECT_EQ(outcome.err, state.ConfigLimitTitle + ": " + state.ConfigLimitMessage + "\n");
}

TEST(GasRunner, TimeReportsLoopRatesOnStandardErrorOnly) {
    const Outcome outcome = RunRunner({"--species", "He", "--temperature", "100", "--box", "40",
                                       "--configurations", "1000", "--time"});
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(outcome.out, ExpectedLines({"1000", "40", "100", 0}, 1));
    EXPECT_NE(outcome.err.find("steps/s"), std::string::npos) << outcome.err;
    EXPECT_NE(outcome.err.find("pair energies/s"), std::string::npos) << outcome.err;
}

TEST(GasRunner, RefusesWhatTheWindowRefusesAndBadCommandLines) {
    gas::GasState state;
    gas::InitializeGasState(state);
    auto refusal = [&](const char* configurations, const char* box) {
        return gas::ReadRunParameters(state, configurations, box, "100", 0, {}).Refusal;
    };
    struct Case {
        std::vector<std::string> arguments;
        std::string message;  // the part standard error must hold
    };
    const std::vector<Case> cases = {
        {{"--species", "He", "--temperature", "100", "--box", "40", "--configurations", "0"},
         refusal("0", "40")},
        {{"--species", "He", "--temperature", "100", "--box", "0.4", "--configurations", "10"},
         refusal("10", "0.4")},
        {{"--species", "He", "--temperature", "100", "--box", "5000", "--configurations", "10"},
         refusal("10", "5000")},
        {{"--species", "Ne", "--temperature", "100", "--box", "40", "--configurations", "10"},
         "He, Ar, Xe, H2, N2, O2, CH4, CCl4"},
        {{"--species", "He", "--temperature", "100", "--box", "40"}, "--configurations"},
        {{"--species", "He", "--temperature", "100", "--box", "40", "--configurations", "10",
          "--runs", "0"},
         "--runs"},
        {{"--species", "He", "--temperature", "100", "--box", "40", "--configurations", "10",
          "--colour"},
         "--colour"},
        {{"--species"}, "--species"},
    };
    for (const Case& c : cases) {
        ASSERT_FALSE(c.message.empty());
        const Outcome outcome = RunRunner(c.arguments);
        EXPECT_NE(outcome.exitCode, 0) << c.message;
        EXPECT_EQ(outcome.out, "") << c.message;
        EXPECT_NE(outcome.err.find(c.message), std::string::npos) << outcome.err;
    }
}

TEST(GasRunner, TablesThatCannotBeAllocatedAreRefusedWithTheirSize) {
    // 1,000 angstroms: about 800 MB of tables, under the run's ceiling but not
    // under 400 MB of memory: an address-space limit where the sanitizers'
    // allocator allows one, and the setting that lowers the figure everywhere.
    std::vector<std::string> limits = {"TAMRIX_AVAILABLE_MEMORY=400000000 "};
    if (!TAMRIX_SANITIZED) limits.push_back("ulimit -v 400000; ");
    for (const std::string& limit : limits) {
        const Outcome outcome = RunRunner(
            {"--species", "He", "--temperature", "100", "--box", "1000", "--configurations", "10"},
            limit);
        EXPECT_EQ(outcome.exitCode, 2) << limit;
        EXPECT_EQ(outcome.out, "");
        EXPECT_NE(outcome.err.find("Box Size: the lookup tables for a box of 1,000 angstroms need "
                                   "about 800 megabytes (800,098 kilobytes) of memory, which could "
                                   "not be allocated."),
                  std::string::npos)
            << outcome.err;
    }
}

}  // namespace
