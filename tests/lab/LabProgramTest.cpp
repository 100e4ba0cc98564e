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

}  // namespace
