// One registry store file: keys and values in SQLite, with the store's own
// notion of whether it may be written. Used only by registry.cpp.
#pragma once

#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/Registry.h"

namespace platform::registry_detail {

using KeyId = std::int64_t;

// The stored hives; HKEY_CLASSES_ROOT has none of its own.
enum class Hive { LocalMachine = 1, CurrentUser, Users, CurrentConfig, DynData };

// ASCII letters to lower case; every other byte as it is.
std::string FoldCase(std::string_view text);

// How long one registry call waits, in all, while another process holds the
// store locked; then it fails with the read or write error code. Every call of
// this program comes from its window thread, which must not freeze for longer.
inline constexpr std::chrono::milliseconds kLockWait{1500};

// While the process holding the store keeps committing (another writer
// working through its values, on a loaded machine), each of its commits
// starts the wait again, up to this in all: a write waits as long as a person
// would rather than dropping the value, and a lock nothing moves behind still
// fails after the short wait.
inline constexpr std::chrono::milliseconds kBusiestStoreWait{30000};

// The wait in force: kLockWait, unless TAMRIX_REGISTRY_LOCK_WAIT_MS names
// another whole number of milliseconds from 1 to 600000 (a loaded test machine
// runs two writers against each other, and needs longer). Read once.
std::chrono::milliseconds LockWait();

// The moment the registry call under way on this thread stops waiting for a
// lock. The outermost deadline on a thread stands for the whole call, so a call
// that runs several statements still waits LockWait() at most.
class CallDeadline {
  public:
    CallDeadline();
    ~CallDeadline();
    CallDeadline(const CallDeadline&) = delete;
    CallDeadline& operator=(const CallDeadline&) = delete;
    static bool Passed();

  private:
    bool outermost_;
};

struct StoredValue {
    std::string name;
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

class Store {
  public:
    // The store at path, created (and seeded) when it does not exist and may be
    // written. Never fails: a file that is not a store stands as an empty
    // registry that refuses writes; a store that cannot be opened for a passing
    // reason (locked by another process, a hot journal this process may not
    // roll back, a full disk, an I/O error) stands as an unavailable one that
    // fails every call with the read or write error until a later call opens it.
    static std::shared_ptr<Store> Open(const std::string& path);
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    const std::string& path() const { return path_; }
    // True while the store still stands for the file now at path() and was
    // opened in the mode that the file and the settings now allow.
    bool StillCurrent() const;
    // The file, its folder and the settings allow a write now.
    bool Writable() const;
    // The last open failed for a passing reason; the next call tries again.
    bool Unavailable() const { return unavailable_; }

    KeyId RootKey(Hive hive) const { return static_cast<KeyId>(hive); }
    // HKLM\SOFTWARE\Classes, or 0 when this store has none.
    KeyId ClassesKey() const { return classesKey_; }

    // Each answers ERROR_SUCCESS or a registry error code.
    LONG FindChild(KeyId parent, std::string_view name, KeyId* child);
    // Creates the missing keys of path below parent in one transaction.
    LONG CreatePath(KeyId parent, const std::vector<std::string_view>& path,
                    std::vector<KeyId>* keys, bool* createdLast);
    LONG ChildAt(KeyId parent, DWORD index, std::string* name);
    LONG QueryValue(KeyId key, std::string_view name, StoredValue* value);
    LONG ValueAt(KeyId key, DWORD index, StoredValue* value);
    LONG SetValue(KeyId key, std::string_view name, DWORD type, const BYTE* data, DWORD size);
    LONG DeleteValue(KeyId key, std::string_view name);

  private:
    struct FileIdentity {
        bool exists = false;
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        bool operator==(const FileIdentity&) const = default;
    };
    static FileIdentity IdentityOf(const std::string& path);
    static bool FileAndFolderWritable(const std::string& path);
    static bool MayCreateOrWrite(const std::string& path);

    Store() = default;
    // SQLITE_OK, or the SQLite code of what went wrong.
    int OpenFile(bool writable);
    bool OpenEmpty(bool broken);
    int EnsureLayout();
    int CreateLayout();
    // A file this process created but could not lay out is removed, so that no
    // empty file is left to be taken later for a store that refuses writes.
    void RemoveUnfinishedFile() const;
    bool LookUpClassesKey();
    // Runs one statement that changes the store, retrying while another
    // process holds the lock.
    template <typename Step>
    LONG Write(Step step);

    std::string path_;
    sqlite3* db_ = nullptr;
    bool openedWritable_ = false;
    // The file exists but is not a store of ours (or cannot be read).
    bool broken_ = false;
    bool unavailable_ = false;
    FileIdentity identity_;
    KeyId classesKey_ = 0;
};

}  // namespace platform::registry_detail
