// File search and long-path conversion over the Z:\ view, with short aliases
// derived from folder listings, and the version answer of this platform.
#include "platform/filesearch/FileSearch.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <set>
#include <system_error>

namespace platform {
namespace {

namespace fs = std::filesystem;

// Only the 26 ASCII letters change, independent of any locale, so the bytes of multi-byte UTF-8
// characters pass through untouched.
char UpperAscii(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Folds ASCII case only: "README" equals "readme", while names that differ in the case of an
// accented letter stay different.
bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
    }
    return true;
}

std::string UpperText(std::string_view text) {
    std::string result(text);
    for (char& c : result) c = UpperAscii(c);
    return result;
}

// Tells whether a name already fits the 8.3 form and so needs no alias. Lower case is accepted,
// since lookups ignore case anyway: "readme.txt" passes, while "archive.tar.gz" (two dots),
// ".bashrc" (empty base) and "index.html" (four-letter extension) do not. Empty, "." and ".." pass
// too, which keeps them from being given an alias.
bool IsShortName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return true;
    const std::size_t dot = name.find('.');
    if (dot != std::string::npos && name.find('.', dot + 1) != std::string::npos) return false;
    const std::size_t baseLength = dot == std::string::npos ? name.size() : dot;
    const std::size_t extLength = dot == std::string::npos ? 0 : name.size() - dot - 1;
    if (baseLength == 0 || baseLength > 8 || extLength > 3) return false;
    // A dot with nothing after it, as in "name.", is not a short name.
    if (dot != std::string::npos && extLength == 0) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (i == dot) continue;
        const auto c = static_cast<unsigned char>(name[i]);
        if (c <= 0x20 || c >= 0x7f || std::strchr("\"*+,/:;<=>?[\\]|", c) != nullptr) return false;
    }
    return true;
}

// Upper-case short-name characters for one part of a long name: blanks and dots
// dropped, characters a short name cannot hold (a multi-byte UTF-8 character
// counts as one) turned into "_".
std::string ShortChars(std::string_view part) {
    std::string result;
    for (const char ch : part) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == ' ' || c == '.') continue;
        if (c >= 0x80 && c < 0xC0) continue;  // continuation byte of a character already mapped
        if (c >= 0x80 || c < 0x20 || std::strchr("\"*+,/:;<=>?[\\]|", c) != nullptr) {
            result += '_';
        } else {
            result += UpperAscii(ch);
        }
    }
    return result;
}

// GCC 12 at -O3 reports a false overlap inside libstdc++'s string copy once
// these short string concatenations are inlined (GCC bug 105329); the
// warning is about the system header's code, not ours.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
std::string AliasWithNumber(const std::string& base, const std::string& ext, std::size_t number) {
    const std::string suffix = "~" + std::to_string(number);
    // The base gives way to the suffix so that both fit in eight characters: "LONGFILEONE" with
    // number 1 becomes "LONGFI~1", with number 10 "LONGF~10". Capping the suffix length at 7 keeps
    // at least one base character and stops the unsigned subtraction from wrapping.
    std::string alias = base.substr(0, 8 - std::min<std::size_t>(suffix.size(), 7)) + suffix;
    if (!ext.empty()) alias += "." + ext;
    return alias;
}

