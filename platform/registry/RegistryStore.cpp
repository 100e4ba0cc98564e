// The registry's SQLite file: layout, first-time contents and the retrying
// writes that let several processes share one store.
#include "platform/registry/RegistryStore.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "platform/paths/Paths.h"

namespace platform::registry_detail {
namespace {

// The layout version kept in the file's user_version.
constexpr int kLayoutVersion = 1;
// How long to sleep between two tries of a statement that found the store locked.
constexpr std::chrono::milliseconds kLockPoll{5};

using Clock = std::chrono::steady_clock;
thread_local std::optional<Clock::time_point> callDeadline;
thread_local Clock::time_point callStart;
thread_local std::optional<std::string> storeSeen;  // the store's files when last looked at

// What changes when another process commits to the store: the file's and its
// journal's times and sizes.
std::string StoreFilesState(const std::string& path) {
    std::string state;
    for (const std::string& file : {path, path + "-journal", path + "-wal"}) {
        struct stat status {};
        if (::stat(file.c_str(), &status) != 0) {
            state += "-;";
            continue;
        }
        state += std::to_string(status.st_ino) + "," + std::to_string(status.st_size) + "," +
                 std::to_string(status.st_mtim.tv_sec) + "." +
                 std::to_string(status.st_mtim.tv_nsec) + ";";
    }
    return state;
}

// True while the call may go on waiting for the store at `path`.
bool KeepWaiting(const std::string* path) {
    if (path != nullptr && callDeadline) {
        // Another process that keeps committing is working through its writes,
        // not stuck: each change it makes starts the wait again, up to
        // kBusiestStoreWait in all. A lock that nothing moves behind still
        // fails after LockWait().
        std::string state = StoreFilesState(*path);
        if (storeSeen && *storeSeen != state)
            callDeadline = std::min(Clock::now() + LockWait(), callStart + kBusiestStoreWait);
        storeSeen = std::move(state);
    }
    return !CallDeadline::Passed();
}

// SQLite's busy handler: wait while the call's deadline allows.
int WaitForLock(void* store, int) {
    if (!KeepWaiting(store != nullptr ? &static_cast<Store*>(store)->path() : nullptr)) return 0;
    std::this_thread::sleep_for(kLockPoll);
    return 1;
}

bool SettingIsOn(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0' && std::string_view(value) != "0";
}

std::string FolderOf(const std::string& path) {
    std::string folder = std::filesystem::path(path).parent_path().string();
    return folder.empty() ? std::string(".") : folder;
}

bool IsBusy(int code) {
    const int primary = code & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

// Failures that say nothing about the file itself and may be gone on a later
// call: a lock held elsewhere, a hot journal that only a writer may roll back,
// a full disk or file-size limit, an I/O error.
bool IsPassing(int code) {
    if (IsBusy(code)) return true;
    if (code == SQLITE_READONLY_ROLLBACK || code == SQLITE_READONLY_RECOVERY) return true;
    const int primary = code & 0xff;
    return primary == SQLITE_FULL || primary == SQLITE_IOERR;
}

LONG WriteError(int code) {
    switch (code & 0xff) {
        case SQLITE_OK:
        case SQLITE_DONE:
        case SQLITE_ROW:
            return ERROR_SUCCESS;
        case SQLITE_READONLY:
        case SQLITE_PERM:
        case SQLITE_AUTH:
        case SQLITE_CANTOPEN:
            return ERROR_ACCESS_DENIED;
        case SQLITE_NOMEM:
        case SQLITE_TOOBIG:
            return ERROR_OUTOFMEMORY;
        default:
            return ERROR_CANTWRITE;
    }
}

LONG ReadError(int code) {
    switch (code & 0xff) {
        case SQLITE_OK:
        case SQLITE_DONE:
        case SQLITE_ROW:
            return ERROR_SUCCESS;
        case SQLITE_NOMEM:
        case SQLITE_TOOBIG:
            return ERROR_OUTOFMEMORY;
        default:
            return ERROR_CANTREAD;
    }
}

// A prepared statement that finalizes itself.
class Statement {
  public:
    Statement(sqlite3* db, const char* sql) {
        code_ = sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr);
    }
    ~Statement() { sqlite3_finalize(statement_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool ok() const { return code_ == SQLITE_OK; }
    int code() const { return code_; }

    Statement& bind(int index, std::int64_t value) {
        if (code_ == SQLITE_OK) code_ = sqlite3_bind_int64(statement_, index, value);
        return *this;
    }
    Statement& bind(int index, std::string_view text) {
        if (code_ == SQLITE_OK) {
            // A non-null pointer even for the empty text, which SQLite would
            // otherwise store as NULL.
            code_ = sqlite3_bind_text64(statement_, index, text.empty() ? "" : text.data(),
                                        text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        }
        return *this;
    }
    Statement& bindBlob(int index, const BYTE* data, DWORD size) {
        if (code_ == SQLITE_OK) {
            code_ = size == 0 ? sqlite3_bind_zeroblob(statement_, index, 0)
                              : sqlite3_bind_blob64(statement_, index, data, size, SQLITE_STATIC);
        }
        return *this;
    }
    // SQLITE_ROW, SQLITE_DONE or an error (also one left from binding).
    int step() {
        if (code_ != SQLITE_OK && code_ != SQLITE_ROW && code_ != SQLITE_DONE) return code_;
        code_ = sqlite3_step(statement_);
        return code_;
    }
    std::int64_t integer(int column) const { return sqlite3_column_int64(statement_, column); }
    std::string text(int column) const {
        const auto* bytes = sqlite3_column_text(statement_, column);
        const int size = sqlite3_column_bytes(statement_, column);
        return bytes == nullptr ? std::string()
                                : std::string(reinterpret_cast<const char*>(bytes), size);
    }
    std::vector<BYTE> blob(int column) const {
        const auto* bytes = static_cast<const BYTE*>(sqlite3_column_blob(statement_, column));
        const int size = sqlite3_column_bytes(statement_, column);
        return bytes == nullptr ? std::vector<BYTE>() : std::vector<BYTE>(bytes, bytes + size);
    }

  private:
    sqlite3_stmt* statement_ = nullptr;
    int code_ = SQLITE_OK;
};

// Runs a statement (or a transaction), trying again while another process
// holds the store locked, until the call's deadline.
template <typename Attempt>
int RetryWhileLocked(const std::string& path, Attempt attempt) {
    for (;;) {
        const int code = attempt();
        if (!IsBusy(code) || !KeepWaiting(&path)) return code;
        std::this_thread::sleep_for(kLockPoll);
    }
}

int Execute(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

int InsertKey(sqlite3* db, KeyId parent, std::string_view name, KeyId* id, bool* created) {
    Statement insert(db,
                     "INSERT INTO registry_keys(parent, name, folded) VALUES(?, ?, ?) "
                     "ON CONFLICT(parent, folded) DO NOTHING");
    insert.bind(1, parent).bind(2, name).bind(3, FoldCase(name));
    int code = insert.step();
    if (code != SQLITE_DONE) return code;
    if (created != nullptr) *created = sqlite3_changes(db) > 0;
    Statement select(db, "SELECT id FROM registry_keys WHERE parent = ? AND folded = ?");
    select.bind(1, parent).bind(2, FoldCase(name));
    code = select.step();
    if (code != SQLITE_ROW) return code == SQLITE_DONE ? SQLITE_CORRUPT : code;
    *id = select.integer(0);
    return SQLITE_OK;
}

int InsertPath(sqlite3* db, KeyId parent, const std::vector<std::string_view>& path,
               std::vector<KeyId>* keys, bool* createdLast) {
    KeyId current = parent;
    bool created = false;
    for (std::string_view name : path) {
        const int code = InsertKey(db, current, name, &current, &created);
        if (code != SQLITE_OK) return code;
        if (keys != nullptr) keys->push_back(current);
    }
    if (createdLast != nullptr) *createdLast = created;
    return SQLITE_OK;
}

// Runs body inside an immediate transaction; rolls back whatever body leaves
// unfinished.
template <typename Body>
int InTransaction(sqlite3* db, Body body) {
    int code = Execute(db, "BEGIN IMMEDIATE");
    if (code != SQLITE_OK) return code;
    code = body();
    if (code == SQLITE_OK) code = Execute(db, "COMMIT");
    if (code != SQLITE_OK) Execute(db, "ROLLBACK");
    return code;
}

int CreateTablesAndRoots(sqlite3* db) {
    return Execute(db,
                   "CREATE TABLE registry_keys("
                   "  id INTEGER PRIMARY KEY AUTOINCREMENT,"
                   "  parent INTEGER NOT NULL, name TEXT NOT NULL, folded TEXT NOT NULL,"
                   "  UNIQUE(parent, folded));"
                   "CREATE TABLE registry_values("
                   "  id INTEGER PRIMARY KEY AUTOINCREMENT,"
                   "  key INTEGER NOT NULL, name TEXT NOT NULL, folded TEXT NOT NULL,"
                   "  type INTEGER NOT NULL, data BLOB NOT NULL,"
                   "  UNIQUE(key, folded));"
                   "INSERT INTO registry_keys(id, parent, name, folded) VALUES"
                   "  (1, 0, 'HKEY_LOCAL_MACHINE', 'hkey_local_machine'),"
                   "  (2, 0, 'HKEY_CURRENT_USER', 'hkey_current_user'),"
                   "  (3, 0, 'HKEY_USERS', 'hkey_users'),"
                   "  (4, 0, 'HKEY_CURRENT_CONFIG', 'hkey_current_config'),"
                   "  (5, 0, 'HKEY_DYN_DATA', 'hkey_dyn_data');");
}

int SetLayoutVersion(sqlite3* db) {
    const std::string sql = "PRAGMA user_version = " + std::to_string(kLayoutVersion);
    return Execute(db, sql.c_str());
}

// HKLM\SOFTWARE\Classes stands behind HKEY_CLASSES_ROOT, so every store has it.
int CreateClassesKey(sqlite3* db) {
    return InsertPath(db, static_cast<KeyId>(Hive::LocalMachine), {"SOFTWARE", "Classes"}, nullptr,
                      nullptr);
}

// Where the platform's System Information tool is found, as Windows records
// its own tool. The value is a command line, so the path is quoted: a blank in
// the application folder would otherwise let a program named by the part
// before the blank run in the tool's place.
int WriteSeed(sqlite3* db) {
    KeyId msinfo = 0;
    std::vector<KeyId> keys;
    int code = InsertPath(db, static_cast<KeyId>(Hive::LocalMachine),
                          {"SOFTWARE", "Microsoft", "Shared Tools", "MSINFO"}, &keys, nullptr);
    if (code != SQLITE_OK) return code;
    msinfo = keys.back();
    std::string tool;
    try {
        // Built by appending: GCC 12 at -O3 misreads the insert at the front
        // that "\"" + folder would make as an overlapping copy (-Wrestrict).
        tool = '"';
        tool += ApplicationFolder();
        tool += "\\tamrix-sysinfo\"";
    } catch (...) {
        return SQLITE_OK;  // no application folder: nothing sensible to record
    }
    Statement insert(db,
                     "INSERT INTO registry_values(key, name, folded, type, data) "
                     "VALUES(?, 'PATH', 'path', ?, ?)");
    insert.bind(1, msinfo).bind(2, static_cast<std::int64_t>(REG_SZ));
    insert.bindBlob(3, reinterpret_cast<const BYTE*>(tool.c_str()),
                    static_cast<DWORD>(tool.size() + 1));
    code = insert.step();
    return code == SQLITE_DONE ? SQLITE_OK : code;
}

// Steps a query for (name, type, data) of one value and keeps the row it finds.
// A query that finds nothing has still run to its end: SQLITE_DONE either way.
int ReadValueRow(Statement& select, StoredValue* value, bool* found) {
    const int step = select.step();
    *found = step == SQLITE_ROW;
    if (*found) {
        value->name = select.text(0);
        value->type = static_cast<DWORD>(select.integer(1));
        value->data = select.blob(2);
    }
    return step == SQLITE_ROW ? SQLITE_DONE : step;
}

}  // namespace

std::chrono::milliseconds LockWait() {
    static const std::chrono::milliseconds wait = [] {
        const char* text = std::getenv("TAMRIX_REGISTRY_LOCK_WAIT_MS");
        if (text == nullptr || *text == '\0') return kLockWait;
        char* end = nullptr;
        errno = 0;
        const long long value = std::strtoll(text, &end, 10);
        if (errno != 0 || *end != '\0' || value < 1 || value > 600000) {
            // Said once, where a person running the program from a terminal sees it.
            std::fprintf(stderr,
                         "TAMRIX_REGISTRY_LOCK_WAIT_MS=\"%s\" is not a whole number of "
                         "milliseconds from 1 to 600000; registry calls wait the default %lld ms\n",
                         text, static_cast<long long>(kLockWait.count()));
            return kLockWait;
        }
        return std::chrono::milliseconds(value);
    }();
    return wait;
}

CallDeadline::CallDeadline() : outermost_(!callDeadline.has_value()) {
    if (!outermost_) return;
    callStart = Clock::now();
    callDeadline = callStart + LockWait();
    storeSeen.reset();
}

CallDeadline::~CallDeadline() {
    if (outermost_) callDeadline.reset();
}

bool CallDeadline::Passed() {
    return !callDeadline || Clock::now() >= *callDeadline;
}

std::string FoldCase(std::string_view text) {
    std::string folded(text);
    for (char& c : folded) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return folded;
}

Store::FileIdentity Store::IdentityOf(const std::string& path) {
    FileIdentity identity;
    struct stat status {};
    if (!path.empty() && ::stat(path.c_str(), &status) == 0) {
        identity.exists = true;
        identity.device = static_cast<std::uint64_t>(status.st_dev);
        identity.inode = static_cast<std::uint64_t>(status.st_ino);
    }
    return identity;
}

// The journal lives beside the store, so its folder must be writable too.
bool Store::FileAndFolderWritable(const std::string& path) {
    if (path.empty() || SettingIsOn("TAMRIX_REGISTRY_READONLY")) return false;
    if (::access(FolderOf(path).c_str(), W_OK) != 0) return false;
    return ::access(path.c_str(), F_OK) != 0 || ::access(path.c_str(), W_OK) == 0;
}

bool Store::MayCreateOrWrite(const std::string& path) {
    if (path.empty() || SettingIsOn("TAMRIX_REGISTRY_READONLY")) return false;
    if (::access(path.c_str(), F_OK) != 0) {
        std::error_code ignored;
        std::filesystem::create_directories(FolderOf(path), ignored);
    }
    return FileAndFolderWritable(path);
}

std::shared_ptr<Store> Store::Open(const std::string& path) {
    const CallDeadline deadline;
    std::shared_ptr<Store> store(new Store());
    store->path_ = path;
    const bool writable = MayCreateOrWrite(path);
    const bool exists = IdentityOf(path).exists;
    if (!exists && !writable) {
        store->OpenEmpty(false);
        return store;
    }
    const int code = store->OpenFile(writable);
    if (code == SQLITE_OK) return store;
    // A lock means another process is at work on the file: it stays.
    if (!exists && !IsBusy(code)) store->RemoveUnfinishedFile();
    store->unavailable_ = IsPassing(code);
    // An empty file that may not be laid out now is no foreign file: it is
    // looked at again when the store may be written.
    store->OpenEmpty(!store->unavailable_ && code != SQLITE_EMPTY);
    return store;
}

void Store::RemoveUnfinishedFile() const {
    // Another process may have laid the file out meanwhile: that one stays.
    sqlite3* check = nullptr;
    int code = sqlite3_open_v2(path_.c_str(), &check, SQLITE_OPEN_READONLY, nullptr);
    int version = 0;
    if (code == SQLITE_OK) {
        sqlite3_busy_handler(check, WaitForLock, nullptr);
        Statement statement(check, "PRAGMA user_version");
        code = statement.step();
        if (code == SQLITE_ROW) version = static_cast<int>(statement.integer(0));
    }
    sqlite3_close(check);
    if (version == kLayoutVersion || IsBusy(code)) return;
    std::error_code ignored;
    std::filesystem::remove(path_ + "-journal", ignored);
    std::filesystem::remove(path_, ignored);
}

Store::~Store() {
    sqlite3_close(db_);
}

bool Store::StillCurrent() const {
    if (unavailable_) return false;
    if (IdentityOf(path_) != identity_) return false;
    // A file that is no store stays refused whatever the settings say.
    if (broken_) return true;
    return openedWritable_ == FileAndFolderWritable(path_);
}

bool Store::Writable() const {
    return openedWritable_ && FileAndFolderWritable(path_);
}

int Store::OpenFile(bool writable) {
    const int flags =
        writable ? (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) : SQLITE_OPEN_READONLY;
    int code = sqlite3_open_v2(path_.c_str(), &db_, flags, nullptr);
    if (code != SQLITE_OK) {
        if (db_ != nullptr) code = sqlite3_extended_errcode(db_);
        sqlite3_close(db_);
        db_ = nullptr;
        return code;
    }
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_handler(db_, WaitForLock, this);
    // A rollback journal with full syncs: a write is on disk when its call
    // returns, and a read-only store needs no shared-memory file beside it.
    Execute(db_, "PRAGMA synchronous = FULL");
    openedWritable_ = writable;
    code = EnsureLayout();
    if (code != SQLITE_OK) {
        sqlite3_close(db_);
        db_ = nullptr;
        openedWritable_ = false;
        return code;
    }
    identity_ = IdentityOf(path_);
    return SQLITE_OK;
}

bool Store::OpenEmpty(bool broken) {
    broken_ = broken && IdentityOf(path_).exists;
    identity_ = IdentityOf(path_);
    openedWritable_ = false;
    if (sqlite3_open(":memory:", &db_) != SQLITE_OK) {
        sqlite3_close(db_);
        db_ = nullptr;
        return false;
    }
    const int code = InTransaction(db_, [&] {
        int step = CreateTablesAndRoots(db_);
        if (step == SQLITE_OK) step = CreateClassesKey(db_);
        return step;
    });
    return code == SQLITE_OK && LookUpClassesKey();
}

int Store::EnsureLayout() {
    auto version = [&](int* value) {
        Statement statement(db_, "PRAGMA user_version");
        const int code = statement.step();
        if (code == SQLITE_ROW) *value = static_cast<int>(statement.integer(0));
        return code == SQLITE_ROW ? SQLITE_OK : code;
    };
    int current = 0;
    const int code = RetryWhileLocked(path_, [&] { return version(&current); });
    if (code != SQLITE_OK) return code;
    if (current == kLayoutVersion) return LookUpClassesKey() ? SQLITE_OK : SQLITE_ERROR;
    if (current != 0) return SQLITE_NOTADB;
    if (!openedWritable_) return SQLITE_EMPTY;
    const int created = CreateLayout();
    if (created != SQLITE_OK) return created;
    return LookUpClassesKey() ? SQLITE_OK : SQLITE_ERROR;
}

int Store::CreateLayout() {
    return RetryWhileLocked(path_, [&] {
        return InTransaction(db_, [&] {
            // Another process may have laid the store out while this one waited.
            int present = 0;
            Statement check(db_, "PRAGMA user_version");
            int step = check.step();
            if (step != SQLITE_ROW) return step;
            present = static_cast<int>(check.integer(0));
            if (present == kLayoutVersion) return SQLITE_OK;
            // A database of some other program: leave it alone.
            Statement tables(db_, "SELECT count(*) FROM sqlite_master");
            step = tables.step();
            if (step != SQLITE_ROW) return step;
            if (present != 0 || tables.integer(0) != 0) return SQLITE_NOTADB;

            step = CreateTablesAndRoots(db_);
            if (step == SQLITE_OK) step = CreateClassesKey(db_);
            if (step == SQLITE_OK && !SettingIsOn("TAMRIX_REGISTRY_NO_SEED")) {
                step = WriteSeed(db_);
            }
            if (step == SQLITE_OK) step = SetLayoutVersion(db_);
            return step;
        });
    });
}

bool Store::LookUpClassesKey() {
    KeyId software = 0;
    classesKey_ = 0;
    if (FindChild(RootKey(Hive::LocalMachine), "SOFTWARE", &software) == ERROR_SUCCESS) {
        FindChild(software, "Classes", &classesKey_);
    }
    return true;
}

LONG Store::FindChild(KeyId parent, std::string_view name, KeyId* child) {
    if (unavailable_) return ERROR_CANTREAD;
    if (db_ == nullptr) return ERROR_FILE_NOT_FOUND;
    const CallDeadline deadline;
    bool found = false;
    const int code = RetryWhileLocked(path_, [&] {
        Statement select(db_, "SELECT id FROM registry_keys WHERE parent = ? AND folded = ?");
        select.bind(1, parent).bind(2, FoldCase(name));
        const int step = select.step();
        found = step == SQLITE_ROW;
        if (found) *child = select.integer(0);
        return step == SQLITE_ROW ? SQLITE_DONE : step;
    });
    if (code != SQLITE_DONE) return ReadError(code);
    return found ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
}

template <typename Step>
LONG Store::Write(Step step) {
    if (unavailable_) return ERROR_CANTWRITE;
    if (db_ == nullptr || !Writable()) return ERROR_ACCESS_DENIED;
    const CallDeadline deadline;
    return WriteError(RetryWhileLocked(path_, step));
}

LONG Store::CreatePath(KeyId parent, const std::vector<std::string_view>& path,
                       std::vector<KeyId>* keys, bool* createdLast) {
    return Write([&] {
        if (keys != nullptr) keys->clear();
        return InTransaction(db_, [&] { return InsertPath(db_, parent, path, keys, createdLast); });
    });
}

LONG Store::ChildAt(KeyId parent, DWORD index, std::string* name) {
    if (unavailable_) return ERROR_CANTREAD;
    if (db_ == nullptr) return ERROR_NO_MORE_ITEMS;
    const CallDeadline deadline;
    bool found = false;
    const int code = RetryWhileLocked(path_, [&] {
        Statement select(db_,
                         "SELECT name FROM registry_keys WHERE parent = ? ORDER BY id "
                         "LIMIT 1 OFFSET ?");
        select.bind(1, parent).bind(2, static_cast<std::int64_t>(index));
        const int step = select.step();
        found = step == SQLITE_ROW;
        if (found) *name = select.text(0);
        return step == SQLITE_ROW ? SQLITE_DONE : step;
    });
    if (code != SQLITE_DONE) return ReadError(code);
    return found ? ERROR_SUCCESS : ERROR_NO_MORE_ITEMS;
}

LONG Store::QueryValue(KeyId key, std::string_view name, StoredValue* value) {
    if (unavailable_) return ERROR_CANTREAD;
    if (db_ == nullptr) return ERROR_FILE_NOT_FOUND;
    const CallDeadline deadline;
    bool found = false;
    const int code = RetryWhileLocked(path_, [&] {
        Statement select(db_,
                         "SELECT name, type, data FROM registry_values "
                         "WHERE key = ? AND folded = ?");
        select.bind(1, key).bind(2, FoldCase(name));
        return ReadValueRow(select, value, &found);
    });
    if (code != SQLITE_DONE) return ReadError(code);
    return found ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
}

LONG Store::ValueAt(KeyId key, DWORD index, StoredValue* value) {
    if (unavailable_) return ERROR_CANTREAD;
    if (db_ == nullptr) return ERROR_NO_MORE_ITEMS;
    const CallDeadline deadline;
    bool found = false;
    const int code = RetryWhileLocked(path_, [&] {
        Statement select(db_,
                         "SELECT name, type, data FROM registry_values WHERE key = ? "
                         "ORDER BY id LIMIT 1 OFFSET ?");
        select.bind(1, key).bind(2, static_cast<std::int64_t>(index));
        return ReadValueRow(select, value, &found);
    });
    if (code != SQLITE_DONE) return ReadError(code);
    return found ? ERROR_SUCCESS : ERROR_NO_MORE_ITEMS;
}

LONG Store::SetValue(KeyId key, std::string_view name, DWORD type, const BYTE* data, DWORD size) {
    // An existing value keeps its place in the enumeration and its stored name.
    return Write([&] {
        Statement upsert(db_,
                         "INSERT INTO registry_values(key, name, folded, type, data) "
                         "VALUES(?, ?, ?, ?, ?) ON CONFLICT(key, folded) DO UPDATE "
                         "SET type = excluded.type, data = excluded.data");
        upsert.bind(1, key).bind(2, name).bind(3, FoldCase(name));
        upsert.bind(4, static_cast<std::int64_t>(type)).bindBlob(5, data, size);
        const int step = upsert.step();
        return step == SQLITE_DONE ? SQLITE_OK : step;
    });
}

LONG Store::DeleteValue(KeyId key, std::string_view name) {
    bool deleted = false;
    const LONG result = Write([&] {
        Statement remove(db_, "DELETE FROM registry_values WHERE key = ? AND folded = ?");
        remove.bind(1, key).bind(2, FoldCase(name));
        const int step = remove.step();
        deleted = step == SQLITE_DONE && sqlite3_changes(db_) > 0;
        return step == SQLITE_DONE ? SQLITE_OK : step;
    });
    if (result != ERROR_SUCCESS) return result;
    return deleted ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
}

}  // namespace platform::registry_detail
