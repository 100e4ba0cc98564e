// Hands arbitrary key paths and expandable texts to the registry calls. The
// store is a read-only one that does not exist, so paths are parsed and looked
// up without touching the disk; expansion is checked against its buffer rule.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/registry/Registry.h"

using namespace platform;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("TAMRIX_REGISTRY", "/nonexistent-tamrix-fuzz/registry.sqlite3", 1);
    setenv("TAMRIX_REGISTRY_READONLY", "1", 1);
    setenv("TAMRIX_FUZZ_VALUE", "/opt/tamrix", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Input: key path, NUL, text to expand.
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find('\0');
    const std::string path = input.substr(0, split);
    const std::string text = split == std::string::npos ? std::string() : input.substr(split + 1);

    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CLASSES_ROOT}) {
        HKEY key = 0;
        if (RegOpenKeyEx(root, path.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS) RegCloseKey(key);
        DWORD disposition = 0;
        if (RegCreateKeyEx(root, path.c_str(), 0, "", 0, KEY_READ, nullptr, &key, &disposition) ==
            ERROR_SUCCESS) {
            RegCloseKey(key);
        }
        char value[64];
        LONG valueSize = sizeof value;
        RegQueryValue(root, path.c_str(), value, &valueSize);
    }
    if (OpenRegistryHandleCount() != 0) std::abort();

    const std::string source(text.c_str());  // up to its first NUL, as callers pass it
    const DWORD needed = ExpandEnvironmentStrings(source.c_str(), nullptr, 0);
    if (needed == 0) std::abort();
    for (DWORD bufferSize : {needed, needed - 1, DWORD{1}}) {
        std::vector<char> buffer(bufferSize);
        if (ExpandEnvironmentStrings(source.c_str(), buffer.data(), bufferSize) != needed) {
            std::abort();
        }
        if (bufferSize == needed && std::strlen(buffer.data()) + 1 != needed) std::abort();
    }
    return 0;
}
