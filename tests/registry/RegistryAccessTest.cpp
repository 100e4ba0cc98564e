// Who may do what: handle rights, stores and hives that refuse writes, stores
// that cannot be used at all, handles and their count, HKCR's view, key paths.
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>

#include "tests/registry/RegistryTesting.h"

namespace {

using namespace registry_testing;

enum class Operation { Query, EnumValue, SetValue, DeleteValue, EnumKey, CreateSubKey };

const char* OperationName(Operation operation) {
    switch (operation) {
        case Operation::Query:
            return "query";
        case Operation::EnumValue:
            return "enum value";
        case Operation::SetValue:
            return "set value";
        case Operation::DeleteValue:
            return "delete value";
        case Operation::EnumKey:
            return "enum key";
        case Operation::CreateSubKey:
            return "create sub key";
    }
    return "?";
}

// Runs one operation on a key that the caller has prepared with a value "victim" and a sub key
// "Child", and passes back the raw result code. The names "written" and "Brand New" must not exist
// beforehand, as the caller looks for them to see whether a refused write got through.
LONG Perform(Operation operation, HKEY key) {
    char name[64];
    DWORD length = sizeof name;
    switch (operation) {
        case Operation::Query:
            return Read(key, "victim").code;
        case Operation::EnumValue:
            return RegEnumValue(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr);
        case Operation::SetValue:
            return Set(key, "written", REG_SZ, StringWithNul("x"));
        case Operation::DeleteValue:
            return RegDeleteValue(key, "victim");
        case Operation::EnumKey:
            return RegEnumKey(key, 0, name, sizeof name);
        case Operation::CreateSubKey: {
            Key created;
            // KEY_READ is asked for on the new key; the right under test is the one on the parent
            // handle, so the two must not be confused when a row fails.
            return Create(key, "Brand New", &created, KEY_READ);
        }
    }
    // Reached only for a value outside the enumeration. It equals neither code that the rows
    // expect, so such a row fails.
    return -1;
}

TEST_F(RegistryTest, HandlesAllowOnlyTheRightsTheyWereOpenedWith) {
    constexpr LONG ok = ERROR_SUCCESS;
    constexpr LONG denied = ERROR_ACCESS_DENIED;
    struct Row {
        REGSAM access;
        Operation operation;
        LONG expected;
    };
    // Each row opens a key with one access mask and tries one operation. KEY_WRITE does not bring
    // reading with it, and KEY_SET_VALUE allows deleting values as well as setting them. A mask of
    // 0 still gives a handle, but one that can neither query nor enumerate.
    const Row rows[] = {
        {KEY_QUERY_VALUE, Operation::Query, ok},
        {KEY_QUERY_VALUE, Operation::EnumValue, ok},
        {KEY_QUERY_VALUE, Operation::SetValue, denied},
        {KEY_QUERY_VALUE, Operation::DeleteValue, denied},
        {KEY_QUERY_VALUE, Operation::EnumKey, denied},
        {KEY_QUERY_VALUE, Operation::CreateSubKey, denied},
        {KEY_SET_VALUE, Operation::Query, denied},
        {KEY_SET_VALUE, Operation::EnumValue, denied},
        {KEY_SET_VALUE, Operation::SetValue, ok},
        {KEY_SET_VALUE, Operation::DeleteValue, ok},
        {KEY_CREATE_SUB_KEY | KEY_SET_VALUE, Operation::CreateSubKey, ok},
        {KEY_ENUMERATE_SUB_KEYS, Operation::EnumKey, ok},
        {KEY_ENUMERATE_SUB_KEYS, Operation::Query, denied},
        {KEY_READ, Operation::Query, ok},
        {KEY_READ, Operation::EnumKey, ok},
        {KEY_READ, Operation::SetValue, denied},
        {KEY_WRITE, Operation::SetValue, ok},
        {KEY_WRITE, Operation::Query, denied},
        {0x2003F, Operation::SetValue, ok},
        {0x2003F, Operation::EnumKey, ok},
        {GENERIC_READ, Operation::Query, ok},
        {GENERIC_READ, Operation::SetValue, denied},
        {MAXIMUM_ALLOWED, Operation::SetValue, ok},
        {0, Operation::Query, denied},
        {0, Operation::EnumKey, denied},
    };
    int index = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << "access 0x" << row.access << " "
                                        << OperationName(row.operation));
        // A key of its own for each row, so that no row sees another's writes.
        const std::string path = "Software\\Rights\\" + std::to_string(index++);
        Key setUp;
        ASSERT_EQ(Create(HKEY_CURRENT_USER, path.c_str(), &setUp), ERROR_SUCCESS);
        ASSERT_EQ(Set(setUp.get(), "victim", REG_SZ, StringWithNul("v")), ERROR_SUCCESS);
        Key child;
        ASSERT_EQ(Create(setUp.get(), "Child", &child), ERROR_SUCCESS);

