// Program launcher on POSIX: Windows command-line splitting, Z:\ program paths
// mapped to the host, posix_spawn in a new session, and a waiting thread so
// that the finished program leaves no zombie behind.
#include "platform/launcher/Launcher.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>
#include <thread>

#include "platform/paths/Paths.h"

// Turns a Windows command text into a running host process. LaunchProgram has Resolve find the
// program file and split off its arguments, builds an argument vector from them, spawns the child
// with this process's environment and leaves a detached thread to reap it. SplitCommandLine uses
// the same word rules but never looks at the disk, so for an unquoted program path with blanks its
// first word can be shorter than the program that LaunchProgram starts.
extern char** environ;

namespace platform {
namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::size_t SkipBlanks(std::string_view text, std::size_t i) {
    while (i < text.size() && IsBlank(text[i])) {
        ++i;
    }
    return i;
}

// The words after the program, from position i on.
void SplitArguments(std::string_view text, std::size_t i, std::vector<std::string>& words) {
    for (;;) {
        i = SkipBlanks(text, i);
        if (i >= text.size()) {
            return;
        }
        std::string word;
        bool quoted = false;
        while (i < text.size()) {
            const char c = text[i];
            if (!quoted && IsBlank(c)) {
                break;
            }
            if (c == '\\') {
                std::size_t count = 0;
                while (i < text.size() && text[i] == '\\') {
                    ++count;
                    ++i;
                }
                if (i < text.size() && text[i] == '"') {
                    // Half of the backslashes survive. With three before a quote, one is kept and
                    // the quote is literal and consumed; with two, one is kept and the quote stays
                    // unread, so the next turn of the loop opens or closes a quoted part with it.
                    word.append(count / 2, '\\');
                    if (count % 2 == 1) {
                        word += '"';
                        ++i;
                    }
                } else {
                    word.append(count, '\\');
                }
            } else if (c == '"') {
                if (quoted && i + 1 < text.size() && text[i + 1] == '"') {
                    word += '"';
                    i += 2;
                } else {
                    quoted = !quoted;
                    ++i;
                }
            } else {
                word += c;
                ++i;
            }
        }
        // Pushed even when empty, so a lone "" in the command reaches the program as an empty
        // argument. A quote left open runs to the end of the text.
        words.push_back(std::move(word));
    }
}

// The program word starting at i; on return i is just past it.
std::string ProgramWord(std::string_view text, std::size_t& i) {
    std::string program;
    if (i < text.size() && text[i] == '"') {
        ++i;
        while (i < text.size() && text[i] != '"') {
            program += text[i++];
        }
        if (i < text.size()) {
            ++i;
        }
    } else {
        while (i < text.size() && !IsBlank(text[i])) {
            program += text[i++];
        }
    }
    return program;
}

bool IsFile(const std::filesystem::path& path) {
    // The error_code overload reports a path that cannot be examined as no file instead of
    // throwing.
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

struct ResolvedCommand {
    std::string program;         // as written in the command
    std::filesystem::path host;  // where it is on this machine
    std::vector<std::string> arguments;
};

std::optional<ResolvedCommand> Resolve(std::string_view text, std::string& error) {
    const std::size_t start = SkipBlanks(text, 0);
    if (start >= text.size()) {
        error = "The command is empty.";
        return std::nullopt;
    }
    std::size_t end = start;
    std::string program = ProgramWord(text, end);

    // An unquoted program path may itself hold blanks: the first blank-ended
    // prefix that names a file is the program, as Windows resolves it.
    if (text[start] != '"') {
        // Starts at the end of the first word and counts the end of the text as a blank. For
        // "Z:\My Tools\run.exe -x" it tries "Z:\My", then "Z:\My Tools\run.exe"; if that is a
        // file, only "-x" is left for the arguments. When no prefix fits, the first word stays the
        // program and the errors below name it.
        for (std::size_t i = end; i <= text.size(); ++i) {
            if (i != text.size() && !IsBlank(text[i])) {
                continue;
            }
            const std::string_view candidate = text.substr(start, i - start);
            if (auto host = ToHostPath(candidate); host && IsFile(*host)) {
                program.assign(candidate);
                end = i;
                break;
            }
        }
    }

    ResolvedCommand command;
    command.program = program;
    SplitArguments(text, end, command.arguments);
    const auto host = ToHostPath(program);
    if (!host) {
        error = "The program \"" + program + "\" is not a path on drive Z:.";
        return std::nullopt;
    }
    if (!IsFile(*host)) {
        error = "The program \"" + program + "\" does not exist.";
        return std::nullopt;
    }
    if (access(host->c_str(), X_OK) != 0) {
        error = "The program \"" + program + "\" cannot be run.";
        return std::nullopt;
    }
    command.host = *host;
    return command;
}

}  // namespace

std::vector<std::string> SplitCommandLine(std::string_view commandText) {
    std::vector<std::string> words;
    std::size_t i = SkipBlanks(commandText, 0);
    if (i >= commandText.size()) {
        return words;
    }
    words.push_back(ProgramWord(commandText, i));
    SplitArguments(commandText, i, words);
    return words;
}

LaunchResult LaunchProgram(std::string_view commandText, int /*windowStyle*/) {
    LaunchResult result;
    // The argument strings handed to posix_spawn end at their first zero character, so a longer
    // text would be cut short unnoticed.
    if (commandText.find('\0') != std::string_view::npos) {
        result.error = "The command holds a zero character.";
        return result;
    }
    const auto command = Resolve(commandText, result.error);
    if (!command) {
        return result;
    }

    std::string programPath = command->host.string();
    std::vector<char*> argv;
    argv.push_back(programPath.data());
    // A copy, because argv needs writable characters and the resolved command is const. The
    // pointers in argv lead into programPath and these strings, so neither may change until
    // posix_spawn has returned.
    std::vector<std::string> arguments = command->arguments;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t noSignals;
    sigemptyset(&noSignals);
    // A child inherits the caller's blocked signals; the empty mask lets it start with none
    // blocked. It takes effect only through the SETSIGMASK flag below.
    posix_spawnattr_setsigmask(&attributes, &noSignals);
    // Its own session: the started program outlives this one and its terminal.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptors from 3 up are closed in the child, which keeps just standard input, output and
    // error.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);

    pid_t child = 0;
    const int status =
        posix_spawn(&child, programPath.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // posix_spawn returns the error number itself, so the message is made from status and not from
    // errno.
    if (status != 0) {
        result.error = "The program \"" + command->program +
                       "\" could not be started: " + std::strerror(status) + ".";
        return result;
    }
    // The thread outlives this call, so it holds the process id by value. A wait broken off by a
    // signal is repeated; the exit status is dropped.
    std::thread([child] {
        int childStatus = 0;
        while (waitpid(child, &childStatus, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    result.started = true;
    return result;
}

}  // namespace platform
