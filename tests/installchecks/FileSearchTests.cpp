// File search, long-path conversion and the version answer of the platform, on
// real folder trees in a temporary folder.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/filesearch/FileSearch.h"
#include "tests/support/TestEnvironment.h"

namespace {

using platform::DWORD;

// Pins how the platform layer answers Windows-style file calls on a host folder tree. The alias
// rules are checked first on plain lists of names, without touching the disk. The FolderTree
// fixture then builds two folders whose names shorten alike, and the search and conversion tests
// walk through them by long name, short alias and mixed case. Search handles are counted, so each
// successful search must be closed again. The version test stands apart and swaps the platform's
// answer through test hooks that it resets itself.
TEST(ShortAlias, FollowsTheShortNameRules) {
    struct Row {
        const char* name;
        std::vector<std::string> folder;
        const char* alias;
    };
    // A name that already fits the short form, in either case, gets no alias. Otherwise six
    // characters remain before ~1, spaces and a leading dot drop out, and only the last dot starts
    // the extension, cut to three letters. A plus sign or a two-byte letter becomes one
    // underscore. The last name is written as two literals because "be" would otherwise be read as
    // further hex digits.
    const Row rows[] = {
        {"hhctrl.ocx", {}, ""},
        {"README.TXT", {}, ""},
        {"readme.txt", {}, ""},
        {"Program Files", {}, "PROGRA~1"},
        {"Program Files", {"Program Files (x86)"}, "PROGRA~1"},
        {"Program Files (x86)", {"Program Files"}, "PROGRA~2"},
        {"Program Files", {"PROGRA~1"}, "PROGRA~2"},
        {"HTML Help", {}, "HTMLHE~1"},
        {"archive.tar.gz", {}, "ARCHIV~1.GZ"},
        {"a b.txt", {}, "AB~1.TXT"},
        {"longextension.html", {}, "LONGEX~1.HTM"},
        {".hidden", {}, "HIDDEN~1"},
        {"name+plus.doc", {}, "NAME_P~1.DOC"},
        {"\xC3\x9C"
         "berblick.txt",
         {},
         "_BERBL~1.TXT"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> folder = row.folder;
        // The name itself goes last, so the rows also show that numbering does not follow the
        // list: "Program Files" still gets ~1 after "Program Files (x86)". A real entry called
        // PROGRA~1 takes that alias away, and the next number is used.
        folder.push_back(row.name);
        EXPECT_EQ(platform::ShortAlias(row.name, folder), row.alias);
    }
}

TEST(ShortAlias, CountsOnPastTenAliases) {
    std::vector<std::string> folder;
    // Three-digit numbers keep name order equal to list order, so the entry at index 9 is the
    // tenth. Its two-digit suffix costs the stem a letter: DOCUM~10 is again eight characters.
    for (int i = 0; i < 12; ++i) folder.push_back("Document " + std::to_string(100 + i) + ".txt");
    EXPECT_EQ(platform::ShortAlias(folder[0], folder), "DOCUME~1.TXT");
    EXPECT_EQ(platform::ShortAlias(folder[9], folder), "DOCUM~10.TXT");
    EXPECT_EQ(platform::ShortAlias(folder[11], folder), "DOCUM~12.TXT");
}

class FolderTree : public ::testing::Test {
  protected:
    void SetUp() override {
        // The ten bytes are the file size that the search test expects.
        folder.write("Program Files/HTML Help/hhctrl.ocx", "0123456789");
        folder.write("Program Files (x86)/other.txt", "x");
    }
    std::string at(const std::string& rest) const { return folder.program() + "\\" + rest; }
    testing_support::TempFolder folder;
};

TEST_F(FolderTree, FindFirstFileReportsTheLongName) {
    struct Row {
        std::string path;
        const char* longName;
        const char* shortName;
        DWORD attributes;
    };
    // Each component may be a long name or an alias in any case, and doubled backslashes, "." and
    // ".." are resolved. The reported name is the stored spelling of the last component, whatever
    // was typed. The short name stays empty where the long one already fits.
    const Row rows[] = {
        {at("Program Files\\HTML Help\\hhctrl.ocx"), "hhctrl.ocx", "",
         platform::FILE_ATTRIBUTE_NORMAL},
        {at("PROGRAM FILES\\html help\\HHCTRL.OCX"), "hhctrl.ocx", "",
         platform::FILE_ATTRIBUTE_NORMAL},
        {at("PROGRA~1\\HTMLHE~1\\hhctrl.ocx"), "hhctrl.ocx", "", platform::FILE_ATTRIBUTE_NORMAL},
        {at("progra~1\\htmlhe~1"), "HTML Help", "HTMLHE~1", platform::FILE_ATTRIBUTE_DIRECTORY},
        {at("PROGRA~2"), "Program Files (x86)", "PROGRA~2", platform::FILE_ATTRIBUTE_DIRECTORY},
        {at("Program Files\\\\HTML Help\\.\\..\\HTML Help\\hhctrl.ocx"), "hhctrl.ocx", "",
         platform::FILE_ATTRIBUTE_NORMAL},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        platform::WIN32_FIND_DATA data;
        const platform::HANDLE handle = platform::FindFirstFile(row.path.c_str(), &data);
        ASSERT_NE(handle, platform::INVALID_HANDLE_VALUE);
        EXPECT_STREQ(data.cFileName, row.longName);
        EXPECT_STREQ(data.cAlternateFileName, row.shortName);
        EXPECT_EQ(data.dwFileAttributes, row.attributes);
        // The file rows all lead to the same ten-byte file; sizes of folders are left unchecked.
        if (row.attributes == platform::FILE_ATTRIBUTE_NORMAL) {
            EXPECT_EQ(data.nFileSizeLow, 10u);
        }
        EXPECT_EQ(platform::OpenFindHandleCount(), 1);
        EXPECT_TRUE(platform::FindClose(handle));
        // Closing a handle a second time must fail and must not lower the count again.
        EXPECT_FALSE(platform::FindClose(handle));
        EXPECT_EQ(platform::OpenFindHandleCount(), 0);
    }
}

TEST_F(FolderTree, FindFirstFileFindsNothingForMissingOrMalformedPaths) {
    // PROGRA~3 fails because only two folders share that stem. A path cannot go on below a file,
    // end in a backslash or carry quotes, and a forward slash does not separate components here.
    // The top folder holds just the two program folders, so *.ocx has no match there in any case.
    const std::string rows[] = {
        at("Program Files\\HTML Help\\missing.ocx"),
        at("PROGRA~3\\HTML Help\\hhctrl.ocx"),
        at("Program Files\\HTML Help\\hhctrl.ocx\\deeper"),
        at("Program Files\\HTML Help\\"),
        at("Program Files/HTML Help"),
        "\"" + at("Program Files\\HTML Help\\hhctrl.ocx") + "\"",
        "C:\\Windows\\hhctrl.ocx",
        "Z:\\",
        "",
        at("*.ocx"),
    };
    for (const std::string& path : rows) {
        SCOPED_TRACE(path);
        platform::WIN32_FIND_DATA data;
        // The filler byte is not zero, so an empty name afterwards proves that the failed call
        // wrote the terminator.
        std::memset(&data, 0x55, sizeof(data));
        EXPECT_EQ(platform::FindFirstFile(path.c_str(), &data), platform::INVALID_HANDLE_VALUE);
        EXPECT_EQ(data.cFileName[0], '\0');
    }
    EXPECT_EQ(platform::OpenFindHandleCount(), 0);
}

TEST_F(FolderTree, GetLongPathNameSpellsEveryComponentAsTheFileSystemDoes) {
    const std::string expected = at("Program Files\\HTML Help\\hhctrl.ocx");
    struct Row {
        std::string input;
        std::string output;  // empty: the conversion fails
    };
    // A trailing backslash is kept in the result. Every component has to exist, the last one
    // included, or the whole conversion fails instead of returning the part that was resolved.
    const Row rows[] = {
        {at("PROGRA~1\\HTMLHE~1\\HHCTRL.OCX"), expected},
        {at("program files\\HTML HELP\\hhctrl.ocx"), expected},
        {at("PROGRA~1\\"), at("Program Files\\")},
        {at("PROGRA~1\\MISSIN~1\\hhctrl.ocx"), ""},
        {at("PROGRA~1\\HTMLHE~1\\missing.ocx"), ""},
        {"C:\\PROGRA~1\\hhctrl.ocx", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.input);
        char buffer[512];
        std::memset(buffer, 0x55, sizeof(buffer));
        const DWORD length = platform::GetLongPathName(row.input.c_str(), buffer, sizeof(buffer));
        if (row.output.empty()) {
            EXPECT_EQ(length, 0u);
        } else {
            // On success the returned length leaves out the terminator.
            EXPECT_EQ(length, row.output.size());
            EXPECT_EQ(std::string(buffer), row.output);
        }
    }
}

TEST_F(FolderTree, GetLongPathNameWritesNothingIntoATooSmallBuffer) {
    const std::string input = at("PROGRA~1\\HTMLHE~1\\hhctrl.ocx");
    const std::string expected = at("Program Files\\HTML Help\\hhctrl.ocx");
    // The buffer has room for each character but not for the terminator. The call then returns the
    // size it needs, terminator included, and leaves the buffer alone. After growing by one byte
    // the same call returns one less, the length of the text, so a caller must compare the result
    // with its buffer size to tell the two apart.
    std::vector<char> buffer(expected.size(), 'x');
    EXPECT_EQ(
        platform::GetLongPathName(input.c_str(), buffer.data(), static_cast<DWORD>(buffer.size())),
        expected.size() + 1);
    EXPECT_EQ(buffer, std::vector<char>(expected.size(), 'x'));
    buffer.resize(expected.size() + 1);
    EXPECT_EQ(
        platform::GetLongPathName(input.c_str(), buffer.data(), static_cast<DWORD>(buffer.size())),
        expected.size());
    EXPECT_STREQ(buffer.data(), expected.c_str());
}

TEST(GetVersionEx, AnswersAsNtFiveOneUnlessATestChoosesOtherwise) {
    platform::OSVERSIONINFO info{};
    // The call goes by this field: 148 is accepted here, while 156 is refused at the end of the
    // test.
    info.dwOSVersionInfoSize = 148;
    // Spaces make sure that the empty string checked below was written by the call.
    std::memset(info.szCSDVersion, ' ', sizeof(info.szCSDVersion));
    ASSERT_TRUE(platform::GetVersionEx(&info));
    EXPECT_EQ(info.dwPlatformId, platform::VER_PLATFORM_WIN32_NT);
    EXPECT_EQ(info.dwMajorVersion, 5u);
    EXPECT_EQ(info.dwMinorVersion, 1u);
    EXPECT_EQ(info.dwBuildNumber, 2600u);
    EXPECT_STREQ(info.szCSDVersion, "");

    // The values are platform, major, minor and build. The answer stays in force until it is reset
    // with nullopt, so leaving it set would change what later callers see.
    platform::SetVersionAnswerForTesting(platform::VersionAnswer{1, 4, 10, 1998});
    ASSERT_TRUE(platform::GetVersionEx(&info));
    EXPECT_EQ(info.dwPlatformId, 1u);
    EXPECT_EQ(info.dwMinorVersion, 10u);
    platform::SetVersionAnswerForTesting(std::nullopt);

    // This switch also outlasts the call and has to be turned off again.
    platform::SetVersionCallFailsForTesting(true);
    EXPECT_FALSE(platform::GetVersionEx(&info));
    platform::SetVersionCallFailsForTesting(false);

    platform::OSVERSIONINFO wrongSize{};
    wrongSize.dwOSVersionInfoSize = 156;
    EXPECT_FALSE(platform::GetVersionEx(&wrongSize));
    // The record started zeroed, so a major version of 0 shows that the refused call did not fill
    // it in.
    EXPECT_EQ(wrongSize.dwMajorVersion, 0u);
}

}  // namespace
