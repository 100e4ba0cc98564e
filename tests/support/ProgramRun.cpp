// Running the build's programs from tests.
#include "tests/support/ProgramRun.h"

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace testing_support {

std::string ShellQuote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

ProgramOutcome RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                          const std::filesystem::path& errFile, const std::string& shellPrefix) {
    std::string command = shellPrefix + ShellQuote(program);
    for (const std::string& argument : arguments) command += " " + ShellQuote(argument);
    command += " 2>" + ShellQuote(errFile.string());
    ProgramOutcome outcome;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return outcome;
    char buffer[4096];
    std::size_t read = 0;
    while ((read = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) outcome.out.append(buffer, read);
    const int status = pclose(pipe);
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    {
        std::ifstream file(errFile, std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        outcome.err = text.str();
    }
    std::filesystem::remove(errFile);
    return outcome;
}

}  // namespace testing_support
