// How the viewer names things: a file argument with its window type and inner
// file, and a topic path as the file's directory stores it.
#pragma once

#include <string>
#include <string_view>

namespace platform::chm {

// A viewer file argument: "file.chm", "file.chm>window", "file.chm::/inner.txt"
// (the last two may be combined as "file.chm::/inner.htm>window").
struct FileArgument {
    std::string file;
    std::string windowType;
    std::string inner;
};
FileArgument SplitFileArgument(std::string_view argument);

// A topic path as the file's directory names it: "/" separators, one leading
// "/", no fragment. Empty for a path that leaves the file ("..", schemes).
std::string DirectoryName(std::string_view topic);
// The "#fragment" part of a topic path, without the "#".
std::string Fragment(std::string_view topic);

}  // namespace platform::chm
