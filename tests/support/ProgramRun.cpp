// Running the build's programs from tests.
#include "tests/support/ProgramRun.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

namespace testing_support {

// A single quote cannot stand inside single quotes, so each one closes the text, adds an escaped
// quote and opens it again: it's becomes 'it'\''s'.
std::string ShellQuote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

ProgramOutcome RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                          const std::filesystem::path& errFile, const std::string& shellPrefix) {
    std::string command = shellPrefix + ShellQuote(program);
    for (const std::string& argument : arguments) command += " " + ShellQuote(argument);
    // The redirection belongs to the program's command alone, not to shellPrefix, which must bring
    // its own separator, as FileSizeLimitPrefix does with its closing "; ".
    command += " 2>" + ShellQuote(errFile.string());
    ProgramOutcome outcome;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return outcome;
    char buffer[4096];
    std::size_t read = 0;
    // The pipe is read to its end before pclose waits; a program with more output than the pipe
    // holds would otherwise block.
    while ((read = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        outcome.out.append(buffer, read);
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

bool RunAndKill(const std::string& program, const std::vector<std::string>& arguments,
                std::chrono::milliseconds delay) {
    // Built before the fork, so that the child only makes system calls before it becomes the
    // program; allocating there could hang if another thread held the heap's lock.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    std::this_thread::sleep_for(delay);
    ::kill(child, SIGKILL);
    // A child that has already ended stays a zombie until this wait, so its process id cannot have
    // passed to another process when the kill is sent.
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // A program that finished before the delay keeps its own exit status, as the late signal does
    // not alter it, and the result is false.
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

void ProgramFolderTest::SetUp() {
    folder_ = std::filesystem::temp_directory_path() /
              (tag_ + "-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what a broken-off run with the same process id may have left.
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
}

void ProgramFolderTest::TearDown() {
    std::filesystem::remove_all(folder_);
}

// The error file lies beside folder_, not in it, so a test that lists its folder does not find it
// there. Its name is the same for each call in a process, so calls must not overlap.
ProgramOutcome ProgramFolderTest::Run(const std::vector<std::string>& arguments,
                                      const std::string& prefix) {
    return RunProgram(
        program_, arguments,
        std::filesystem::temp_directory_path() / (tag_ + "-err-" + std::to_string(::getpid())),
        prefix);
}

}  // namespace testing_support
