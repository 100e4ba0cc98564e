// The registry of the program's platform: keys and values under predefined root
// keys, kept in a SQLite store. Every call reports success as 0 (ERROR_SUCCESS)
// and failure as a Windows error code. Key paths and value names are compared
// without regard to ASCII letter case and stored as written; the default value
// has the empty name; enumeration follows the order of creation.
//
// Settings, read from the environment on every call:
//   TAMRIX_REGISTRY  the store's file path; without it (or when empty),
//       $XDG_DATA_HOME/tamrix/registry.sqlite3, else
//       ~/.local/share/tamrix/registry.sqlite3. A change of the path takes
//       effect with the next call; handles already open stay on their store.
//   TAMRIX_REGISTRY_READONLY=1  the store may not be written, as when its file
//       or folder is not writable (file modes do not bind root). Reads work;
//       opening with write rights, creating a key and every write answer
//       ERROR_ACCESS_DENIED. A read-only store that does not exist yet is not
//       created and reads as empty.
//   TAMRIX_REGISTRY_READONLY_HIVES=HKLM,HKCR  the listed roots refuse write
//       rights while the others stay writable (short names HKLM, HKCU, HKU,
//       HKCC, HKDD, HKCR or the full HKEY_ names, any case). HKCR is stored in
//       HKLM\SOFTWARE\Classes, so listing HKLM protects it too, and listing
//       HKCR protects that sub tree however it is reached.
//   TAMRIX_REGISTRY_NO_SEED=1  a store created now holds no values. Otherwise
//       a new store holds HKLM\SOFTWARE\Microsoft\Shared Tools\MSINFO, value
//       "PATH" (REG_SZ): the quoted command line "<application folder>\tamrix-sysinfo"
//       (quotes included), the platform's System Information tool.
//
// Key paths: "\" separates; a single trailing "\" is ignored; a leading "\"
// or an empty component ("a\\b") gives ERROR_BAD_PATHNAME. A file that is not
// a store (or cannot be opened) reads as an empty registry and refuses writes.
// A call waits at most 1.5 s in all while another process holds the store
// locked, then answers ERROR_CANTREAD (reads) or ERROR_CANTWRITE (writes and
// key creation). A store that cannot be opened for such a passing reason (a
// lock, a hot journal this process may not roll back, a full disk or file-size
// limit, an I/O error) answers the same codes, is tried again by the next call,
// and leaves no file behind when this call was to create it.
// Every write is committed to disk (journal, synchronous=FULL) before the call
// returns; several processes may write the same store at once.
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
inline constexpr LONG ERROR_INVALID_DATA = 13;
inline constexpr LONG ERROR_OUTOFMEMORY = 14;
inline constexpr LONG ERROR_INVALID_PARAMETER = 87;
inline constexpr LONG ERROR_BAD_PATHNAME = 161;
inline constexpr LONG ERROR_MORE_DATA = 234;
inline constexpr LONG ERROR_NO_MORE_ITEMS = 259;
inline constexpr LONG ERROR_CANTREAD = 1012;
inline constexpr LONG ERROR_CANTWRITE = 1013;
inline constexpr LONG ERROR_NOACCESS = 998;

inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_EXPAND_SZ = 2;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;
inline constexpr DWORD REG_MULTI_SZ = 7;

inline constexpr DWORD REG_OPTION_NON_VOLATILE = 0;

// RegCreateKeyEx's disposition.
inline constexpr DWORD REG_CREATED_NEW_KEY = 1;
inline constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_SET_VALUE = 0x0002;
inline constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr REGSAM KEY_NOTIFY = 0x0010;
inline constexpr REGSAM KEY_CREATE_LINK = 0x0020;
inline constexpr REGSAM KEY_DELETE = 0x10000;
inline constexpr REGSAM KEY_READ = 0x20019;
inline constexpr REGSAM KEY_WRITE = 0x20006;
inline constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;
inline constexpr REGSAM MAXIMUM_ALLOWED = 0x02000000;
inline constexpr REGSAM GENERIC_ALL = 0x10000000;
inline constexpr REGSAM GENERIC_WRITE = 0x40000000;
inline constexpr REGSAM GENERIC_READ = 0x80000000;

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

// Replaces %NAME% references with the process environment's values (names are
// case-sensitive, as the host's environment is); an unknown name and a lone "%"
// stay as written. Returns the number of characters needed including the NUL (0
// when source is null); writes nothing past size, and when the result does not
// fit, leaves an empty text (when size > 0) rather than a cut one.
DWORD ExpandEnvironmentStrings(const char* source, char* destination, DWORD size);

// Number of key handles opened and not yet closed, for tests.
int OpenRegistryHandleCount();

}  // namespace platform
