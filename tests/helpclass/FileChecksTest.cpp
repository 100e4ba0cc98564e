// The help class's file-name check, its search for help files through the
// registry and the application folder, and its registry reader, on a real
// store and real files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "tests/helpclass/HelpClassTesting.h"

namespace {

using helpclass_testing::HelpClassTest;
using helpclass_testing::kHelpFilesKey;
using helpclass_testing::Missing;
using helpclass_testing::NotHelpFile;
using helpclass_testing::Seen;
using Boxes = std::vector<std::string>;

// A file name and whether the ending check should accept it.
struct EndingCase {
    const char* name;
    bool accepted;
};

// GoogleTest finds this by argument-dependent lookup and uses it to print the parameter. The
// quotes make the empty name and the trailing space of "guide.chm " visible in a failure.
void PrintTo(const EndingCase& c, std::ostream* out) {
    *out << '"' << c.name << '"';
}

// The ending check looks at the text alone, so this suite does without the registry and folders of
// HelpClassTest.
class HelpFileEnding : public ::testing::TestWithParam<EndingCase> {};

TEST_P(HelpFileEnding, AcceptsOnlyNamesEndingInChm) {
    testing_support::ModalBoxAnswerer answerer;
    HTMLHelp help;
    const EndingCase& c = GetParam();

    EXPECT_EQ(HTMLHelpTestAccess::ValidateChmFile(help, c.name), c.accepted);
    // A refused name must give exactly one warning, and an accepted name none.
    EXPECT_EQ(Seen(answerer), c.accepted ? Boxes{} : Boxes{NotHelpFile(c.name)});
}

// The last three characters decide, in any mix of case, and no dot is needed: "guidechm" and plain
// "chm" pass. "guide.chm " ends in "hm " and "guide.chmx" in "hmx", so both fail. "hm" and the
// empty name are too short to hold the ending and must be refused without reading outside the
// text.
INSTANTIATE_TEST_SUITE_P(
    Names, HelpFileEnding,
    ::testing::Values(EndingCase{"guide.chm", true}, EndingCase{"Z:\\docs\\GUIDE.CHM", true},
                      EndingCase{"guide.cHm", true}, EndingCase{"guidechm", true},
                      EndingCase{"chm", true}, EndingCase{"guide.txt", false},
                      EndingCase{"guide.chm ", false}, EndingCase{"guide.chmx", false},
                      EndingCase{"hm", false}, EndingCase{"", false}));

// ---- EnsureFileExists -------------------------------------------------------

TEST_F(HelpClassTest, BareNameIsCompletedFromTheApplicationFolder) {
    testing_support::ModalBoxAnswerer answerer;
    appFolder.write("guide.chm");

    // The argument is both input and output: the caller passes a bare name and gets back the full
    // path that was tested.
    std::string file = "guide.chm";
    EXPECT_TRUE(help.EnsureFileExists(file));
    EXPECT_EQ(file, AppFolderPath() + "\\guide.chm");
    EXPECT_TRUE(answerer.boxes().empty());
}

TEST_F(HelpClassTest, MissingFileWarnsInTwoSentencesNamingThePathTried) {
    testing_support::ModalBoxAnswerer answerer;

    // The name is completed even though the search fails, so the caller can see which path was
    // tried.
    std::string bare = "absent.chm";
    EXPECT_FALSE(help.EnsureFileExists(bare));
    EXPECT_EQ(bare, AppFolderPath() + "\\absent.chm");

    // A name that already has a folder is tested as it stands and is not looked for in the
    // application folder.
    std::string full = ProgramPath("docs\\absent.chm");
    EXPECT_FALSE(help.EnsureFileExists(full));
    EXPECT_EQ(full, ProgramPath("docs\\absent.chm"));

    EXPECT_EQ(Seen(answerer), (Boxes{Missing(AppFolderPath() + "\\absent.chm"),
                                     Missing(ProgramPath("docs\\absent.chm"))}));
}

TEST_F(HelpClassTest, FullPathOfAnExistingFileIsLeftAsGiven) {
    testing_support::ModalBoxAnswerer answerer;
    const std::string path = HelpFile("docs/guide.chm");

    std::string file = path;
    EXPECT_TRUE(help.EnsureFileExists(file));
    EXPECT_EQ(file, path);
    // A folder is not a help file, even with a help file's name.
    std::filesystem::create_directories(files.host() / "folder.chm");
    // The path exists on disk, so a test for mere existence would accept it. The search has to ask
    // for a file.
    std::string folder = ProgramPath("folder.chm");
    EXPECT_FALSE(help.EnsureFileExists(folder));
    EXPECT_EQ(Seen(answerer), Boxes{Missing(ProgramPath("folder.chm"))});
}

TEST_F(HelpClassTest, RegisteredBareNameIsFoundInItsRegisteredFolder) {
    testing_support::ModalBoxAnswerer answerer;
    HelpFile("docs/guide.chm");
    // Both folders hold the file, so the path returned shows which of them was preferred.
    appFolder.write("guide.chm");  // the registered folder comes first
    Register("guide.chm", ProgramPath("docs\\"));

    std::string file = "guide.chm";
    EXPECT_TRUE(help.EnsureFileExists(file));
    EXPECT_EQ(file, ProgramPath("docs\\guide.chm"));
    // The search runs the registry lookup on its way, which leaves the registration in these
    // properties.
    EXPECT_EQ(help.HHRegFileName(), "guide.chm");
    EXPECT_TRUE(help.HHRegFileExists());
    EXPECT_TRUE(answerer.boxes().empty());
}

// The lookup tests the registered file first (its folder and name joined by one
// more separator), then the search tests the completed path: two warnings.
TEST_F(HelpClassTest, RegisteredBareNameWhoseFileIsGoneWarnsForBothPaths) {
    testing_support::ModalBoxAnswerer answerer;
    // This copy would satisfy a search of the application folder. A registration takes its place
    // even when the registered file is gone, so the result is still false.
    appFolder.write("guide.chm");
    Register("guide.chm", ProgramPath("docs\\"));

    std::string file = "guide.chm";
    EXPECT_FALSE(help.EnsureFileExists(file));

    EXPECT_EQ(file, ProgramPath("docs\\guide.chm"));
    // The registered folder already ends in a separator. The lookup adds another, giving
    // "docs\\guide.chm" with two, while the search joins the same parts with one. The order of the
    // warnings shows that the lookup runs first.
    EXPECT_EQ(Seen(answerer), (Boxes{Missing(ProgramPath("docs\\\\guide.chm")),
                                     Missing(ProgramPath("docs\\guide.chm"))}));
}

// A lookup that does not run (empty name, wrong ending) leaves an earlier
// file's registration in the properties; it must not stand in for this name.
TEST_F(HelpClassTest, EarlierRegistrationDoesNotStandInForAnotherName) {
    HelpFile("docs/guide.chm");
    Register("guide.chm", ProgramPath("docs\\"));
    // Fills the properties with a good registration, which the two searches below must not pick
    // up. The assertion after it makes sure that there is something to pick up.
    CheckRegistry("guide.chm");
    ASSERT_EQ(help.HHRegFileName(), "guide.chm");

    testing_support::ModalBoxAnswerer answerer;
    // The ending check warns but does not stop the search: the name is still completed from the
    // application folder and tested there. That makes two boxes for this name.
    std::string other = "notes.txt";
    EXPECT_FALSE(help.EnsureFileExists(other));
    EXPECT_EQ(other, AppFolderPath() + "\\notes.txt");
    // An empty name gives one box, not two, since the lookup says nothing about it. Completed, it
    // is the application folder with a separator at its end, which is not a file.
    std::string empty;
    EXPECT_FALSE(help.EnsureFileExists(empty));
    EXPECT_EQ(empty, AppFolderPath() + "\\");

    EXPECT_EQ(Seen(answerer),
              (Boxes{NotHelpFile("notes.txt"), Missing(AppFolderPath() + "\\notes.txt"),
                     Missing(AppFolderPath() + "\\")}));
}

// ---- HHCheckRegistry ---------------------------------------------------------

struct StoredEntry {
    // The name as stored, whose case may differ from the name looked up. The data is written byte
    // for byte, so a string entry has to bring its own terminating zero.
    std::string name;
    platform::DWORD type;
    std::string data;  // "{docs}" stands for the docs folder's Z:\ path
};

// What the registry and disk hold before a lookup, and what the properties and the warning should
// be after it.
struct LookupCase {
    const char* label;
    std::vector<StoredEntry> stored;
    const char* fileToCheck;  // "{docs}" as above
    bool fileOnDisk;
    std::string regFileName;
    std::string regFilePath;
    bool regFileExists;
    std::string testedPath;  // empty: no missing-file warning expected
};

void PrintTo(const LookupCase& c, std::ostream* out) {
    *out << c.label;
}

class RegistryLookup : public HelpClassTest, public ::testing::WithParamInterface<LookupCase> {
  protected:
    // Puts the real docs path in place of each marker. The parameters are built before a fixture
    // exists, so they can't hold the path themselves. The search restarts from the beginning after
    // each replacement, so the path put in must not contain the marker, or the loop would not end.
    std::string Fill(std::string text) const {
        const std::string marker = "{docs}";
        for (std::size_t at = text.find(marker); at != std::string::npos; at = text.find(marker)) {
            text.replace(at, marker.size(), ProgramPath("docs"));
        }
        return text;
    }
};

TEST_P(RegistryLookup, PublishesWhatTheRegistryHolds) {
    const LookupCase& c = GetParam();
    // Has to be set before the lookup, which expands the variable in the Expandable case. The
    // other cases do not refer to it.
    setenv("TAMRIX_TEST_HELP_FOLDER", ProgramPath("docs").c_str(), 1);
    if (c.fileOnDisk) HelpFile("docs/guide.chm");
    for (const StoredEntry& entry : c.stored) {
        WriteValue(entry.name, entry.type, Fill(entry.data));
    }
    testing_support::ModalBoxAnswerer answerer;

    std::string file = Fill(c.fileToCheck);
    const std::string given = file;
    // False is the return value for each of these cases, found or not. What was found is told by
    // the properties, so those are what the checks below compare.
    EXPECT_EQ(help.HHCheckRegistry(file), std::optional<bool>(false));

    // Unlike EnsureFileExists, the lookup leaves the caller's name as it was.
    EXPECT_EQ(file, given);
    EXPECT_EQ(help.HHRegFileName(), c.regFileName);
    EXPECT_EQ(help.HHRegFilePath(), Fill(c.regFilePath));
    EXPECT_EQ(help.HHRegFileExists(), c.regFileExists);
    EXPECT_EQ(Seen(answerer), c.testedPath.empty() ? Boxes{} : Boxes{Missing(Fill(c.testedPath))});
    unsetenv("TAMRIX_TEST_HELP_FOLDER");
}

// Built by count, because a "\0" literal converted to std::string would stop at the zero and be
// empty.
const std::string kNul(1, '\0');
const platform::DWORD SZ = platform::REG_SZ;

// The name property takes the caller's spelling without its folder: "Z:\elsewhere\Guide.chm" gives
// "Guide.chm", though "guide.chm" is stored. The folder property is the stored text, with or
// without its last separator, after expansion. A number under the name counts as no registration,
// and a number stored ahead of the string must not end the search. In FileDeletedSince the
// registration is still published; only the exists flag is false, and the warning shows the
// doubled separator.
INSTANTIATE_TEST_SUITE_P(
    Entries, RegistryLookup,
    ::testing::Values(
        LookupCase{"NoKey", {}, "guide.chm", true, "", "", false, ""},
        LookupCase{"OtherFileOnly",
                   {{"other.chm", SZ, "{docs}\\" + kNul}},
                   "guide.chm",
                   true,
                   "",
                   "",
                   false,
                   ""},
        LookupCase{"TrailingSeparator",
                   {{"guide.chm", SZ, "{docs}\\" + kNul}},
                   "guide.chm",
                   true,
                   "guide.chm",
                   "{docs}\\",
                   true,
                   ""},
        LookupCase{"NoTrailingSeparator",
                   {{"guide.chm", SZ, "{docs}" + kNul}},
                   "guide.chm",
                   true,
                   "guide.chm",
                   "{docs}",
                   true,
                   ""},
        LookupCase{"StoredInCapitals",
                   {{"GUIDE.CHM", SZ, "{docs}\\" + kNul}},
                   "guide.chm",
                   true,
                   "guide.chm",
                   "{docs}\\",
                   true,
                   ""},
        LookupCase{"LookedUpByBareNameOfAFullPath",
                   {{"guide.chm", SZ, "{docs}\\" + kNul}},
                   "Z:\\elsewhere\\Guide.chm",
                   true,
                   "Guide.chm",
                   "{docs}\\",
                   true,
                   ""},
        LookupCase{"Expandable",
                   {{"guide.chm", platform::REG_EXPAND_SZ, "%TAMRIX_TEST_HELP_FOLDER%\\" + kNul}},
                   "guide.chm",
                   true,
                   "guide.chm",
                   "{docs}\\",
                   true,
                   ""},
        LookupCase{"NumberUnderTheName",
                   {{"guide.chm", platform::REG_DWORD, std::string("\x01\x00\x00\x00", 4)}},
                   "guide.chm",
                   true,
                   "",
                   "",
                   false,
                   ""},
        LookupCase{"NumberBeforeTheString",
                   {{"aaa.chm", platform::REG_DWORD, std::string("\x01\x00\x00\x00", 4)},
                    {"guide.chm", SZ, "{docs}\\" + kNul}},
                   "guide.chm",
                   true,
                   "guide.chm",
                   "{docs}\\",
                   true,
                   ""},
        LookupCase{"FileDeletedSince",
                   {{"guide.chm", SZ, "{docs}\\" + kNul}},
                   "guide.chm",
                   false,
                   "guide.chm",
                   "{docs}\\",
                   false,
                   "{docs}\\\\guide.chm"}),
    [](const ::testing::TestParamInfo<LookupCase>& info) { return std::string(info.param.label); });

// The folder is read from the line after the stored name, whatever the name holds.
TEST_F(HelpClassTest, NameHoldingAnEqualsSignKeepsItsFolder) {
    testing_support::ModalBoxAnswerer answerer;
    HelpFile("docs/a=b.chm");
    // Stored in capitals, so the name has to match regardless of case as well. The reader's line
    // would be "A=B.chm=" and the folder: cutting it at the first equals sign would give a folder
    // starting with "B.chm=".
    Register("A=B.chm", ProgramPath("docs\\"));

    std::string file = "a=b.chm";
    help.HHCheckRegistry(file);

    EXPECT_EQ(help.HHRegFileName(), "a=b.chm");
    EXPECT_EQ(help.HHRegFilePath(), ProgramPath("docs\\"));
    EXPECT_TRUE(help.HHRegFileExists());
    EXPECT_TRUE(answerer.boxes().empty());
}

TEST_F(HelpClassTest, EmptyNameChangesNothingAndSaysNothing) {
    HelpFile("docs/guide.chm");
    Register("guide.chm", ProgramPath("docs\\"));
    // Leaves a found file in the properties, so that a lookup which cleared or changed them would
    // show.
    CheckRegistry("guide.chm");
    testing_support::ModalBoxAnswerer answerer;

    std::string empty;
    // No value at all, as distinct from false, tells the caller that no lookup was made.
    EXPECT_EQ(help.HHCheckRegistry(empty), std::nullopt);
    EXPECT_EQ(help.HHRegFileName(), "guide.chm");
    EXPECT_EQ(help.HHRegFilePath(), ProgramPath("docs\\"));
    EXPECT_TRUE(help.HHRegFileExists());
    EXPECT_TRUE(answerer.boxes().empty());
}

TEST_F(HelpClassTest, WrongEndingClearsOnlyTheExistsFlag) {
    HelpFile("docs/guide.chm");
    Register("guide.chm", ProgramPath("docs\\"));
    CheckRegistry("guide.chm");
    testing_support::ModalBoxAnswerer answerer;

    std::string text = "guide.txt";
    // The result is false, as for a lookup that ran, so it does not tell a wrong ending from an
    // unregistered name. The warning does.
    EXPECT_EQ(help.HHCheckRegistry(text), std::optional<bool>(false));
    EXPECT_EQ(help.HHRegFileName(), "guide.chm");
    EXPECT_EQ(help.HHRegFilePath(), ProgramPath("docs\\"));
    // The name and folder still describe guide.chm, but the flag no longer vouches for a file. A
    // caller must therefore read the flag before using the other two.
    EXPECT_FALSE(help.HHRegFileExists());
    EXPECT_EQ(Seen(answerer), Boxes{NotHelpFile("guide.txt")});
}

// ---- ReadRegistryValue and GetRootKeyHandle ------------------------------------

TEST_F(HelpClassTest, ReaderFindsTheValueAndWritesItsLine) {
    const char* key = "Software\\Tamrix Test";
    // The empty name is the key's default value. Its line has nothing before the equals sign.
    WriteValue("", SZ, "Z:\\default" + kNul, key);
    WriteValue("Count", platform::REG_DWORD, std::string("\x07\x00\x00\x00", 4), key);
    // Text after the first zero is not part of the value: "ab", zero, "cd" has to be read as "ab".
    WriteValue("Short", SZ, "ab" + kNul + "cd" + kNul, key);
    // Stored without a terminating zero, so the reader must take the end from the stored size and
    // not run past it.
    WriteValue("Unterminated", SZ, "abc", key);
    // Long enough to show a reader that cuts the text at a small fixed buffer.
    WriteValue("Long", SZ, std::string(5000, 'x') + kNul, key);
    WriteValue("MixedCase", SZ, "v" + kNul, key);
    // The stored text is 27 characters before its zero but expands to 3002, so room measured by
    // the stored size would not hold the result.
    const std::string longFolder(3000, 'd');
    setenv("TAMRIX_TEST_LONG_FOLDER", longFolder.c_str(), 1);
    WriteValue("Expanded", platform::REG_EXPAND_SZ, "%TAMRIX_TEST_LONG_FOLDER%\\x" + kNul, key);

    // The name and line expected from a read. Both are empty when there is no string value to
    // return.
    struct Row {
        const char* root;
        const char* valueName;
        std::string name;
        std::string line;
    };
    // The name comes back as the caller spelled it, while the line has the stored spelling: asking
    // for "short" gives the name "short" and the line "Short=ab" with a carriage return. A number,
    // an absent value, another root and a root name outside the table give an empty entry. The
    // default value has an empty name too, so only the line tells it from a failed read.
    const std::vector<Row> rows = {
        {"HKLM", "", "", "=Z:\\default\r"},
        {"hklm", "short", "short", "Short=ab\r"},
        {"HKLM", "Unterminated", "Unterminated", "Unterminated=abc\r"},
        {"HKLM", "Long", "Long", "Long=" + std::string(5000, 'x') + "\r"},
        {"HKLM", "MIXEDCASE", "MIXEDCASE", "MixedCase=v\r"},
        {"HKLM", "Expanded", "Expanded", "Expanded=" + longFolder + "\\x\r"},
        {"HKLM", "Count", "", ""},
        {"HKLM", "Absent", "", ""},
        {"HKCU", "Short", "", ""},
        {"HKEY_LOCAL_MACHINE", "Short", "", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.root) + " / " + row.valueName);
        const RegistryEntry entry =
            HTMLHelpTestAccess::ReadRegistryValue(help, row.root, key, row.valueName);
        EXPECT_EQ(entry.Name, row.name);
        EXPECT_EQ(entry.Line, row.line);
    }
    // A key that does not exist gives the same empty entry as a value that does not exist.
    const RegistryEntry noKey =
        HTMLHelpTestAccess::ReadRegistryValue(help, "HKLM", "Software\\Absent", "Short");
    EXPECT_EQ(noKey.Name, "");
    EXPECT_EQ(noKey.Line, "");
    unsetenv("TAMRIX_TEST_LONG_FOLDER");
}

TEST(HelpClassRootKeys, NamesOfTheTableInAnyCase) {
    HTMLHelp help;
    // Case is ignored, but the rest must match exactly: the long form of a root name, an empty
    // name and a trailing space all give 0, which stands for no root.
    const std::vector<std::pair<const char*, platform::HKEY>> rows = {
        {"HKCU", platform::HKEY_CURRENT_USER},
        {"hklm", platform::HKEY_LOCAL_MACHINE},
        {"HkU", platform::HKEY_USERS},
        {"HKDD", platform::HKEY_DYN_DATA},
        {"hkcc", platform::HKEY_CURRENT_CONFIG},
        {"HKCR", platform::HKEY_CLASSES_ROOT},
        {"HKEY_LOCAL_MACHINE", 0},
        {"", 0},
        {"HKLM ", 0},
    };
    for (const auto& [name, key] : rows) {
        EXPECT_EQ(HTMLHelpTestAccess::GetRootKeyHandle(help, name), key) << "root " << name;
    }
}

}  // namespace
