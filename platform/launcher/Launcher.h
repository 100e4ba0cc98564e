// The program launcher: starts a command text as Windows would, without a
// shell, and does not wait for the started program.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Splits a command text into words as a Windows command line is split. The
// first word (the program) ends at the first blank or tab unless it starts with
// a quote, in which case it runs to the next quote; backslashes are plain in
// it. In the later words, blanks and tabs outside quotes separate; 2n
// backslashes before a quote give n backslashes and the quote opens or closes
// a quoted part, 2n+1 give n backslashes and a literal quote; inside a quoted
// part "" is a literal quote; other backslashes are plain.
std::vector<std::string> SplitCommandLine(std::string_view commandText);

struct LaunchResult {
    bool started = false;
    std::string error;  // why it did not start, when it did not
};

// Starts the command detached from this program. The program must be an
// executable file named by a path on drive Z:; an unquoted program path with blanks in it is
// resolved as Windows does, by trying ever longer prefixes that name a file.
// windowStyle is accepted for the callers' sake; the started program chooses
// its own window state here.
LaunchResult LaunchProgram(std::string_view commandText, int windowStyle = 1);

}  // namespace platform
