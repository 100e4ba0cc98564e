// The Z:\ view of the host file system: program paths use "\" only, read a
// doubled "\" as one, and find a file whose name differs only in letter case.
#include "platform/paths/Paths.h"

#include <mutex>
#include <system_error>
#include <vector>

namespace platform {

namespace {

std::mutex folderMutex;
std::optional<std::filesystem::path> folderOverride;

char FoldCase(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Letter case is folded for ASCII letters only; other bytes must match exactly.
bool SameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (FoldCase(a[i]) != FoldCase(b[i])) return false;
    }
    return true;
}

bool Exists(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::symlink_status(path, error).type() !=
               std::filesystem::file_type::not_found &&
           !error;
}

// The entry of `folder` that spells `name` with other letter case; of several,
// the first in byte order, so the answer does not depend on directory order.
std::optional<std::string> FindIgnoringCase(const std::filesystem::path& folder,
                                            std::string_view name) {
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    if (error) return std::nullopt;
    std::optional<std::string> best;
    for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
        if (error) break;
        std::string entry = it->path().filename().string();
        if (SameIgnoringCase(entry, name) && (!best || entry < *best)) best = std::move(entry);
    }
    return best;
}

std::filesystem::path ExecutableFolder() {
    std::error_code error;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || exe.empty()) return std::filesystem::current_path(error);
    return exe.parent_path();
}

}  // namespace

std::string ToProgramPath(const std::filesystem::path& hostPath) {
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(hostPath, error);
    if (error) absolute = hostPath;
    std::string text = absolute.lexically_normal().generic_string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    std::string out = "Z:";
    if (text.empty() || text == "/") return out + "\\";
    for (char c : text) out.push_back(c == '/' ? '\\' : c);
    return out;
}

std::optional<std::filesystem::path> ToHostPath(std::string_view programPath) {
    if (programPath.size() < 2 || FoldCase(programPath[0]) != 'z' || programPath[1] != ':') {
        return std::nullopt;
    }
    std::string_view rest = programPath.substr(2);
    // "Z:" alone names the root; otherwise the path must be absolute on the drive.
    if (!rest.empty() && rest.front() != '\\') return std::nullopt;
    // A "/" or NUL can be in no host file name, and "/" is no separator here.
    if (rest.find('/') != std::string_view::npos || rest.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }

    std::vector<std::string> components;
    std::size_t start = 0;
    while (start <= rest.size()) {
        std::size_t end = rest.find('\\', start);
        if (end == std::string_view::npos) end = rest.size();
        std::string_view part = rest.substr(start, end - start);
        if (part == "..") {
            if (!components.empty()) components.pop_back();
        } else if (!part.empty() && part != ".") {
            components.emplace_back(part);
        }
        start = end + 1;
    }

    std::filesystem::path host = "/";
    bool found = true;  // every component so far exists on disk
    for (const std::string& part : components) {
        if (found && !Exists(host / part)) {
            if (auto other = FindIgnoringCase(host, part)) {
                host /= *other;
                continue;
            }
            found = false;
        }
        host /= part;
    }
    return host;
}

std::string ApplicationFolder() {
    std::filesystem::path folder;
    {
        std::lock_guard<std::mutex> lock(folderMutex);
        folder = folderOverride ? *folderOverride : ExecutableFolder();
    }
    std::string text = ToProgramPath(folder);
    if (text.back() == '\\') text.pop_back();  // the root: "Z:"
    return text;
}

void SetApplicationFolderForTesting(const std::filesystem::path& hostFolder) {
    std::lock_guard<std::mutex> lock(folderMutex);
    if (hostFolder.empty()) {
        folderOverride.reset();
    } else {
        folderOverride = hostFolder;
    }
}

std::string FileExistenceTest(std::string_view programPath) {
    const auto host = ToHostPath(programPath);
    if (!host || *host == "/") return std::string();
    std::error_code error;
    if (!std::filesystem::is_regular_file(*host, error) || error) return std::string();
    // The name as the file system spells it, as the Windows run time reports it.
    return host->filename().string();
}

}  // namespace platform
