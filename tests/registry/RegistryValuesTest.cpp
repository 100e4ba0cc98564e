// Values and keys as callers see them: types and exact bytes, letter case,
// order of creation, the default value, and the buffer rules of each reader.
#include <cstring>

#include "tests/registry/RegistryTesting.h"

namespace {

using namespace registry_testing;

// One row of the exact-bytes test. Its place in the table matters as well as its content, because
// the test expects the enumeration index of a value to equal its row index.
struct TypedValue {
    const char* name;
    DWORD type;
    std::vector<BYTE> data;
};

// Builds a fresh table on each call, in the same order each time. Names must stay distinct even
// when letter case is ignored, or two rows would share one value, and must fit with their NUL in
// the 64-character buffer of the enumeration loop. The number row holds 0x12345678 as
// little-endian bytes, lowest byte first.
std::vector<TypedValue> TypedValues() {
    return {
        {"folder with its NUL", REG_SZ, StringWithNul("C:\\Docs\\")},
        {"text without NUL", REG_SZ, Bytes("abc")},
        {"expandable", REG_EXPAND_SZ, StringWithNul("%windir%\\Help\\")},
        {"number", REG_DWORD, {0x78, 0x56, 0x34, 0x12}},
        {"binary with NULs", REG_BINARY, {0x00, 0x01, 0x00, 0xFF}},
        {"type of no name", 0x4242, {'q', 0, 'r'}},
        {"largest type", 0xFFFFFFFFu, {1}},
        {"empty text", REG_SZ, {}},
        {"string with inner NUL", REG_SZ, {'a', 0, 'b', 0}},
        {"utf-8 name \xC3\xA4", REG_SZ, StringWithNul("\xC3\xBC")},
    };
}

TEST_F(RegistryTest, EveryTypeKeepsItsExactBytes) {
    Key key;
    ASSERT_EQ(Create(HKEY_CURRENT_USER, "Software\\Tamrix Tests\\Types", &key), ERROR_SUCCESS);
    // All rows are written before the first is read back, so a write that damaged an earlier value
    // would show.
    for (const TypedValue& row : TypedValues()) {
        ASSERT_EQ(Set(key.get(), row.name, row.type, row.data), ERROR_SUCCESS) << row.name;
    }
    for (const TypedValue& row : TypedValues()) {
        SCOPED_TRACE(row.name);
        // Read sizes its buffer from a first call. For "empty text" that size is 0, so the second
        // call passes a null data pointer and must still succeed.
        const ReadResult read = Read(key.get(), row.name);
        ASSERT_EQ(read.code, ERROR_SUCCESS);
        EXPECT_EQ(read.type, row.type);
        // Comparing whole vectors checks the length too: "text without NUL" must come back as 3
        // bytes, with no terminator added.
        EXPECT_EQ(read.data, row.data);
    }
    // The enumeration, asked without a data buffer, reports the same type and size.
    const std::vector<TypedValue> rows = TypedValues();
    for (DWORD index = 0; index < rows.size(); ++index) {
        char name[64];
        // Set again on each pass, because the call replaces the capacity with the length of the
        // name it returned.
        DWORD length = sizeof name;
        DWORD type = 0;
        // Without a data buffer this is purely an output. The starting 2048 matches no row, so a
        // call that left it alone would fail the size check below.
        DWORD size = 2048;
        ASSERT_EQ(RegEnumValue(key.get(), index, name, &length, nullptr, &type, nullptr, &size),
                  ERROR_SUCCESS);
        // Building the string from the returned length proves that the length leaves out the NUL.
        EXPECT_EQ(std::string(name, length), rows[index].name);
        EXPECT_EQ(type, rows[index].type) << rows[index].name;
        EXPECT_EQ(size, rows[index].data.size()) << rows[index].name;
    }
}

TEST_F(RegistryTest, NamesIgnoreLetterCaseAndKeepTheirSpelling) {
    Key created;
    ASSERT_EQ(Create(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\HTML Help", &created),
              ERROR_SUCCESS);
    ASSERT_EQ(Set(created.get(), "Guide.CHM", REG_SZ, StringWithNul("C:\\Docs\\")), ERROR_SUCCESS);

    Key reopened;
    ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\microsoft\\WINDOWS\\html help", KEY_ALL_ACCESS,
                   &reopened),
              ERROR_SUCCESS);
    EXPECT_EQ(Read(reopened.get(), "guide.chm").data, StringWithNul("C:\\Docs\\"));