// Aliases for a listing already sorted: result[i] is the alias of names[i], or
// empty when that name is a short name itself.
std::vector<std::string> AliasesOf(const std::vector<std::string>& names) {
    // Holds upper-case names only. Every real short name is entered before the first alias is
    // made, so an alias cannot take the name of a file that sorts later.
    std::set<std::string> used;
    for (const std::string& name : names) {
        if (IsShortName(name)) used.insert(UpperText(name));
    }
    std::vector<std::string> aliases(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (IsShortName(names[i])) continue;
        // Leading dots are skipped so that they do not count as the start of an extension:
        // ".bashrc" yields "BASHRC~1". The last remaining dot splits the name, so "archive.tar.gz"
        // yields "ARCHIV~1.GZ".
        std::string_view name = names[i];
        while (!name.empty() && name.front() == '.') name.remove_prefix(1);
        const std::size_t dot = name.rfind('.');
        std::string base = ShortChars(name.substr(0, dot));
        std::string ext =
            dot == std::string_view::npos ? std::string() : ShortChars(name.substr(dot + 1));
        // Reached by names such as "...", of which nothing is left once blanks and dots are
        // dropped.
        if (base.empty()) base = "_";
        ext = ext.substr(0, 3);
        // Numbers go out in listing order: "long file one.txt" gets "LONGFI~1.TXT" and "long file
        // two.txt" then gets "LONGFI~2.TXT". An alias therefore depends on the whole folder and
        // can change when files are added or removed.
        std::size_t number = 1;
        while (used.count(AliasWithNumber(base, ext, number)) != 0) ++number;
        aliases[i] = AliasWithNumber(base, ext, number);
        used.insert(aliases[i]);
    }
    return aliases;
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

// Sorting by byte value makes alias numbers independent of the order in which the file system
// returns entries. A folder that cannot be read gives an empty list instead of an exception.
std::vector<std::string> SortedListing(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        names.push_back(it->path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The entry of `folder` that a program-path component names: exact spelling,
// then letter case ignored, then short alias. Empty when there is none.
std::string FindEntry(const fs::path& folder, const std::string& component) {
    // On the host "/" separates folders, so a component containing one could step through several
    // levels, or replace the folder altogether when joined to it.
    if (component.find('/') != std::string::npos) return {};
    std::error_code error;
    // The exact spelling is tried first, which also spares reading the whole folder in the common
    // case.
    if (fs::exists(folder / component, error)) return component;
    const std::vector<std::string> names = SortedListing(folder);
    // When several names differ only in case, the first in byte order wins, so "README" is
    // preferred to "Readme".
    for (const std::string& name : names) {
        if (EqualNoCase(name, component)) return name;
    }
    const std::vector<std::string> aliases = AliasesOf(names);
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (!aliases[i].empty() && EqualNoCase(aliases[i], component)) return names[i];
    }
    return {};
}

// A program path after lookup. The names and the host path move together: host is always "/"
// followed by the names.
struct ResolvedPath {
    std::string drive;               // as written, e.g. "Z:"
    std::vector<std::string> names;  // each component as the file system spells it
    fs::path host;
    bool trailingSeparator = false;
};

// Walks an absolute "Z:\" path one component at a time, starting at the host's root. Each
// component must exist, otherwise the result is empty; relative paths and other drives are refused
// at once.
std::optional<ResolvedPath> Resolve(std::string_view programPath) {
    if (programPath.size() < 3 || UpperAscii(programPath[0]) != 'Z' || programPath[1] != ':' ||
        programPath[2] != '\\') {
        return std::nullopt;
    }
    ResolvedPath result;
    result.drive = std::string(programPath.substr(0, 2));
    result.host = "/";
    result.trailingSeparator = programPath.back() == '\\';
    std::string_view rest = programPath.substr(3);
    while (!rest.empty()) {
        const std::size_t cut = rest.find('\\');
        const std::string component(rest.substr(0, cut));
        rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
        // Doubled separators and "." leave the position unchanged.
        if (component.empty() || component == ".") continue;
        if (component == "..") {
            // At the root ".." has no effect. Elsewhere it removes the last name from both
            // members, purely by text, without asking the file system.
            if (!result.names.empty()) {
                result.names.pop_back();
                result.host = result.host.parent_path();
            }
            continue;
        }
        std::error_code error;
        // Only a folder can be searched for a further component; the root needs no check.
        if (!result.names.empty() && !fs::is_directory(result.host, error)) return std::nullopt;
        const std::string found = FindEntry(result.host, component);
        if (found.empty()) return std::nullopt;
        result.names.push_back(found);
        result.host /= found;
    }
    return result;
}

// Guards the two variables below. Handles are plain increasing numbers that carry no search state;
// the set only records which are still open.
std::mutex handlesMutex;
std::set<HANDLE> openHandles;
HANDLE nextHandle = 1;

// Cuts a name that is too long and always ends it with a zero, so the capacity must be at least 1.
void CopyName(char* target, std::size_t capacity, const std::string& name) {
    const std::size_t length = std::min(name.size(), capacity - 1);
    std::memcpy(target, name.data(), length);
    target[length] = '\0';
}

const VersionAnswer kDefaultVersion{VER_PLATFORM_WIN32_NT, 5, 1, 2600};
std::optional<VersionAnswer> versionOverride;
bool versionCallFails = false;

}  // namespace

std::optional<fs::path> FindHostPath(std::string_view programPath) {
    std::optional<ResolvedPath> resolved = Resolve(programPath);
    if (!resolved) return std::nullopt;
    return resolved->host;
}

// Gives the alias the name has within this listing, or an empty string when it is a short name
// itself. The name is added if the listing lacks it, so the search for its index below always
// succeeds.
std::string ShortAlias(const std::string& name, const std::vector<std::string>& folderNames) {
    if (IsShortName(name)) return {};
    std::vector<std::string> names = folderNames;
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    std::sort(names.begin(), names.end());
    const std::vector<std::string> aliases = AliasesOf(names);
    const auto at = std::find(names.begin(), names.end(), name) - names.begin();
    return aliases[static_cast<std::size_t>(at)];
}

// Reports the single entry the path names; the path is looked up literally, with no expansion of
// patterns. The handle is registered last, so a failed call leaves nothing to close.
HANDLE FindFirstFile(const char* fileName, WIN32_FIND_DATA* data) {
    if (data == nullptr) return INVALID_HANDLE_VALUE;
    // Cleared before the other checks, so a failure after this point leaves zeros, not old data.
    std::memset(data, 0, sizeof(*data));
    if (fileName == nullptr) return INVALID_HANDLE_VALUE;
    std::optional<ResolvedPath> resolved = Resolve(fileName);
    // A trailing "\" names no entry to report, as on Windows.
    if (!resolved || resolved->names.empty() || resolved->trailingSeparator) {
        return INVALID_HANDLE_VALUE;
    }
    std::error_code error;
    const fs::file_status status = fs::status(resolved->host, error);
    if (error) return INVALID_HANDLE_VALUE;
    if (fs::is_directory(status)) {
        data->dwFileAttributes = FILE_ATTRIBUTE_DIRECTORY;
    } else {
        const bool writable = (status.permissions() & fs::perms::owner_write) != fs::perms::none;
        data->dwFileAttributes = writable ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY;
        const std::uintmax_t size = fs::file_size(resolved->host, error);
        // The size is split into two 32-bit halves: 5368709120 bytes give high 1 and low
        // 1073741824. If the size cannot be read, both stay zero and the call still succeeds.
        if (!error) {
            data->nFileSizeHigh = static_cast<DWORD>(size >> 32);
            data->nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFFu);
        }
    }
    const std::string& name = resolved->names.back();
    CopyName(data->cFileName, sizeof(data->cFileName), name);
    CopyName(data->cAlternateFileName, sizeof(data->cAlternateFileName),
             ShortAlias(name, SortedListing(resolved->host.parent_path())));

    std::lock_guard lock(handlesMutex);
    const HANDLE handle = nextHandle++;
    openHandles.insert(handle);
    return handle;
}