        Key key;
        // The open must succeed for every mask, 0 included: a missing right shows only when the
        // handle is used.
        ASSERT_EQ(Open(HKEY_CURRENT_USER, path.c_str(), row.access, &key), ERROR_SUCCESS);
        EXPECT_EQ(Perform(row.operation, key.get()), row.expected);
        // A refused write changed nothing.
        if (row.expected == denied) {
            // Looks through setUp, because the handle under test may lack the right to read.
            // Between them the three checks cover a deleted value, an added value and an added sub
            // key.
            EXPECT_EQ(Read(setUp.get(), "victim").code, ERROR_SUCCESS);
            EXPECT_EQ(Read(setUp.get(), "written").code, ERROR_FILE_NOT_FOUND);
            EXPECT_EQ(SubKeyNames(setUp.get()), std::vector<std::string>{"Child"});
        }
        // Opening an existing sub key needs no right on the handle it starts from.
        Key sub;
        EXPECT_EQ(Open(key.get(), "Child", KEY_READ, &sub), ERROR_SUCCESS);
    }
}

// Writes a key with a value while the store is writable.
TEST_F(RegistryTest, ReadOnlyStoreReadsAndRefusesEveryWrite) {
    // The sample has to be written first, since a read-only store would refuse to create the key.
    // It leaves a value "Sample" holding "kept", which the reads below rely on.
    WriteSample(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO");
    // Stays open across the change of setting, to show that a write is checked against the store's
    // present state and not only against the rights granted at opening.
    Key openedBefore;
    ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO", KEY_ALL_ACCESS,
                   &openedBefore),
              ERROR_SUCCESS);
    const std::string bytesBefore = FileBytes(registry_.storePath());

    {
        // The setting lasts until the closing brace of this block; the write after the block
        // depends on its being gone.
        ScopedSetting readOnly("TAMRIX_REGISTRY_READONLY", "1");
        const char* path = "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO";
        Key reader;
        ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, path, KEY_READ, &reader), ERROR_SUCCESS);
        // The value was written as "Sample", so this read also shows that value names are found
        // regardless of letter case.
        EXPECT_EQ(Read(reader.get(), "sample").data, StringWithNul("kept"));

        // Asking for any of these rights fails the whole open; the handle is not quietly reduced
        // to reading, as it is for MAXIMUM_ALLOWED below.
        for (REGSAM access : {KEY_SET_VALUE, KEY_CREATE_SUB_KEY, 0x2003Fu, KEY_ALL_ACCESS,
                              KEY_WRITE, GENERIC_WRITE, KEY_DELETE}) {
            // Starts out non-zero so that the check for 0 proves that a failed open clears the
            // result.
            HKEY handle = 0x1234;
            EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, path, 0, access, &handle),
                      ERROR_ACCESS_DENIED)
                << std::hex << access;
            EXPECT_EQ(handle, 0u);
        }
        // MAXIMUM_ALLOWED opens with what the store allows: reading.
        Key most;
        ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, path, MAXIMUM_ALLOWED, &most), ERROR_SUCCESS);
        EXPECT_EQ(Read(most.get(), "Sample").code, ERROR_SUCCESS);
        EXPECT_EQ(Set(most.get(), "Other", REG_SZ, StringWithNul("x")), ERROR_ACCESS_DENIED);

        Key created;
        EXPECT_EQ(Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\New Key", &created), ERROR_ACCESS_DENIED);
        DWORD disposition = 0;
        Key existing;
        // Creating a key that exists only opens it, so with a read mask it works on a read-only
        // store. The disposition tells the two outcomes apart, and with KEY_WRITE the same path is
        // refused.
        EXPECT_EQ(Create(HKEY_LOCAL_MACHINE, path, &existing, KEY_READ, &disposition),
                  ERROR_SUCCESS);
        EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
        Key existingForWriting;
        EXPECT_EQ(Create(HKEY_LOCAL_MACHINE, path, &existingForWriting, KEY_WRITE),
                  ERROR_ACCESS_DENIED);

        // A predefined root is used without being opened, so no earlier access check could have
        // stopped this write.
        EXPECT_EQ(Set(HKEY_CURRENT_USER, "On the root", REG_SZ, StringWithNul("x")),
                  ERROR_ACCESS_DENIED);
        // A handle opened for writing before the store turned read-only.
        EXPECT_EQ(Set(openedBefore.get(), "Late", REG_SZ, StringWithNul("x")), ERROR_ACCESS_DENIED);
        EXPECT_EQ(RegDeleteValue(openedBefore.get(), "Sample"), ERROR_ACCESS_DENIED);
        EXPECT_EQ(FileBytes(registry_.storePath()), bytesBefore);
    }

    // Writable again once the setting is gone.
    EXPECT_EQ(Set(openedBefore.get(), "Late", REG_SZ, StringWithNul("x")), ERROR_SUCCESS);
}

