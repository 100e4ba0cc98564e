// The store as a file: what a new store holds, writes that outlive the
// process's view of them, and two processes writing at once.
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "platform/paths/Paths.h"
#include "tests/registry/RegistryTesting.h"

extern char** environ;

namespace {

using namespace registry_testing;

// A running copy of the helper program; it inherits this process's
// environment, TAMRIX_REGISTRY included.
class Helper {
  public:
    explicit Helper(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), REGISTRY_WRITER);
        std::vector<char*> argv;
        for (std::string& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        int pipeEnds[2];
        if (::pipe(pipeEnds) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
        if (posix_spawn(&pid_, REGISTRY_WRITER, &actions, nullptr, argv.data(), environ) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipeEnds[1]);
        output_ = pipeEnds[0];
    }
    ~Helper() {
        if (pid_ > 0) Wait();
        if (output_ >= 0) ::close(output_);
    }
    Helper(const Helper&) = delete;
    Helper& operator=(const Helper&) = delete;

    // The exit code (-1 when the helper did not start or did not exit normally).
    int Wait() {
        if (pid_ <= 0) return -1;
        char chunk[256];
        for (ssize_t got; (got = ::read(output_, chunk, sizeof chunk)) > 0;) {
            text_.append(chunk, static_cast<std::size_t>(got));
        }
        int status = 0;
        const pid_t waited = ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return waited > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    const std::string& text() const { return text_; }

  private:
    pid_t pid_ = -1;
    int output_ = -1;
    std::string text_;
};

TEST_F(RegistryTest, WritesOutliveTheStoreBeingClosedAndReopened) {
    const std::vector<std::pair<std::string, std::vector<BYTE>>> values = {
        {"with NUL", StringWithNul("C:\\Docs\\")},
        {"without NUL", Bytes("abc")},
        {"empty", {}},
        {"number", {0xFF, 0xFF, 0xFF, 0xFF}},
    };
    HKEY stayingOnFirstStore = 0;
    {
        Key key;
        ASSERT_EQ(Create(HKEY_CURRENT_USER, "Software\\Durable", &key), ERROR_SUCCESS);
        for (const auto& [name, data] : values) {
            ASSERT_EQ(Set(key.get(), name.c_str(), name == "number" ? REG_DWORD : REG_SZ, data),
                      ERROR_SUCCESS);
        }
    }
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Durable", 0, KEY_ALL_ACCESS,
                           &stayingOnFirstStore),
              ERROR_SUCCESS);

    // Another process sees the values on disk at once.
    Helper reader({"read", "Software\\Durable", "with nul"});
    EXPECT_EQ(reader.Wait(), 0);
    EXPECT_EQ(reader.text(), "C:\\Docs\\");

    {
        // Switched to another store: the values are not there, and a handle
        // opened before the switch still writes into the first store.
        testing_support::PrivateRegistry other;
        Key key;
        EXPECT_EQ(Open(HKEY_CURRENT_USER, "Software\\Durable", KEY_READ, &key),
                  ERROR_FILE_NOT_FOUND);
        ASSERT_EQ(Set(stayingOnFirstStore, "late", REG_SZ, StringWithNul("late")), ERROR_SUCCESS);
        ASSERT_EQ(RegCloseKey(stayingOnFirstStore), ERROR_SUCCESS);
        EXPECT_EQ(Open(HKEY_CURRENT_USER, "Software\\Durable", KEY_READ, &key),
                  ERROR_FILE_NOT_FOUND);
    }

    // Back on the first store, opened anew: everything is there, byte for byte.
    ASSERT_EQ(OpenRegistryHandleCount(), 0);
    Key key;
    ASSERT_EQ(Open(HKEY_CURRENT_USER, "software\\durable", KEY_READ, &key), ERROR_SUCCESS);
    for (const auto& [name, data] : values) {
        EXPECT_EQ(Read(key.get(), name.c_str()).data, data) << name;
    }
    EXPECT_EQ(Read(key.get(), "number").type, REG_DWORD);
    EXPECT_EQ(Read(key.get(), "late").data, StringWithNul("late"));
    EXPECT_EQ(ValueNames(key.get()),
              (std::vector<std::string>{"with NUL", "without NUL", "empty", "number", "late"}));
}

