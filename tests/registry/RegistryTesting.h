// Small helpers for the registry tests: scoped settings, keys that close
// themselves, and readers that return what the store holds.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/registry/Registry.h"
#include "tests/support/TestEnvironment.h"

namespace registry_testing {

using namespace platform;

// Sets (or, with nullopt, removes) an environment variable for the object's life.
class ScopedSetting {
  public:
    ScopedSetting(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) previous_ = old;
        if (value) {
            setenv(name, value->c_str(), 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedSetting() {
        if (previous_) {
            setenv(name_, previous_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }
    ScopedSetting(const ScopedSetting&) = delete;
    ScopedSetting& operator=(const ScopedSetting&) = delete;

  private:
    const char* name_;
    std::optional<std::string> previous_;
};

// A key handle closed with the object.
class Key {
  public:
    Key() = default;
    explicit Key(HKEY handle) : handle_(handle) {}
    ~Key() {
        if (handle_ != 0) RegCloseKey(handle_);
    }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    HKEY get() const { return handle_; }
    HKEY* out() { return &handle_; }

  private:
    HKEY handle_ = 0;
};

inline std::vector<BYTE> Bytes(const std::string& text) {
    return std::vector<BYTE>(text.begin(), text.end());
}

inline std::vector<BYTE> StringWithNul(const std::string& text) {
    std::vector<BYTE> bytes = Bytes(text);
    bytes.push_back(0);
    return bytes;
}

inline LONG Set(HKEY key, const char* name, DWORD type, const std::vector<BYTE>& data) {
    return RegSetValueEx(key, name, 0, type, data.data(), static_cast<DWORD>(data.size()));
}

struct ReadResult {
    LONG code = -1;
    DWORD type = 0;
    std::vector<BYTE> data;
};

// Asks for the size first, then reads into a buffer of exactly that size.
inline ReadResult Read(HKEY key, const char* name) {
    ReadResult result;
    DWORD size = 0;
    result.code = RegQueryValueEx(key, name, nullptr, &result.type, nullptr, &size);
    if (result.code != ERROR_SUCCESS) return result;
    result.data.assign(size, 0);
    result.code = RegQueryValueEx(key, name, nullptr, &result.type,
                                  size == 0 ? nullptr : result.data.data(), &size);
    result.data.resize(size);
    return result;
}

inline std::vector<std::string> ValueNames(HKEY key) {
    std::vector<std::string> names;
    for (DWORD index = 0;; ++index) {
        char name[256];
        DWORD length = sizeof name;
        DWORD type = 0;
        DWORD size = 0;
        const LONG code = RegEnumValue(key, index, name, &length, nullptr, &type, nullptr, &size);
        if (code == ERROR_NO_MORE_ITEMS) break;
        EXPECT_EQ(code, ERROR_SUCCESS) << "index " << index;
        if (code != ERROR_SUCCESS) break;
        names.emplace_back(name, length);
    }
    return names;
}

inline std::vector<std::string> SubKeyNames(HKEY key) {
    std::vector<std::string> names;
    for (DWORD index = 0;; ++index) {
        char name[256];
        const LONG code = RegEnumKey(key, index, name, sizeof name);
        if (code == ERROR_NO_MORE_ITEMS) break;
        EXPECT_EQ(code, ERROR_SUCCESS) << "index " << index;
        if (code != ERROR_SUCCESS) break;
        names.emplace_back(name);
    }
    return names;
}

inline LONG Create(HKEY root, const char* path, Key* key, REGSAM access = KEY_ALL_ACCESS,
                   DWORD* disposition = nullptr) {
    return RegCreateKeyEx(root, path, 0, "", REG_OPTION_NON_VOLATILE, access, nullptr, key->out(),
                          disposition);
}

inline LONG Open(HKEY root, const char* path, REGSAM access, Key* key) {
    return RegOpenKeyEx(root, path, 0, access, key->out());
}

// The bytes of a regular file; empty for anything else.
inline std::string FileBytes(const std::filesystem::path& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return std::string();
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A private store without the first-time contents and without inherited
// read-only settings; every test must close the handles it opens.
// A key at path holding the value "Sample" = "kept".
inline void WriteSample(HKEY root, const char* path) {
    Key key;
    ASSERT_EQ(Create(root, path, &key), ERROR_SUCCESS) << path;
    ASSERT_EQ(Set(key.get(), "Sample", REG_SZ, StringWithNul("kept")), ERROR_SUCCESS);
}

class RegistryTest : public ::testing::Test {
  protected:
    void TearDown() override { EXPECT_EQ(OpenRegistryHandleCount(), 0) << "handles left open"; }

    ScopedSetting noSeed_{"TAMRIX_REGISTRY_NO_SEED", "1"};
    ScopedSetting writableStore_{"TAMRIX_REGISTRY_READONLY", std::nullopt};
    ScopedSetting writableHives_{"TAMRIX_REGISTRY_READONLY_HIVES", std::nullopt};
    testing_support::PrivateRegistry registry_;
};

}  // namespace registry_testing
