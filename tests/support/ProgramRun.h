// Runs a program of the build through the shell, as a person at a terminal
// would, and gives back what it printed and how it ended.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

struct ProgramOutcome {
    int exitCode = -1;  // -1 when the program did not end normally or could not start
    std::string out;
    std::string err;
};

// The text in single quotes for the shell, whatever it holds.
std::string ShellQuote(const std::string& text);

// Runs program with arguments; standard error goes through errFile, which is
// read back and removed. shellPrefix runs first in the same shell (a resource
// limit, say).
ProgramOutcome RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                          const std::filesystem::path& errFile,
                          const std::string& shellPrefix = "");

// Starts the program with its output thrown away, kills it with SIGKILL
// after `delay`, and waits for it. True when the kill ended it; false when it
// had ended by itself first (or could not start).
bool RunAndKill(const std::string& program, const std::vector<std::string>& arguments,
                std::chrono::milliseconds delay);

// A test that runs one program of the build with a scratch folder of its own
// (named for the test, emptied before and removed after), for the runners'
// output tests.
class ProgramFolderTest : public ::testing::Test {
  protected:
    ProgramFolderTest(std::string program, std::string tag)
        : program_(std::move(program)), tag_(std::move(tag)) {}
    void SetUp() override;
    void TearDown() override;
    ProgramOutcome Run(const std::vector<std::string>& arguments, const std::string& prefix = "");

    std::filesystem::path folder_;

  private:
    std::string program_;
    std::string tag_;
};

}  // namespace testing_support
