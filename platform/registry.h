// The registry of the program's platform: keys and values under predefined root
// keys, kept in a SQLite store. Every call reports success as 0 (ERROR_SUCCESS)
// and failure as a Windows error code. Key paths and value names are compared
// without regard to case and stored as written; the default value has the empty
// name; enumeration follows the order of creation.
//
// The store's location is the environment variable TAMRIX_REGISTRY (a file
// path); without it, $XDG_DATA_HOME/tamrix/registry.sqlite3 (or
// ~/.local/share/tamrix/registry.sqlite3).
#pragma once

#include <cstdint>
#include <string>

namespace platform {

using HKEY = std::uint32_t;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using REGSAM = std::uint32_t;
using BYTE = std::uint8_t;

inline constexpr HKEY HKEY_CLASSES_ROOT = 0x80000000u;
inline constexpr HKEY HKEY_CURRENT_USER = 0x80000001u;
inline constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002u;
inline constexpr HKEY HKEY_USERS = 0x80000003u;
inline constexpr HKEY HKEY_CURRENT_CONFIG = 0x80000005u;
inline constexpr HKEY HKEY_DYN_DATA = 0x80000006u;

inline constexpr LONG ERROR_SUCCESS = 0;
inline constexpr LONG ERROR_FILE_NOT_FOUND = 2;
inline constexpr LONG ERROR_ACCESS_DENIED = 5;
inline constexpr LONG ERROR_INVALID_HANDLE = 6;
inline constexpr LONG ERROR_OUTOFMEMORY = 14;
inline constexpr LONG ERROR_INVALID_PARAMETER = 87;
inline constexpr LONG ERROR_MORE_DATA = 234;
inline constexpr LONG ERROR_NO_MORE_ITEMS = 259;
inline constexpr LONG ERROR_CANTREAD = 1012;
inline constexpr LONG ERROR_CANTWRITE = 1013;

inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_EXPAND_SZ = 2;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;

inline constexpr DWORD REG_OPTION_NON_VOLATILE = 0;

inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_SET_VALUE = 0x0002;
inline constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr REGSAM KEY_NOTIFY = 0x0010;
inline constexpr REGSAM KEY_CREATE_LINK = 0x0020;
inline constexpr REGSAM KEY_READ = 0x20019;
inline constexpr REGSAM KEY_WRITE = 0x20006;
inline constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

LONG RegOpenKeyEx(HKEY key, const char* subKey, DWORD options, REGSAM access, HKEY* result);
LONG RegCreateKeyEx(HKEY key, const char* subKey, DWORD reserved, const char* keyClass,
                    DWORD options, REGSAM access, const void* security, HKEY* result,
                    DWORD* disposition);
LONG RegCloseKey(HKEY key);
// data may be null to ask for the type and size only; *dataSize in: buffer size,
// out: bytes written (or needed, with ERROR_MORE_DATA).
LONG RegQueryValueEx(HKEY key, const char* valueName, DWORD* reserved, DWORD* type, BYTE* data,
                     DWORD* dataSize);
// *nameLength in: buffer size in characters including the NUL; out: length without it.
LONG RegEnumValue(HKEY key, DWORD index, char* name, DWORD* nameLength, DWORD* reserved,
                  DWORD* type, BYTE* data, DWORD* dataSize);
LONG RegSetValueEx(HKEY key, const char* valueName, DWORD reserved, DWORD type, const BYTE* data,
                   DWORD dataSize);
LONG RegDeleteValue(HKEY key, const char* valueName);
// Name of the sub key at index (order of creation); nameSize counts the NUL.
LONG RegEnumKey(HKEY key, DWORD index, char* name, DWORD nameSize);
// The default value of subKey (or of key itself when subKey is null or empty), as text.
LONG RegQueryValue(HKEY key, const char* subKey, char* value, LONG* valueSize);

// Replaces %NAME% references with the process environment's values. Returns the
// number of characters needed including the NUL (0 on failure); writes nothing
// past size.
DWORD ExpandEnvironmentStrings(const char* source, char* destination, DWORD size);

// Number of key handles opened and not yet closed, for tests.
int OpenRegistryHandleCount();

}  // namespace platform
