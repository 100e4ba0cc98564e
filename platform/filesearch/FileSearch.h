// File search, long-path conversion and the operating-system version answer of
// the program's platform, over the Z:\ view of platform/paths/Paths.h.
//
// Names are found as Windows finds them: exactly, then without regard to case,
// then by short (8.3) alias. The host file system keeps no aliases, so this
// platform derives them from each folder's listing (see ShortAlias): a long name
// such as "Program Files" answers to "PROGRA~1", and a search always reports the
// entry's long name as the file system spells it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

using DWORD = std::uint32_t;

// ---- File search --------------------------------------------------------------

using HANDLE = std::uintptr_t;
inline constexpr HANDLE INVALID_HANDLE_VALUE = ~HANDLE{0};

inline constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x01;
inline constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
inline constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;

inline constexpr std::size_t MAX_PATH = 260;

// The found entry. cFileName is the long name (NUL-terminated); cAlternateFileName
// the short alias, or empty when the long name is already a short name.
struct WIN32_FIND_DATA {
    DWORD dwFileAttributes;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    char cFileName[MAX_PATH];
    char cAlternateFileName[14];
};

// Looks for the file or folder that a Z:\ path names. Returns a search handle and
// fills *data, or INVALID_HANDLE_VALUE when nothing is found (and *data is left
// zeroed). Wildcards are not expanded: "*" and "?" match only themselves.
HANDLE FindFirstFile(const char* fileName, WIN32_FIND_DATA* data);
// Releases a handle from FindFirstFile; false for a handle that is not open.
bool FindClose(HANDLE handle);
// Search handles opened and not yet closed, for tests.
int OpenFindHandleCount();

// Every folder and the final name of a Z:\ path, found as the file system spells
// them. Returns the length of the text written (without its NUL) on success; the
// size needed (with the NUL) when the buffer is too small, writing nothing; 0 when
// a component does not exist or the text is not a Z:\ path.
DWORD GetLongPathName(const char* shortPath, char* longPath, DWORD bufferLength);

// The host path of the file or folder a Z:\ path names, found the way
// FindFirstFile finds it; nothing when it does not exist.
std::optional<std::filesystem::path> FindHostPath(std::string_view programPath);

// The short alias this platform gives the long name `name` in a folder that
// holds `folderNames` (all names of the folder, `name` included): empty when
// `name` is a valid short name itself, otherwise BASE~N.EXT with N counted in
// the order of the sorted listing among names that share BASE and EXT.
std::string ShortAlias(const std::string& name, const std::vector<std::string>& folderNames);

// ---- Operating-system version -------------------------------------------------

inline constexpr DWORD VER_PLATFORM_WIN32s = 0;
inline constexpr DWORD VER_PLATFORM_WIN32_WINDOWS = 1;
inline constexpr DWORD VER_PLATFORM_WIN32_NT = 2;

// The published 148-byte record; the caller sets dwOSVersionInfoSize to 148.
struct OSVERSIONINFO {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    char szCSDVersion[128];
};
static_assert(sizeof(OSVERSIONINFO) == 148);

// Fills the record and returns true; false (record untouched) when its size
// field is not 148. This platform answers as an NT-family system 5.1, build 2600,
// with an empty service-pack text: the newest system that callers written for
// the Windows of that time know by name, so they take their current code paths
// (long-path conversion by GetLongPathName rather than folder-by-folder walks).
bool GetVersionEx(OSVERSIONINFO* info);

// Tests set the answer to any system (nullopt restores the default), or make
// the call fail.
struct VersionAnswer {
    DWORD platformId;
    DWORD majorVersion;
    DWORD minorVersion;
    DWORD buildNumber;
};
void SetVersionAnswerForTesting(std::optional<VersionAnswer> answer);
void SetVersionCallFailsForTesting(bool fails);

}  // namespace platform