// No sample is written here, so the store file does not exist yet. Reading answers as an empty
// store would, creating is refused, and neither attempt may leave a file behind.
TEST_F(RegistryTest, ReadOnlyStoreThatDoesNotExistIsNotCreated) {
    ScopedSetting readOnly("TAMRIX_REGISTRY_READONLY", "1");
    Key key;
    EXPECT_EQ(Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft", KEY_READ, &key),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft", &key), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(std::filesystem::exists(registry_.storePath()));
}

TEST_F(RegistryTest, ReadOnlyHivesRefuseWritesWhileOthersStayWritable) {
    // All four samples are written while no hive is protected; the protected rows could not create
    // their own.
    WriteSample(HKEY_LOCAL_MACHINE, "SOFTWARE\\Vendor");
    WriteSample(HKEY_CLASSES_ROOT, "CLSID\\{Sample}");
    WriteSample(HKEY_CURRENT_USER, "Software\\Vendor");
    WriteSample(HKEY_USERS, ".DEFAULT\\Vendor");

    struct Row {
        const char* setting;
        HKEY root;
        const char* path;
        // Covers the key at path and new sub keys beneath it. It can differ from rootWritable:
        // with "HKCR" protected, SOFTWARE\Classes under HKLM refuses writes while a value on HKLM
        // itself is accepted.
        bool writable;
        // A value written on the predefined root itself.
        bool rootWritable;
    };
    // The setting is a comma-separated list that takes short and long hive names in either letter
    // case, with blanks around them. An empty list protects nothing.
    const Row rows[] = {
        {"HKLM,HKCR", HKEY_LOCAL_MACHINE, "SOFTWARE\\Vendor", false, false},
        {"HKLM,HKCR", HKEY_CLASSES_ROOT, "CLSID\\{Sample}", false, false},
        {"HKLM,HKCR", HKEY_CURRENT_USER, "Software\\Vendor", true, true},
        {"HKLM,HKCR", HKEY_USERS, ".DEFAULT\\Vendor", true, true},
        {" hkcu , HKEY_USERS", HKEY_CURRENT_USER, "Software\\Vendor", false, false},
        {" hkcu , HKEY_USERS", HKEY_USERS, ".DEFAULT\\Vendor", false, false},
        {" hkcu , HKEY_USERS", HKEY_LOCAL_MACHINE, "SOFTWARE\\Vendor", true, true},
        // HKCR's keys are HKLM's: protecting one protects them on either road.
        {"HKLM", HKEY_CLASSES_ROOT, "CLSID\\{Sample}", false, false},
        {"HKCR", HKEY_LOCAL_MACHINE, "SOFTWARE\\Classes\\CLSID\\{Sample}", false, true},
        {"HKCR", HKEY_LOCAL_MACHINE, "SOFTWARE\\Vendor", true, true},
        {"", HKEY_LOCAL_MACHINE, "SOFTWARE\\Vendor", true, true},
    };
    int index = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.setting) + " " + row.path);
        // The rows share one store, so each needs a sub key name of its own. The third row creates
        // "Sub 2" under HKCU's Software\Vendor; with one common name, the fifth row would find
        // that key and its check for a missing key would fail.
        const std::string subPath = std::string(row.path) + "\\Sub " + std::to_string(index++);
        ScopedSetting hives("TAMRIX_REGISTRY_READONLY_HIVES", row.setting);
        const LONG expected = row.writable ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
        Key reader;
        // Protection concerns writing only, so the open for reading has to succeed in every row.
        ASSERT_EQ(Open(row.root, row.path, KEY_QUERY_VALUE, &reader), ERROR_SUCCESS);
        EXPECT_EQ(Read(reader.get(), "Sample").data, StringWithNul("kept"));
        Key writer;
        EXPECT_EQ(Open(row.root, row.path, KEY_SET_VALUE, &writer), expected);
        Key sub;
        EXPECT_EQ(Create(row.root, subPath.c_str(), &sub), expected);
        if (!row.writable) {
            // Shows that the refused create left no key behind, not even an empty one.
            EXPECT_EQ(Open(row.root, subPath.c_str(), KEY_READ, &sub), ERROR_FILE_NOT_FOUND);
        }
        EXPECT_EQ(Set(row.root, "On the root", REG_SZ, StringWithNul("x")),
                  row.rootWritable ? ERROR_SUCCESS : ERROR_ACCESS_DENIED);
    }
}