    // Another spelling writes the same value; the first spelling stays.
    ASSERT_EQ(Set(reopened.get(), "GUIDE.chm", REG_SZ, StringWithNul("D:\\")), ERROR_SUCCESS);
    // Read through the handle opened first, although the write went through the other one: both
    // handles must see the same key.
    EXPECT_EQ(ValueNames(created.get()), std::vector<std::string>{"Guide.CHM"});
    EXPECT_EQ(Read(created.get(), "Guide.CHM").data, StringWithNul("D:\\"));

    DWORD disposition = 0;
    // A new Key for each open. Key::out() hands out the handle slot without closing what it holds,
    // so reusing a filled Key would lose a handle and trip the open-handle count in TearDown.
    Key again;
    ASSERT_EQ(Create(HKEY_LOCAL_MACHINE, "software\\MICROSOFT\\windows\\Html Help", &again,
                     KEY_ALL_ACCESS, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    Key windows;
    ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows", KEY_READ, &windows),
              ERROR_SUCCESS);
    // One entry in its first spelling shows that creating "Html Help" neither added a second key
    // nor renamed the first.
    EXPECT_EQ(SubKeyNames(windows.get()), std::vector<std::string>{"HTML Help"});

    // Deleting by another spelling removes the one value.
    EXPECT_EQ(RegDeleteValue(again.get(), "gUiDe.ChM"), ERROR_SUCCESS);
    EXPECT_EQ(Read(created.get(), "Guide.CHM").code, ERROR_FILE_NOT_FOUND);
    // Deleting a value that is already gone reports an error, not success.
    EXPECT_EQ(RegDeleteValue(again.get(), "guide.chm"), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, EnumerationFollowsTheOrderOfCreation) {
    Key key;
    ASSERT_EQ(Create(HKEY_CURRENT_USER, "Software\\Order", &key), ERROR_SUCCESS);
    // This order is neither sorted by byte (C, a, b) nor sorted without case (a, b, C), so a
    // sorting store would fail either way.
    for (const char* name : {"b", "a", "C"}) {
        ASSERT_EQ(Set(key.get(), name, REG_SZ, StringWithNul(name)), ERROR_SUCCESS);
    }
    // Rewriting a value, even with another type, keeps its place.
    ASSERT_EQ(Set(key.get(), "A", REG_DWORD, {1, 0, 0, 0}), ERROR_SUCCESS);
    EXPECT_EQ(ValueNames(key.get()), (std::vector<std::string>{"b", "a", "C"}));
    EXPECT_EQ(Read(key.get(), "a").type, REG_DWORD);
    // A value deleted and written again comes last.
    ASSERT_EQ(RegDeleteValue(key.get(), "b"), ERROR_SUCCESS);
    ASSERT_EQ(Set(key.get(), "b", REG_SZ, StringWithNul("b")), ERROR_SUCCESS);
    EXPECT_EQ(ValueNames(key.get()), (std::vector<std::string>{"a", "C", "b"}));

    // Sub keys likewise; one call creates every missing key of a path.
    for (const char* path : {"Zeta", "alpha\\Inner\\Deepest", "Mid"}) {
        // Scoped to the pass, so each handle closes before the next path is created.
        Key sub;
        ASSERT_EQ(Create(key.get(), path, &sub), ERROR_SUCCESS) << path;
    }
    // Only direct children are listed: "alpha" appears, while Inner and Deepest below it do not.
    EXPECT_EQ(SubKeyNames(key.get()), (std::vector<std::string>{"Zeta", "alpha", "Mid"}));
    Key deepest;
    EXPECT_EQ(Open(key.get(), "Alpha\\inner\\DEEPEST", KEY_READ, &deepest), ERROR_SUCCESS);
}

TEST_F(RegistryTest, DefaultValueHasTheEmptyName) {
    Key key;
    ASSERT_EQ(Create(HKEY_CLASSES_ROOT, "CLSID\\{4662DAB0-D393-11D0-9A56-00C04FB68B66}", &key),
              ERROR_SUCCESS);
    // A key without a default value: RegQueryValueEx finds nothing, the
    // enumeration lists nothing, RegQueryValue reads the empty text.
    EXPECT_EQ(Read(key.get(), "").code, ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(ValueNames(key.get()).empty());
    char text[16];
    // Filled with a non-zero pattern so that the empty text can only come from a NUL the call
    // wrote. The reported size of 1 counts that NUL.
    std::memset(text, 'x', sizeof text);
    LONG size = sizeof text;
    ASSERT_EQ(RegQueryValue(key.get(), nullptr, text, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 1);
    EXPECT_STREQ(text, "");

    Key server;
    ASSERT_EQ(Create(key.get(), "InprocServer32", &server), ERROR_SUCCESS);
    ASSERT_EQ(Set(server.get(), "", REG_SZ, StringWithNul("Z:\\opt\\hhctrl.ocx")), ERROR_SUCCESS);
    ASSERT_EQ(Set(server.get(), "ThreadingModel", REG_SZ, StringWithNul("Apartment")),
              ERROR_SUCCESS);
    // Written under the name "" and read with a null name: both must reach the default value.
    EXPECT_EQ(Read(server.get(), nullptr).data, StringWithNul("Z:\\opt\\hhctrl.ocx"));
    EXPECT_EQ(ValueNames(server.get()), (std::vector<std::string>{"", "ThreadingModel"}));

    // Twice the 16 bytes of text, which is the size of the buffer declared next. The path has 17
    // characters and needs 18 bytes with its NUL, so text itself would be too small.
    size = sizeof text * 2;
    char longer[32];
    // RegQueryValue takes a sub key, not a value name: it reads the default value of
    // InprocServer32 starting from the parent handle.
    ASSERT_EQ(RegQueryValue(key.get(), "inprocserver32", longer, &size), ERROR_SUCCESS);
    EXPECT_STREQ(longer, "Z:\\opt\\hhctrl.ocx");
    EXPECT_EQ(size, static_cast<LONG>(std::strlen("Z:\\opt\\hhctrl.ocx") + 1));
    EXPECT_EQ(RegQueryValue(key.get(), "Missing", longer, &size), ERROR_FILE_NOT_FOUND);

    EXPECT_EQ(RegDeleteValue(server.get(), nullptr), ERROR_SUCCESS);
    EXPECT_EQ(ValueNames(server.get()), (std::vector<std::string>{"ThreadingModel"}));
}

// Fills a buffer with a pattern so that any byte written shows.
std::vector<BYTE> Guarded(std::size_t size) {
    // The 8 extra bytes lie beyond the size told to the call, so an overrun shows as well. They
    // also keep the data pointer non-null when size is 0, which makes that case a buffer without
    // room and not a query for the size.
    return std::vector<BYTE>(size + 8, 0xCD);
}

TEST_F(RegistryTest, TooSmallBuffersGetTheNeededSizeAndStayUntouched) {
    Key key;
    ASSERT_EQ(Create(HKEY_CURRENT_USER, "Software\\Buffers\\NineChars", &key), ERROR_SUCCESS);
    const std::vector<BYTE> stored = StringWithNul("C:\\Docs\\");  // 9 bytes
    ASSERT_EQ(Set(key.get(), "guide.chm", REG_SZ, stored), ERROR_SUCCESS);
    // Written second so that "guide.chm" stays at index 0, where the enumeration calls below
    // expect it.
    ASSERT_EQ(Set(key.get(), "", REG_SZ, stored), ERROR_SUCCESS);

    // The size is in data bytes. Name buffers get one more, so that one expected code serves all
    // four readers: the data takes 9 bytes with its NUL, while "guide.chm" and "NineChars" take
    // 10.
    struct Row {
        DWORD bufferSize;
        LONG expected;
    };
    // An exact fit, one byte short, no room at all, and room to spare.
    for (const Row& row : {Row{9, ERROR_SUCCESS}, Row{8, ERROR_MORE_DATA}, Row{0, ERROR_MORE_DATA},
                           Row{100, ERROR_SUCCESS}}) {
        SCOPED_TRACE(row.bufferSize);
        // RegQueryValueEx: the data.
        std::vector<BYTE> buffer = Guarded(row.bufferSize);
        DWORD size = row.bufferSize;
        DWORD type = 0;
        EXPECT_EQ(RegQueryValueEx(key.get(), "guide.chm", nullptr, &type, buffer.data(), &size),
                  row.expected);
        // The same 9 in each row: the bytes delivered on success, the bytes needed on failure.
        EXPECT_EQ(size, 9u);
        EXPECT_EQ(type, REG_SZ);
        // On failure this is 0, so the first check compares nothing and the second demands the
        // pattern across the whole buffer. On success the pattern must resume right after byte 9.
        const std::size_t written = row.expected == ERROR_SUCCESS ? 9 : 0;
        EXPECT_TRUE(std::equal(stored.begin(), stored.begin() + written, buffer.begin()));
        EXPECT_TRUE(
            std::all_of(buffer.begin() + written, buffer.end(), [](BYTE b) { return b == 0xCD; }));

        // RegEnumValue: the name "guide.chm" needs 10 characters with its NUL.
        std::vector<char> name(row.bufferSize + 1 + 8, '#');
        // With bufferSize 8 the capacity is 9: enough for the characters but not for the NUL, and
        // the call must refuse instead of returning an unterminated name.
        DWORD nameLength = row.bufferSize + 1;
        EXPECT_EQ(RegEnumValue(key.get(), 0, name.data(), &nameLength, nullptr, nullptr, nullptr,
                               nullptr),
                  row.expected);
        if (row.expected == ERROR_SUCCESS) {
            // Name lengths leave out the NUL, unlike the data size above, which counts it.
            EXPECT_EQ(nameLength, 9u);
            EXPECT_STREQ(name.data(), "guide.chm");
        } else {
            EXPECT_TRUE(std::all_of(name.begin(), name.end(), [](char c) { return c == '#'; }));
        }

        // RegEnumKey: the sub key "NineChars" of Software\Buffers.
        Key parent;
        ASSERT_EQ(Open(HKEY_CURRENT_USER, "Software\\Buffers", KEY_READ, &parent), ERROR_SUCCESS);
        std::vector<char> keyName(row.bufferSize + 1 + 8, '#');
        // The capacity is passed by value here, so a failed call has no way to report the size it
        // needed.
        EXPECT_EQ(RegEnumKey(parent.get(), 0, keyName.data(), row.bufferSize + 1), row.expected);
        if (row.expected == ERROR_SUCCESS) {
            EXPECT_STREQ(keyName.data(), "NineChars");
        }

        // RegQueryValue: the default value as text with its NUL.
        std::vector<char> text(row.bufferSize + 8, '#');
        LONG textSize = static_cast<LONG>(row.bufferSize);
        EXPECT_EQ(RegQueryValue(key.get(), "", text.data(), &textSize), row.expected);
        EXPECT_EQ(textSize, 9);
        if (row.expected == ERROR_SUCCESS) {
            EXPECT_STREQ(text.data(), "C:\\Docs\\");
        }
    }

    // The enumeration's data buffer follows the same rule.
    char name[32];
    // Ample room for the name, so the failure below can come only from the 4-byte data buffer.
    DWORD nameLength = sizeof name;
    BYTE data[4];
    DWORD dataSize = sizeof data;
    EXPECT_EQ(RegEnumValue(key.get(), 0, name, &nameLength, nullptr, nullptr, data, &dataSize),
              ERROR_MORE_DATA);
    EXPECT_EQ(dataSize, 9u);

    // Past the last value and the last sub key.
    nameLength = sizeof name;
    // The key holds two values, at indexes 0 and 1, so 2 is the first index past the end.
    EXPECT_EQ(RegEnumValue(key.get(), 2, name, &nameLength, nullptr, nullptr, nullptr, nullptr),
              ERROR_NO_MORE_ITEMS);
    EXPECT_EQ(RegEnumKey(key.get(), 0, name, sizeof name), ERROR_NO_MORE_ITEMS);
}

TEST_F(RegistryTest, MalformedCallsAreRefused) {
    Key key;
    ASSERT_EQ(Create(HKEY_CURRENT_USER, "Software\\Calls", &key), ERROR_SUCCESS);
    ASSERT_EQ(Set(key.get(), "v", REG_SZ, StringWithNul("text")), ERROR_SUCCESS);
    BYTE data[16];
    DWORD reserved = 0;
    char name[16];
    DWORD nameLength = sizeof name;
    // A data buffer without a size gives the call no limit to write within.
    EXPECT_EQ(RegQueryValueEx(key.get(), "v", nullptr, nullptr, data, nullptr),
              ERROR_INVALID_PARAMETER);
    // The reserved pointer must be null; pointing it at a zero is refused too.
    EXPECT_EQ(RegQueryValueEx(key.get(), "v", &reserved, nullptr, nullptr, nullptr),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegEnumValue(key.get(), 0, nullptr, &nameLength, nullptr, nullptr, nullptr, nullptr),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegEnumValue(key.get(), 0, name, nullptr, nullptr, nullptr, nullptr, nullptr),
              ERROR_INVALID_PARAMETER);
    // Null data is refused because the size claims 4 bytes, and with a different code from the
    // other calls here. An empty value, as in the "empty text" row, goes through with size 0.
    EXPECT_EQ(RegSetValueEx(key.get(), "w", 0, REG_SZ, nullptr, 4), ERROR_NOACCESS);
    // The key has no sub keys, so this code instead of ERROR_NO_MORE_ITEMS shows that the null
    // buffer is checked before the index.
    EXPECT_EQ(RegEnumKey(key.get(), 0, nullptr, 16), ERROR_INVALID_PARAMETER);
    // RegQueryValue takes its size as a signed LONG, so a negative one can reach it and must not
    // be treated as a huge capacity.
    LONG negative = -1;
    EXPECT_EQ(RegQueryValue(key.get(), nullptr, name, &negative), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software", 0, KEY_READ, nullptr),
              ERROR_INVALID_PARAMETER);
    // Nothing was written by the refused calls.
    EXPECT_EQ(ValueNames(key.get()), std::vector<std::string>{"v"});
}

}  // namespace
