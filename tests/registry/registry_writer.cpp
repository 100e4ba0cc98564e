// A second process for the registry tests: writes many values into the store
// that TAMRIX_REGISTRY names, or reads one back, and says by its exit code
// whether every call succeeded; or creates the store under a file-size limit.
#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/registry/Registry.h"

using namespace platform;

namespace {

// write <tag> <count>: values "<tag>-<i>" under HKCU\Software\Writers, and the
// shared keys Software\Writers\Shared <i % 10>, which both writers create.
int Write(const std::string& tag, int count) {
    int failures = 0;
    for (int i = 0; i < count; ++i) {
        HKEY key = 0;
        const std::string shared = "Software\\Writers\\Shared " + std::to_string(i % 10);
        LONG result = RegCreateKeyEx(HKEY_CURRENT_USER, shared.c_str(), 0, "", 0,
                                     KEY_SET_VALUE | KEY_CREATE_SUB_KEY, nullptr, &key, nullptr);
        if (result == ERROR_SUCCESS) {
            const std::string name = tag + "-" + std::to_string(i);
            const std::string data = tag + " wrote " + std::to_string(i);
            result = RegSetValueEx(key, name.c_str(), 0, REG_SZ,
                                   reinterpret_cast<const BYTE*>(data.c_str()),
                                   static_cast<DWORD>(data.size() + 1));
            RegCloseKey(key);
        }
        if (result != ERROR_SUCCESS) {
            std::fprintf(stderr, "%s: call %d failed with %d\n", tag.c_str(), i, result);
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}

// read <key> <value>: prints the value's text below HKCU.
int Read(const char* path, const char* name) {
    HKEY key = 0;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, path, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return 2;
    char buffer[1024] = {};
    DWORD size = sizeof buffer - 1;
    const LONG result =
        RegQueryValueEx(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(key);
    if (result != ERROR_SUCCESS) return 2;
    std::fputs(buffer, stdout);
    return 0;
}

// full <bytes>: with files limited to that size (a write past it fails with
// EFBIG, as on a full disk), creates HKCU\Software\Full; then lifts the limit
// and tries again in the same process. Prints both answers, and whether the
// store's file was there between them.
int CreateUnderFileSizeLimit(const char* bytes, const char* storePath) {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit original{};
    getrlimit(RLIMIT_FSIZE, &original);
    rlimit limited = original;
    limited.rlim_cur = static_cast<rlim_t>(std::strtoull(bytes, nullptr, 10));
    if (setrlimit(RLIMIT_FSIZE, &limited) != 0) return 3;
    auto create = [] {
        HKEY key = 0;
        const LONG result = RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Full", 0, "", 0,
                                           KEY_ALL_ACCESS, nullptr, &key, nullptr);
        if (result == ERROR_SUCCESS) RegCloseKey(key);
        return result;
    };
    const LONG limitedResult = create();
    std::FILE* left = std::fopen(storePath, "rb");
    if (left != nullptr) std::fclose(left);
    if (setrlimit(RLIMIT_FSIZE, &original) != 0) return 3;
    const LONG freedResult = create();
    std::printf("%d %d %d", limitedResult, left != nullptr ? 1 : 0, freedResult);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "write") == 0) return Write(argv[2], std::atoi(argv[3]));
    if (argc == 4 && std::strcmp(argv[1], "read") == 0) return Read(argv[2], argv[3]);
    if (argc == 4 && std::strcmp(argv[1], "full") == 0) {
        return CreateUnderFileSizeLimit(argv[2], argv[3]);
    }
    std::fprintf(stderr,
                 "usage: registry_writer write <tag> <count> | read <key> <value> | "
                 "full <bytes> <store>\n");
    return 64;
}