// Whatever makes the store unusable, the answers are the same: keys are reported as not found,
// writes as denied, and the file's bytes stay as they were, so a file that belongs to something
// else is not overwritten.
TEST_F(RegistryTest, StoresThatCannotBeUsedReadEmptyAndRefuseWrites) {
    testing_support::TempFolder folder;
    // A regular file standing where the store's parent folder would have to be, so that folder
    // cannot be created.
    const std::filesystem::path blocker = folder.write("blocker", "a file, not a folder");
    const std::filesystem::path garbage = folder.write("garbage.sqlite3", "not a database\n");
    const std::filesystem::path foreign = folder.host() / "foreign.sqlite3";
    {
        sqlite3* db = nullptr;
        // This one is a valid SQLite database with somebody else's table in it, so being able to
        // open the file is not enough to accept it as a store.
        ASSERT_EQ(sqlite3_open(foreign.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE notes(text TEXT)", nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    struct Row {
        const char* label;
        std::filesystem::path store;
    };
    for (const Row& row :
         {Row{"folder is a file", blocker / "registry.sqlite3"}, Row{"not a database", garbage},
          Row{"another program's", foreign}, Row{"a folder", folder.host()}}) {
        SCOPED_TRACE(row.label);
        ScopedSetting store("TAMRIX_REGISTRY", row.store.string());
        // Taken before the first registry call of the row, because opening the store could already
        // change the file.
        const std::string before = FileBytes(row.store);
        Key key;
        EXPECT_EQ(
            Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO", KEY_READ, &key),
            ERROR_FILE_NOT_FOUND);
        EXPECT_EQ(Create(HKEY_CURRENT_USER, "Software\\Tamrix", &key), ERROR_ACCESS_DENIED);
        EXPECT_EQ(Set(HKEY_CURRENT_USER, "value", REG_SZ, StringWithNul("x")), ERROR_ACCESS_DENIED);
        EXPECT_EQ(FileBytes(row.store), before);
    }
}

// File modes bind only users other than root; under root the setting above
// stands in for them.
TEST_F(RegistryTest, StoreInAFolderTheUserMayNotWriteIsReadOnly) {
    if (::geteuid() == 0) GTEST_SKIP() << "file modes do not bind root";
    WriteSample(HKEY_CURRENT_USER, "Software\\Modes");
    const std::filesystem::path folder = registry_.storePath().parent_path();
    namespace fs = std::filesystem;
    // The right is taken from the folder and not from the file: SQLite creates its rollback
    // journal beside the database, so without write permission on the folder a transaction cannot
    // be carried out even though the file itself is writable.
    fs::permissions(folder, fs::perms::owner_write, fs::perm_options::remove);
    Key key;
    EXPECT_EQ(Open(HKEY_CURRENT_USER, "Software\\Modes", KEY_READ, &key), ERROR_SUCCESS);
    EXPECT_EQ(Read(key.get(), "Sample").data, StringWithNul("kept"));
    Key writer;
    EXPECT_EQ(Open(HKEY_CURRENT_USER, "Software\\Modes", KEY_SET_VALUE, &writer),
              ERROR_ACCESS_DENIED);
    EXPECT_EQ(Set(HKEY_CURRENT_USER, "value", REG_SZ, StringWithNul("x")), ERROR_ACCESS_DENIED);
    // Gives the permission back so that the write below can succeed and the folder's contents can
    // be removed again. The checks above are EXPECTs, which carry on after a failure, so this line
    // is still reached.
    fs::permissions(folder, fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(Set(HKEY_CURRENT_USER, "value", REG_SZ, StringWithNul("x")), ERROR_SUCCESS);
}

TEST_F(RegistryTest, HandlesAreCountedAndReleased) {
    WriteSample(HKEY_CURRENT_USER, "Software\\Handles");
    // Later counts are compared with this starting value, so handles already open elsewhere in the
    // process do not matter.
    const int before = OpenRegistryHandleCount();
    HKEY first = 0;
    HKEY second = 0;
    // Plain handles are used here instead of Key, because the test has to close them itself at
    // chosen moments.
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Handles", 0, KEY_READ, &first),
              ERROR_SUCCESS);
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Handles", 0, KEY_READ, &second),
              ERROR_SUCCESS);
    EXPECT_EQ(OpenRegistryHandleCount(), before + 2);
    EXPECT_NE(first, second);
    for (HKEY handle : {first, second}) {
        EXPECT_NE(handle, 0u);
        EXPECT_LT(handle, HKEY_CLASSES_ROOT) << "must not look like a predefined root";
    }

    EXPECT_EQ(RegCloseKey(first), ERROR_SUCCESS);
    EXPECT_EQ(OpenRegistryHandleCount(), before + 1);
    // The closed handle is dead for every call.
    EXPECT_EQ(RegCloseKey(first), ERROR_INVALID_HANDLE);
    EXPECT_EQ(Read(first, "Sample").code, ERROR_INVALID_HANDLE);
    EXPECT_EQ(Set(first, "Sample", REG_SZ, StringWithNul("x")), ERROR_INVALID_HANDLE);
    char name[16];
    EXPECT_EQ(RegEnumKey(first, 0, name, sizeof name), ERROR_INVALID_HANDLE);
    Key child;
    // An empty path on a live handle would open the same key again, so the error can come only
    // from the dead handle.
    EXPECT_EQ(Open(first, "", KEY_READ, &child), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(second), ERROR_SUCCESS);

    // Predefined roots close as a no-op; unknown values are invalid handles.
    for (HKEY root : {HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS,
                      HKEY_CURRENT_CONFIG, HKEY_DYN_DATA}) {
        EXPECT_EQ(RegCloseKey(root), ERROR_SUCCESS);
    }
    // The values include 0, numbers below the predefined roots, 0x80000004, which lies between
    // HKEY_USERS and HKEY_CURRENT_CONFIG, and 0x80000007, just past HKEY_DYN_DATA. None may be
    // taken for a root merely because it is close to one.
    for (HKEY bogus : {0u, 0x1235u, 0x7FFFFFFFu, 0x80000004u, 0x80000007u, 0xFFFFFFFFu}) {
        HKEY result = 0x99;
        EXPECT_EQ(RegOpenKeyEx(bogus, "Software", 0, KEY_READ, &result), ERROR_INVALID_HANDLE)
            << bogus;
        EXPECT_EQ(result, 0u);
    }

    // Failed opens and creates hold no handle.
    Key missing;
    EXPECT_EQ(Open(HKEY_CURRENT_USER, "Software\\No Such Key", KEY_READ, &missing),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(Create(HKEY_CURRENT_USER, "\\Software", &missing), ERROR_BAD_PATHNAME);
    EXPECT_EQ(OpenRegistryHandleCount(), before);

    // An empty path opens a new handle to the same key.
    Key same;
    ASSERT_EQ(Open(HKEY_CURRENT_USER, "Software\\Handles", KEY_READ, &same), ERROR_SUCCESS);
    Key again;
    // A null path counts as an empty one. The new handle has rights of its own, here only the
    // right to query, which is enough for the read below.
    ASSERT_EQ(Open(same.get(), nullptr, KEY_QUERY_VALUE, &again), ERROR_SUCCESS);
    EXPECT_NE(again.get(), same.get());
    EXPECT_EQ(Read(again.get(), "Sample").data, StringWithNul("kept"));
}

TEST_F(RegistryTest, ClassesRootIsTheViewOfMachineClasses) {
    const char* viaRoot = "CLSID\\{4662DAB0-D393-11D0-9A56-00C04FB68B66}\\InprocServer32";
    const char* viaMachine =
        "Software\\CLASSES\\clsid\\{4662DAB0-D393-11D0-9A56-00C04FB68B66}\\InprocServer32";
    {
        Key key;
        // The key is created through one root and opened through the other, with different letter
        // case in the path, so the lookup has to resolve both the alias and the case.
        ASSERT_EQ(Create(HKEY_CLASSES_ROOT, viaRoot, &key), ERROR_SUCCESS);
        // The empty name is the key's default value, the one that RegQueryValue returns further
        // down.
        ASSERT_EQ(Set(key.get(), "", REG_SZ, StringWithNul("Z:\\opt\\hhctrl.ocx")), ERROR_SUCCESS);
    }
    Key machine;
    ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, viaMachine, KEY_ALL_ACCESS, &machine), ERROR_SUCCESS);
    EXPECT_EQ(Read(machine.get(), "").data, StringWithNul("Z:\\opt\\hhctrl.ocx"));
    // And back: written through HKLM, seen through HKCR.
    WriteSample(HKEY_LOCAL_MACHINE,
                "SOFTWARE\\Classes\\TypeLib\\{ADB880A2-D8FF-11CF-9377-00AA003B7A11}");
    Key typeLibrary;
    ASSERT_EQ(Open(HKEY_CLASSES_ROOT, "typelib\\{ADB880A2-D8FF-11CF-9377-00AA003B7A11}", KEY_READ,
                   &typeLibrary),
              ERROR_SUCCESS);
    EXPECT_EQ(Read(typeLibrary.get(), "Sample").data, StringWithNul("kept"));
    // The names keep the spelling they were created with: the key opened above as "typelib" is
    // still listed as "TypeLib".
    EXPECT_EQ(SubKeyNames(HKEY_CLASSES_ROOT), (std::vector<std::string>{"CLSID", "TypeLib"}));
    char text[64];
    // Goes in as the capacity of text in bytes, so it must be set before the call.
    LONG size = sizeof text;
    ASSERT_EQ(RegQueryValue(HKEY_CLASSES_ROOT, viaRoot, text, &size), ERROR_SUCCESS);
    EXPECT_STREQ(text, "Z:\\opt\\hhctrl.ocx");
}

