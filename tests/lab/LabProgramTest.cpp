// tamrix-lab as a program with no display at all: help, version and every
// refusal answer before any window is needed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "lab/LabCommandLine.h"
#include "tests/support/ProgramRun.h"

namespace {

// The program itself, with no display at all: help and version answer,
// a refusal is a refusal, and none of them needs a window.
TEST(LabProgram, HelpVersionAndRefusalsNeedNoDisplay) {
    const std::string noDisplay = "unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM; ";
    const std::filesystem::path err =
        std::filesystem::temp_directory_path() / ("tamrix-lab-err-" + std::to_string(::getpid()));
    const testing_support::ProgramOutcome help =
        testing_support::RunProgram(TAMRIX_LAB_PROGRAM, {"--help"}, err, noDisplay);
    EXPECT_EQ(help.exitCode, 0) << help.err;
    EXPECT_EQ(help.out, lab::LabUsage());
    EXPECT_NE(help.out.find("  --seed N "), std::string::npos);
    const testing_support::ProgramOutcome version =
        testing_support::RunProgram(TAMRIX_LAB_PROGRAM, {"--version"}, err, noDisplay);
    EXPECT_EQ(version.exitCode, 0) << version.err;
    EXPECT_EQ(version.out, "tamrix-lab 1.0.4\n");
    for (const std::vector<std::string>& bad :
         {std::vector<std::string>{"--seed", "-1"}, {"--sweep", "nan,inf,3"}, {"--colour"}}) {
        const testing_support::ProgramOutcome refused =
            testing_support::RunProgram(TAMRIX_LAB_PROGRAM, bad, err, noDisplay);
        EXPECT_EQ(refused.exitCode, 2) << bad[0];
        EXPECT_EQ(refused.out, "");
        EXPECT_EQ(refused.err.rfind("tamrix-lab: ", 0), 0u) << refused.err;
        EXPECT_NE(refused.err.find(bad[0]), std::string::npos) << refused.err;
    }
}

// A timed run whose field the Gas page refuses says which and why on standard
// error (the page shows it under the field, not in its error line).
TEST(LabProgram, ATimedRunRefusedByAFieldNamesIt) {
    const std::filesystem::path err =
        std::filesystem::temp_directory_path() / ("tamrix-lab-err-" + std::to_string(::getpid()));
    struct Case {
        const char* temperature;
        const char* configurations;
        std::string message;
    };
    const std::string temperature =
        "Temperature: enter a temperature in kelvin, a number such as 100.";
    const std::string steps = "Steps: enter a whole number from 1 to 500,000.";
    const Case cases[] = {{"nan", "1000", temperature},
                          {"1e400", "1000",
                           "Temperature: 1e400 is too large for a number; enter a temperature in "
                           "kelvin, a number such as 100."},
                          {"100", "-5", steps},
                          {"100", "1e999", steps}};
    for (const Case& c : cases) {
        const testing_support::ProgramOutcome refused =
            testing_support::RunProgram(TAMRIX_LAB_PROGRAM,
                                        {"--temperature", c.temperature, "--box", "10",
                                         "--configurations", c.configurations, "--time"},
                                        err, "QT_QPA_PLATFORM=offscreen ");
        EXPECT_EQ(refused.exitCode, 2) << c.temperature << " " << c.configurations;
        // Qt's own notes on the offscreen platform may come first; the program's line ends it.
        const std::string line = "tamrix-lab: " + c.message + "\n";
        EXPECT_TRUE(refused.err.size() >= line.size() &&
                    refused.err.compare(refused.err.size() - line.size(), line.size(), line) == 0)
            << c.temperature << " " << c.configurations << ": " << refused.err;
        EXPECT_EQ(refused.out, "");
    }
}

}  // namespace