TEST_F(RegistryTest, StoreReplacedOnDiskIsOpenedAnew) {
    {
        Key key;
        ASSERT_EQ(Create(HKEY_CURRENT_USER, "Software\\Old", &key), ERROR_SUCCESS);
    }
    std::filesystem::remove(registry_.storePath());
    Key key;
    EXPECT_EQ(Open(HKEY_CURRENT_USER, "Software\\Old", KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    ASSERT_EQ(Create(HKEY_CURRENT_USER, "Software\\New", &key), ERROR_SUCCESS);
    EXPECT_TRUE(std::filesystem::exists(registry_.storePath()));
}

// Two busy loops for the life of the object, as on a loaded machine.
class CpuLoad {
  public:
    CpuLoad() {
        for (pid_t& loop : loops_) {
            loop = ::fork();
            if (loop == 0) {
                volatile unsigned long spin = 0;
                for (;;) spin = spin + 1;
            }
        }
    }
    ~CpuLoad() {
        for (pid_t loop : loops_) {
            if (loop <= 0) continue;
            ::kill(loop, SIGKILL);
            ::waitpid(loop, nullptr, 0);
        }
    }
    CpuLoad(const CpuLoad&) = delete;
    CpuLoad& operator=(const CpuLoad&) = delete;

  private:
    pid_t loops_[2] = {-1, -1};
};

// With the default wait, beside a CPU load: each writer waits while the
// other works through its values, and not a value is lost (two writers of
// 400 values once kept 794 to 797 of 800).
TEST_F(RegistryTest, TwoProcessesWritingAtOnceLoseNothing) {
    constexpr int kValuesEach = 400;
    ASSERT_EQ(std::getenv("TAMRIX_REGISTRY_LOCK_WAIT_MS"), nullptr);
    const CpuLoad load;
    Helper first({"write", "first", std::to_string(kValuesEach)});
    Helper second({"write", "second", std::to_string(kValuesEach)});
    EXPECT_EQ(first.Wait(), 0);
    EXPECT_EQ(second.Wait(), 0);

    std::set<std::string> seen;
    Key writers;
    ASSERT_EQ(Open(HKEY_CURRENT_USER, "Software\\Writers", KEY_READ, &writers), ERROR_SUCCESS);
    const std::vector<std::string> shared = SubKeyNames(writers.get());
    EXPECT_EQ(shared.size(), 10u) << "each shared key created exactly once";
    for (const std::string& name : shared) {
        Key key;
        ASSERT_EQ(Open(writers.get(), name.c_str(), KEY_READ, &key), ERROR_SUCCESS);
        for (const std::string& value : ValueNames(key.get())) {
            const std::string tag = value.substr(0, value.find('-'));
            const std::string index = value.substr(value.find('-') + 1);
            EXPECT_EQ(Read(key.get(), value.c_str()).data, StringWithNul(tag + " wrote " + index));
            seen.insert(value);
        }
    }
    for (const char* tag : {"first", "second"}) {
        for (int i = 0; i < kValuesEach; ++i) {
            const std::string name = std::string(tag) + "-" + std::to_string(i);
            EXPECT_EQ(seen.count(name), 1u) << name << " is missing";
        }
    }
}

// Another process's view of the store: a connection of its own that holds
// the store locked (readers included) until released.
class LockHolder {
  public:
    explicit LockHolder(const std::filesystem::path& store) {
        EXPECT_EQ(sqlite3_open(store.c_str(), &db_), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db_, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    }
    ~LockHolder() { sqlite3_close(db_); }
    void Release() { EXPECT_EQ(sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK); }

  private:
    sqlite3* db_ = nullptr;
};

// Seconds that one call took.
template <typename Call>
double Timed(Call call) {
    const auto start = std::chrono::steady_clock::now();
    call();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The wait is bounded, so the window that made the call is not frozen: a call
// once waited 20 x 5 s. The bound is 1.5 s; 10 s leaves room for a loaded machine.
constexpr double kFarAboveTheBound = 10.0;

TEST_F(RegistryTest, ACallMeetingALockFailsWithTheReadOrWriteErrorAfterABoundedWait) {
    WriteSample(HKEY_CURRENT_USER, "Software\\Locked");
    Key key;
    ASSERT_EQ(Open(HKEY_CURRENT_USER, "Software\\Locked", KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    LockHolder other(registry_.storePath());
    struct Row {
        const char* call;
        std::function<LONG()> run;
        LONG expected;
    };
    const Row rows[] = {
        {"query", [&] { return Read(key.get(), "Sample").code; }, ERROR_CANTREAD},
        {"enumerate values",
         [&] {
             char name[64];
             DWORD length = sizeof name;
             return RegEnumValue(key.get(), 0, name, &length, nullptr, nullptr, nullptr, nullptr);
         },
         ERROR_CANTREAD},
        {"open a sub key",
         [&] {
             Key sub;
             return Open(key.get(), "Deeper", KEY_READ, &sub);
         },
         ERROR_CANTREAD},
        {"set", [&] { return Set(key.get(), "Sample", REG_SZ, StringWithNul("new")); },
         ERROR_CANTWRITE},
        {"delete", [&] { return RegDeleteValue(key.get(), "Sample"); }, ERROR_CANTWRITE},
        {"create",
         [&] {
             Key sub;
             return Create(key.get(), "New", &sub);
         },
         ERROR_CANTWRITE},
    };
    for (const Row& row : rows) {
        LONG result = ERROR_SUCCESS;
        const double seconds = Timed([&] { result = row.run(); });
        EXPECT_EQ(result, row.expected) << row.call;
        EXPECT_LT(seconds, kFarAboveTheBound) << row.call;
    }
    other.Release();
    EXPECT_EQ(Read(key.get(), "Sample").data, StringWithNul("kept"));
}

// A lock held while the store was being opened once left it empty and
// read-only for the rest of the process.
TEST_F(RegistryTest, AStoreLockedWhileItOpensIsNoLongerKeptEmptyButOpenedByALaterCall) {
    WriteSample(HKEY_CURRENT_USER, "Software\\Later");
    // The same file under another spelling of its path: opened anew.
    const std::filesystem::path sameFile =
        registry_.storePath().parent_path() / "." / registry_.storePath().filename();
    ScopedSetting store("TAMRIX_REGISTRY", sameFile.string());
    LockHolder other(registry_.storePath());
    Key key;
    LONG result = ERROR_SUCCESS;
    const double seconds =
        Timed([&] { result = Open(HKEY_CURRENT_USER, "Software\\Later", KEY_READ, &key); });
    EXPECT_EQ(result, ERROR_CANTREAD);
    EXPECT_LT(seconds, kFarAboveTheBound);
    EXPECT_EQ(Create(HKEY_CURRENT_USER, "Software\\Other", &key), ERROR_CANTWRITE);
    other.Release();
    ASSERT_EQ(Open(HKEY_CURRENT_USER, "Software\\Later", KEY_READ, &key), ERROR_SUCCESS);
    EXPECT_EQ(Read(key.get(), "Sample").data, StringWithNul("kept"));
}

// A writer killed in the middle of a transaction leaves a hot journal, which
// only a process that may write can roll back. A reader without that right once
// took the store for "not a store" for good.
TEST_F(RegistryTest, AHotJournalIsNoLongerTakenForAForeignFileAndIsRolledBackOnceWritable) {
    WriteSample(HKEY_CURRENT_USER, "Software\\Journal");
    const std::filesystem::path store = registry_.storePath();
    const std::filesystem::path copy = store.parent_path() / "killed.sqlite3";
    {
        // A transaction large enough to spill into the file, so that its
        // journal is hot, copied as a killed writer would have left it.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(store.c_str(), &db), SQLITE_OK);
        const char* fill =
            "CREATE TABLE scratch(text TEXT);"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
            "INSERT INTO scratch SELECT printf('%500d', i) FROM n;";
        ASSERT_EQ(sqlite3_exec(db, fill, nullptr, nullptr, nullptr), SQLITE_OK);
        const char* change =
            "PRAGMA cache_size = 2; BEGIN IMMEDIATE; UPDATE scratch SET text = 'x' || text;";
        ASSERT_EQ(sqlite3_exec(db, change, nullptr, nullptr, nullptr), SQLITE_OK);
        std::filesystem::copy_file(store, copy);
        std::filesystem::copy_file(store.string() + "-journal", copy.string() + "-journal");
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    ScopedSetting onCopy("TAMRIX_REGISTRY", copy.string());
    Key key;
    {
        ScopedSetting reader("TAMRIX_REGISTRY_READONLY", "1");
        EXPECT_EQ(Open(HKEY_CURRENT_USER, "Software\\Journal", KEY_READ, &key), ERROR_CANTREAD);
        EXPECT_EQ(Open(HKEY_CURRENT_USER, "Software\\Journal", KEY_READ, &key), ERROR_CANTREAD)
            << "tried again, and still refused while it may not write";
    }
    ASSERT_EQ(Open(HKEY_CURRENT_USER, "Software\\Journal", KEY_READ, &key), ERROR_SUCCESS);
    EXPECT_EQ(Read(key.get(), "Sample").data, StringWithNul("kept"));
    EXPECT_FALSE(std::filesystem::exists(copy.string() + "-journal")) << "rolled back";
}

// A full disk at creation once answered ERROR_ACCESS_DENIED and left a 0-byte
// file that later opened as an empty store refusing writes. A file-size limit
// makes the writes fail with EFBIG, as the disk would, in a helper process.
TEST_F(RegistryTest, AFullDiskAtCreationNowAnswersTheWriteErrorAndLeavesNoFile) {
    // 0: not even the journal can be written; 3000: writes stop part-way.
    for (const char* limit : {"0", "3000"}) {
        SCOPED_TRACE(limit);
        testing_support::PrivateRegistry fresh;
        const std::string store = fresh.storePath().string();
        Helper full({"full", limit, store});
        ASSERT_EQ(full.Wait(), 0);
        // Limited: the write error and no file; lifted: the same process
        // creates the store and the key.
        EXPECT_EQ(full.text(), std::to_string(ERROR_CANTWRITE) + " 0 0");
        Key key;
        EXPECT_EQ(Open(HKEY_CURRENT_USER, "Software\\Full", KEY_READ, &key), ERROR_SUCCESS);
    }
}

TEST_F(RegistryTest, WithoutTheSettingTheStoreLivesInTheUsersDataFolder) {
    testing_support::TempFolder home;
    struct Row {
        const char* label;
        std::optional<std::string> dataHome;
        std::filesystem::path expected;
    };
    const Row rows[] = {
        {"data folder set", (home.host() / "data").string(),
         home.host() / "data" / "tamrix" / "registry.sqlite3"},
        {"data folder unset", std::nullopt,
         home.host() / ".local" / "share" / "tamrix" / "registry.sqlite3"},
        {"relative data folder is ignored", "relative/data",
         home.host() / ".local" / "share" / "tamrix" / "registry.sqlite3"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        ScopedSetting noStore("TAMRIX_REGISTRY", std::nullopt);
        ScopedSetting homeFolder("HOME", home.host().string());
        ScopedSetting dataHome("XDG_DATA_HOME", row.dataHome);
        Key key;
        ASSERT_EQ(Create(HKEY_CURRENT_USER, row.label, &key), ERROR_SUCCESS);
        EXPECT_TRUE(std::filesystem::is_regular_file(row.expected));
    }
}

class NewStoreTest : public RegistryTest {
  protected:
    std::vector<BYTE> ExpectedToolPath() const {
        return StringWithNul("\"" + platform::ApplicationFolder() + "\\tamrix-sysinfo\"");
    }
};

// The seed was once written unquoted; it is a command line, so it is quoted now.
TEST_F(NewStoreTest, NewStoreNamesTheSystemInformationToolNowQuoted) {
    ScopedSetting seeded("TAMRIX_REGISTRY_NO_SEED", std::nullopt);
    const char* path = "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO";
    {
        Key key;
        ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, path, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
        const ReadResult read = Read(key.get(), "PATH");
        EXPECT_EQ(read.type, REG_SZ);
        EXPECT_EQ(read.data, ExpectedToolPath());
        EXPECT_EQ(ValueNames(key.get()), std::vector<std::string>{"PATH"});
        // The user may remove it; an existing store is never filled again.
        ASSERT_EQ(RegDeleteValue(key.get(), "PATH"), ERROR_SUCCESS);
    }
    {
        testing_support::PrivateRegistry elsewhere;
        Key key;
        ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, path, KEY_READ, &key), ERROR_SUCCESS);
    }
    Key key;
    ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, path, KEY_READ, &key), ERROR_SUCCESS);
    EXPECT_EQ(Read(key.get(), "PATH").code, ERROR_FILE_NOT_FOUND);
}

TEST_F(NewStoreTest, NoSeedSettingGivesAnEmptyStore) {
    Key key;
    EXPECT_EQ(Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft", KEY_READ, &key),
              ERROR_FILE_NOT_FOUND);
    // The keys behind HKEY_CLASSES_ROOT are there all the same.
    ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, "SOFTWARE", KEY_READ, &key), ERROR_SUCCESS);
    EXPECT_EQ(SubKeyNames(key.get()), std::vector<std::string>{"Classes"});
}

}  // namespace
