// Runs a program of the build through the shell, as a person at a terminal
// would, and gives back what it printed and how it ended.
#pragma once

#include <filesystem>
#include <string>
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

}  // namespace testing_support