// Returns true just once per handle; an unknown or already closed one gives false.
bool FindClose(HANDLE handle) {
    std::lock_guard lock(handlesMutex);
    return openHandles.erase(handle) == 1;
}

int OpenFindHandleCount() {
    std::lock_guard lock(handlesMutex);
    return static_cast<int>(openHandles.size());
}

// Rebuilds the path from the names found on disk, with the drive letter as the caller wrote it and
// "." and ".." resolved. Returns 0 when the path cannot be resolved.
DWORD GetLongPathName(const char* shortPath, char* longPath, DWORD bufferLength) {
    if (shortPath == nullptr) return 0;
    std::optional<ResolvedPath> resolved = Resolve(shortPath);
    if (!resolved) return 0;
    std::string text = resolved->drive;
    for (const std::string& name : resolved->names) text += "\\" + name;
    // The bare root needs its separator back, as the drive is stored as "Z:" alone.
    if (resolved->names.empty() || resolved->trailingSeparator) text += "\\";
    if (longPath == nullptr || text.size() + 1 > bufferLength) {
        // The needed size counts the terminating zero, while the success value below does not:
        // "Z:\long file one.txt" returns 21 for a buffer of 20, and 20 for a buffer of 21. The
        // buffer is not touched here.
        return static_cast<DWORD>(text.size() + 1);
    }
    std::memcpy(longPath, text.c_str(), text.size() + 1);
    return static_cast<DWORD>(text.size());
}

// The caller must set the size member before the call; on failure the structure is left as it was.
bool GetVersionEx(OSVERSIONINFO* info) {
    if (info == nullptr || info->dwOSVersionInfoSize != sizeof(OSVERSIONINFO) || versionCallFails) {
        return false;
    }
    const VersionAnswer answer = versionOverride.value_or(kDefaultVersion);
    info->dwMajorVersion = answer.majorVersion;
    info->dwMinorVersion = answer.minorVersion;
    info->dwBuildNumber = answer.buildNumber;
    info->dwPlatformId = answer.platformId;
    std::memset(info->szCSDVersion, 0, sizeof(info->szCSDVersion));
    return true;
}

// An empty optional brings back the default version.
void SetVersionAnswerForTesting(std::optional<VersionAnswer> answer) {
    versionOverride = answer;
}

// Takes precedence over any version answer that has been set, and stays in force until called with
// false.
void SetVersionCallFailsForTesting(bool fails) {
    versionCallFails = fails;
}

}  // namespace platform