TEST_F(RegistryTest, KeyPathSeparators) {
    WriteSample(HKEY_CURRENT_USER, "Software\\Sep");
    struct Row {
        const char* path;
        LONG expected;
    };
    // One trailing backslash is accepted; a leading one, a doubled one and a lone one make the
    // path malformed. A malformed path is reported as such even where the key would not exist, as
    // with "Software\\New".
    const Row rows[] = {
        {"Software\\Sep", ERROR_SUCCESS},          {"Software\\Sep\\", ERROR_SUCCESS},
        {"\\Software\\Sep", ERROR_BAD_PATHNAME},   {"Software\\\\Sep", ERROR_BAD_PATHNAME},
        {"Software\\Sep\\\\", ERROR_BAD_PATHNAME}, {"\\", ERROR_BAD_PATHNAME},
        {"Software\\\\New", ERROR_BAD_PATHNAME},   {"Software/Sep", ERROR_FILE_NOT_FOUND},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        Key opened;
        EXPECT_EQ(Open(HKEY_CURRENT_USER, row.path, KEY_READ, &opened), row.expected);
        if (row.expected == ERROR_SUCCESS) {
            EXPECT_EQ(Read(opened.get(), "Sample").data, StringWithNul("kept"));
        }
        // Creating is tried only for malformed paths. For "Software/Sep" it would succeed and add
        // a key, which is done on purpose after the loop.
        if (row.expected == ERROR_BAD_PATHNAME) {
            Key created;
            EXPECT_EQ(Create(HKEY_CURRENT_USER, row.path, &created), ERROR_BAD_PATHNAME);
        }
    }
    // "/" is an ordinary character in a key name, as on Windows.
    Key slash;
    ASSERT_EQ(Create(HKEY_CURRENT_USER, "Software/Sep", &slash), ERROR_SUCCESS);
    Key root;
    ASSERT_EQ(Open(HKEY_CURRENT_USER, "", KEY_READ, &root), ERROR_SUCCESS);
    // "Software/Sep" is a single key directly under the root, beside "Software" and not within it.
    EXPECT_EQ(SubKeyNames(root.get()), (std::vector<std::string>{"Software", "Software/Sep"}));
    Key software;
    ASSERT_EQ(Open(HKEY_CURRENT_USER, "Software", KEY_READ, &software), ERROR_SUCCESS);
    // Only "Sep" is listed, so none of the refused creates left a "New" behind.
    EXPECT_EQ(SubKeyNames(software.get()), std::vector<std::string>{"Sep"});
}

}  // namespace
