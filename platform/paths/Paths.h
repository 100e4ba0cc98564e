// The program's Windows-style view of the host file system. The host path
// /home/ann/x.chm is Z:\home\ann\x.chm inside the program; only "\" separates,
// a doubled "\" reads as one, and a name that differs from a file only in
// letter case finds it, as on Windows.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Z:\... text for a host path (absolute or made absolute).
std::string ToProgramPath(const std::filesystem::path& hostPath);

// The host path that a program path names. Each component is matched without
// regard to case when no exact match exists. Returns nothing for texts that are
// not Z:\ paths. The result need not exist (missing tail components are kept as
// written).
std::optional<std::filesystem::path> ToHostPath(std::string_view programPath);

// The folder that holds the running program, as Z:\... without a trailing "\".
std::string ApplicationFolder();
// Tests and tools may point the application folder elsewhere (a host folder).
void SetApplicationFolderForTesting(const std::filesystem::path& hostFolder);

// The run time's file-existence test: the file's name (text after the last "\")
// when a regular file of that path exists, empty text otherwise.
std::string FileExistenceTest(std::string_view programPath);

}  // namespace platform
