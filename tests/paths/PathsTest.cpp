// The Z:\ view of real files in a temporary folder: mapping both ways, doubled
// backslashes, letter case, the application folder and the existence test.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/paths/Paths.h"
#include "tests/support/TestEnvironment.h"

namespace {

using platform::FileExistenceTest;
using platform::ToHostPath;
using platform::ToProgramPath;
using testing_support::TempFolder;

// The rows show the rules: a doubled slash collapses, "." goes, "x/.." cancels out and a trailing
// slash is dropped, so the first three meet in one result. The root keeps its backslash, as
// nothing else follows the drive.
TEST(ProgramPath, NamesHostPathsUnderDriveZ) {
    const struct {
        const char* host;
        const char* program;
    } cases[] = {
        {"/home/ann/tamrix", "Z:\\home\\ann\\tamrix"},
        {"/home/ann/tamrix/", "Z:\\home\\ann\\tamrix"},
        {"/home//ann/./x/../tamrix", "Z:\\home\\ann\\tamrix"},
        {"/", "Z:\\"},
        {"/tmp/Tamrix.chm", "Z:\\tmp\\Tamrix.chm"},
    };
    for (const auto& c : cases) EXPECT_EQ(ToProgramPath(c.host), c.program) << c.host;
}

TEST(ProgramPath, MakesRelativeHostPathsAbsolute) {
    const std::string expected = ToProgramPath(std::filesystem::current_path() / "a.txt");
    EXPECT_EQ(ToProgramPath("a.txt"), expected);
    // Searching backwards from position 0 can match at the start alone, so this is a prefix test.
    // It catches a wrong drive, which the comparison above would miss because both of its sides
    // come from ToProgramPath.
    EXPECT_EQ(expected.rfind("Z:\\", 0), 0u);
}

// With no such folder on disk there is no other spelling to adopt, so the letters come back as
// written. The drive letter may be small, ".." at the root stays at the root, and a bare "Z:"
// means the same as "Z:\".
TEST(HostPath, ReadsPathsThatDoNotExistAsWritten) {
    const struct {
        const char* program;
        const char* host;
    } cases[] = {
        {"Z:\\no-such-folder-tamrix\\Sub\\File.TXT", "/no-such-folder-tamrix/Sub/File.TXT"},
        {"z:\\no-such-folder-tamrix", "/no-such-folder-tamrix"},
        {"Z:\\\\no-such-folder-tamrix\\\\a", "/no-such-folder-tamrix/a"},
        {"Z:\\no-such-folder-tamrix\\", "/no-such-folder-tamrix"},
        {"Z:\\no-such-folder-tamrix\\.\\a\\..\\b", "/no-such-folder-tamrix/b"},
        {"Z:\\..\\..\\no-such-folder-tamrix", "/no-such-folder-tamrix"},
        {"Z:\\", "/"},
        {"Z:", "/"},
    };
    for (const auto& c : cases) {
        const auto host = ToHostPath(c.program);
        ASSERT_TRUE(host.has_value()) << c.program;
        EXPECT_EQ(host->string(), c.host) << c.program;
    }
}

TEST(HostPath, RefusesTextsThatAreNotZPaths) {
    // The length must be given: the eight characters include the NUL and the x after it. Without
    // it the text would end at Z:\tmp, an acceptable path, and the case would test something else.
    const std::string withNul("Z:\\tmp\0x", 8);
    // "Z:tmp" has the drive but no backslash after it, and "Z:\tmp/x" mixes in a forward slash;
    // either is enough for a refusal.
    for (const std::string& text :
         {std::string(""), std::string("Z"), std::string("C:\\tmp"), std::string("tmp\\x"),
          std::string("\\\\server\\share"), std::string("Z:tmp"), std::string("Z:\\tmp/x"),
          std::string("/tmp"), withNul}) {
        EXPECT_FALSE(ToHostPath(text).has_value()) << text;
    }
}

TEST(HostPath, FindsFilesWhoseNamesDifferOnlyInLetterCase) {
    TempFolder folder;
    const auto file = folder.write("Help/Tamrix.chm");
    const std::string base = folder.program();
    for (const char* spelling :
         {"\\Help\\Tamrix.chm", "\\HELP\\tamrix.CHM", "\\help\\\\TAMRIX.chm"}) {
        const auto host = ToHostPath(base + spelling);
        ASSERT_TRUE(host.has_value()) << spelling;
        EXPECT_EQ(*host, file) << spelling;
    }
    // A missing tail keeps its spelling after the folders that were found.
    EXPECT_EQ(*ToHostPath(base + "\\HELP\\Missing\\X.chm"), folder.host() / "Help/Missing/X.chm");
}

TEST(HostPath, PrefersTheExactSpellingAndElseTheFirstInByteOrder) {
    TempFolder folder;
    const auto upper = folder.write("README");
    const auto lower = folder.write("readme");
    const auto mixed = folder.write("ReadMe");
    EXPECT_EQ(*ToHostPath(folder.program() + "\\readme"), lower);
    EXPECT_EQ(*ToHostPath(folder.program() + "\\ReadMe"), mixed);
    // No file has exactly this spelling, so byte order decides: README comes before ReadMe because
    // E (0x45) is less than e (0x65), and both come before readme because R is less than r.
    EXPECT_EQ(*ToHostPath(folder.program() + "\\rEADME"), upper);
}

TEST(HostPath, RoundTripsThroughTheProgramView) {
    TempFolder folder;
    const auto file = folder.write("a b/c.d.txt");
    EXPECT_EQ(*ToHostPath(ToProgramPath(file)), file);
}

TEST(FileExistenceTest, GivesTheFileNameOfRegularFilesOnly) {
    TempFolder folder;
    folder.write("Data/Tamrix.chm");
    std::filesystem::create_directories(folder.host() / "Folder.chm");
    std::filesystem::create_symlink(folder.host() / "Data/Tamrix.chm", folder.host() / "link.chm");
    // Nothing creates "gone", so this link has no target and must count as no file, while link.chm
    // counts under its own name and not its target's.
    std::filesystem::create_symlink(folder.host() / "gone", folder.host() / "dangling.chm");
    const std::string base = folder.program();
    const struct {
        std::string path;
        std::string expected;
    } cases[] = {
        {base + "\\Data\\Tamrix.chm", "Tamrix.chm"},
        {base + "\\data\\tamrix.chm", "Tamrix.chm"},
        {base + "\\Data\\\\Tamrix.chm", "Tamrix.chm"},
        {base + "\\link.chm", "link.chm"},
        {base + "\\dangling.chm", ""},
        {base + "\\Folder.chm", ""},
        {base + "\\Data", ""},
        {base + "\\Data\\Other.chm", ""},
        {"", ""},
        {"Z:\\", ""},
        {"C:\\Windows\\notepad.exe", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(FileExistenceTest(c.path), c.expected) << c.path;
}

TEST(ApplicationFolder, IsTheProgramsFolderWithoutATrailingBackslash) {
    // An empty path lifts any override, so the folder is worked out from the running program.
    platform::SetApplicationFolderForTesting({});
    const std::string folder = platform::ApplicationFolder();
    std::error_code error;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    ASSERT_FALSE(error);
    EXPECT_EQ(folder, ToProgramPath(exe.parent_path()));
    EXPECT_NE(folder.back(), '\\');
    EXPECT_EQ(*ToHostPath(folder + "\\" + exe.filename().string()), exe);
}

TEST(ApplicationFolder, CanBePointedElsewhereAndBack) {
    TempFolder folder;
    folder.write("Tamrix.chm");
    const std::string original = platform::ApplicationFolder();
    platform::SetApplicationFolderForTesting(folder.host());
    EXPECT_EQ(platform::ApplicationFolder(), folder.program());
    EXPECT_EQ(FileExistenceTest(platform::ApplicationFolder() + "\\Tamrix.chm"), "Tamrix.chm");
    platform::SetApplicationFolderForTesting("/");
    // "/" alone maps to Z:\, but the application folder carries no trailing backslash, so it
    // shrinks to Z: and adding \tmp below gives Z:\tmp with a single backslash.
    EXPECT_EQ(platform::ApplicationFolder(), "Z:");
    EXPECT_EQ(*ToHostPath(platform::ApplicationFolder() + "\\tmp"), "/tmp");
    // Lifts the override, which would otherwise stay in force for later tests in the same process.
    platform::SetApplicationFolderForTesting({});
    EXPECT_EQ(platform::ApplicationFolder(), original);
}

}  // namespace
