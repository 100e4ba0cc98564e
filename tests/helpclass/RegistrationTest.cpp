// Registering and unregistering help files on a real registry store, with the
// caller's variable, the stored bytes and the boxes a user sees.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "tests/helpclass/HelpClassTesting.h"

namespace {

using helpclass_testing::HelpClassTest;
using helpclass_testing::Info;
using helpclass_testing::Missing;
using helpclass_testing::NotHelpFile;
using helpclass_testing::Seen;
using helpclass_testing::StoredValue;
using helpclass_testing::Warning;
using Boxes = std::vector<std::string>;

// Built by count and character, since a string made from the literal "\0" would be empty and the
// comparisons with stored bytes would lose their last byte.
const std::string kNul(1, '\0');

// The plain success: one call shortens the caller's variable, stores the folder under the bare
// file name and fills the three registration properties.
TEST_F(HelpClassTest, RegisterWritesTheFolderWithItsSeparatorAndNul) {
    testing_support::ModalBoxAnswerer answerer;
    const std::string folder = ProgramPath("docs\\");
    std::string file = HelpFile("docs/guide.chm");

    help.HHRegister(file);

    // The argument is changed in place. Its folder part is not lost: it is the stored value and
    // can be read from HHRegFilePath.
    EXPECT_EQ(file, "guide.chm");
    const std::optional<StoredValue> stored = ReadValue("guide.chm");
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->type, platform::REG_SZ);
    EXPECT_EQ(stored->bytes, folder + kNul);  // the folder's length plus one bytes
    EXPECT_EQ(help.HHRegFileName(), "guide.chm");
    EXPECT_EQ(help.HHRegFilePath(), folder);
    EXPECT_TRUE(help.HHRegFileExists());
    EXPECT_TRUE(answerer.boxes().empty());
}

// A registration is found by file name alone. The stored guide.chm from one folder blocks
// GUIDE.CHM from another, although both files exist, and the old folder stays in the store.
TEST_F(HelpClassTest, RegisterOfARegisteredNameInAnyFolderOrCaseChangesNothing) {
    HelpFile("old/guide.chm");
    Register("guide.chm", ProgramPath("old\\"));
    testing_support::ModalBoxAnswerer answerer;

    std::string file = HelpFile("new/GUIDE.CHM");
    const std::string given = file;
    help.HHRegister(file);

    // A refused call leaves the full path in the variable, whereas a successful one cuts it down
    // to the name.
    EXPECT_EQ(file, given);
    EXPECT_EQ(ReadValue("guide.chm")->bytes, ProgramPath("old\\") + kNul);
    // The message names the path just given, not the folder that is already registered.
    EXPECT_EQ(Seen(answerer),
              Boxes{Info("The file " + given +
                         " is already registered.  HHRegister will not be run as no action need "
                         "be taken.")});
}

TEST_F(HelpClassTest, UnRegisterRemovesTheValueAndClearsTheProperties) {
    HelpFile("docs/guide.chm");
    Register("guide.chm", ProgramPath("docs\\"));
    Register("other.chm", ProgramPath("docs\\"));
    testing_support::ModalBoxAnswerer answerer;

    // This path differs from the registration in both folder and case, and no file was written
    // there. Only the name part decides which value is removed.
    std::string file = ProgramPath("elsewhere\\GUIDE.chm");
    help.HHUnRegister(file);

    EXPECT_EQ(file, "GUIDE.chm");
    EXPECT_FALSE(ReadValue("guide.chm").has_value());
    // The second value shows that just the one entry goes, not the whole key.
    EXPECT_TRUE(ReadValue("other.chm").has_value());
    EXPECT_EQ(help.HHRegFileName(), "");
    EXPECT_EQ(help.HHRegFilePath(), "");
    EXPECT_FALSE(help.HHRegFileExists());
    EXPECT_TRUE(answerer.boxes().empty());
}

TEST_F(HelpClassTest, UnRegisterOfAnUnknownFileSaysSo) {
    // Makes the key exist, so what the call runs into is the missing value and not a missing key.
    Register("other.chm", ProgramPath("docs\\"));
    testing_support::ModalBoxAnswerer answerer;

    std::string file = ProgramPath("docs\\guide.chm");
    const std::string given = file;
    help.HHUnRegister(file);

    // Nothing was removed, so the variable keeps its folder, as with a refused registration.
    EXPECT_EQ(file, given);
    EXPECT_TRUE(ReadValue("other.chm").has_value());
    EXPECT_EQ(Seen(answerer),
              Boxes{Info("The file " + given +
                         " is not registered.  HHUnRegister will not be run as no action need be "
                         "taken.")});
}

// Names that stop both operations before they write: the caller's variable,
// the registry and the boxes show how far each got.
struct RefusedCase {
    // Becomes part of the test's name, so it must be unique in the table and free of spaces and
    // punctuation.
    const char* label;
    const char* file;           // "{docs}" and "{app}" stand for the two folders
    bool inAppFolder;           // guide.chm present in the application folder
    const char* variableAfter;  // HHRegister's
    // May hold the same folder markers; the test fills them in before it compares. An empty list
    // means the refusal is silent.
    std::vector<std::string> registerBoxes;
};

// GoogleTest finds this by argument lookup when it prints a parameter; without it a failing case
// would be shown as raw bytes.
void PrintTo(const RefusedCase& c, std::ostream* out) {
    *out << c.label;
}

// WithParamInterface adds only the parameter. TestWithParam would bring in a second testing::Test
// base beside the one HelpClassTest already has.
class RegisterRefused : public HelpClassTest, public ::testing::WithParamInterface<RefusedCase> {
  protected:
    // The table is built before any fixture exists, so it cannot know the temporary folders. The
    // markers are replaced here, at run time: "{app}\guide.chm" becomes the application folder
    // plus "\guide.chm".
    std::string Fill(std::string text) const {
        for (const auto& [marker, value] :
             {std::pair<std::string, std::string>{"{docs}", ProgramPath("docs")},
              {"{app}", AppFolderPath()}}) {
            // Each search starts again at the beginning, so that repeated markers are all
            // replaced. A replacement value must therefore not contain its own marker, or the loop
            // would not end.
            for (std::size_t at = text.find(marker); at != std::string::npos;
                 at = text.find(marker)) {
                text.replace(at, marker.size(), value);
            }
        }
        return text;
    }
};

TEST_P(RegisterRefused, WritesNothing) {
    const RefusedCase& c = GetParam();
    if (c.inAppFolder) appFolder.write("guide.chm");
    testing_support::ModalBoxAnswerer answerer;

    std::string file = Fill(c.file);
    help.HHRegister(file);

    // A bare name has been completed with the application folder even though the registration is
    // then refused.
    EXPECT_EQ(file, Fill(c.variableAfter));
    // This test puts nothing in the store beforehand, so an existing key could only come from
    // HHRegister.
    EXPECT_FALSE(HelpKeyExists());
    Boxes expected;
    for (const std::string& box : c.registerBoxes) expected.push_back(Fill(box));
    EXPECT_EQ(Seen(answerer), expected);
    EXPECT_FALSE(help.HHRegFileExists());
}

// The cases follow the order of the checks. An empty name stops silently. guide.txt does not exist
// either, yet it gets only the warning about its ending, so that check comes before the one for
// the file. A bare guide.chm found in the application folder is refused for having no path; when
// it is not there, the missing-file warning names the completed path instead.
INSTANTIATE_TEST_SUITE_P(
    Names, RegisterRefused,
    ::testing::Values(RefusedCase{"Empty", "", false, "", {}},
                      RefusedCase{"WrongEnding",
                                  "{docs}\\guide.txt",
                                  false,
                                  "{docs}\\guide.txt",
                                  {NotHelpFile("{docs}\\guide.txt")}},
                      RefusedCase{
                          "BareNameInAppFolder",
                          "guide.chm",
                          true,
                          "{app}\\guide.chm",
                          {Warning("Cannot register guide.chm without having a supplied path.\"")}},
                      RefusedCase{"BareNameNowhere",
                                  "guide.chm",
                                  false,
                                  "{app}\\guide.chm",
                                  {Missing("{app}\\guide.chm")}},
                      RefusedCase{"MissingFile",
                                  "{docs}\\guide.chm",
                                  false,
                                  "{docs}\\guide.chm",
                                  {Missing("{docs}\\guide.chm")}}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) {
        return std::string(info.param.label);
    });

TEST_F(HelpClassTest, UnRegisterOfEmptyOrWrongNameDoesNothing) {
    // With a value of this very name in the store, it is the wrong ending that stops the call and
    // not a failed lookup.
    Register("guide.txt", ProgramPath("docs\\"));
    testing_support::ModalBoxAnswerer answerer;

    std::string empty;
    help.HHUnRegister(empty);
    std::string text = ProgramPath("docs\\guide.txt");
    help.HHUnRegister(text);

    EXPECT_EQ(empty, "");
    EXPECT_EQ(text, ProgramPath("docs\\guide.txt"));
    EXPECT_TRUE(ReadValue("guide.txt").has_value());
    // Two calls but one box: the empty name is passed over without a message.
    EXPECT_EQ(Seen(answerer), Boxes{NotHelpFile(ProgramPath("docs\\guide.txt"))});
}

// A user who may not change the store: registering says so once, unregistering
// says nothing, and the properties still tell the truth.
TEST_F(HelpClassTest, ReadOnlyStoreRefusesRegistration) {
    // Set in the test body, after the fixture's constructor has cleared it; the fixture's
    // destructor puts the earlier state back.
    setenv("TAMRIX_REGISTRY_READONLY", "1", 1);
    testing_support::ModalBoxAnswerer answerer;

    std::string file = HelpFile("docs/guide.chm");
    help.HHRegister(file);

    // The variable is shortened although the write failed, so it does not tell a caller whether
    // the registration worked. HHRegFileExists does.
    EXPECT_EQ(file, "guide.chm");
    EXPECT_FALSE(HelpKeyExists());
    EXPECT_EQ(help.HHRegFileName(), "");
    EXPECT_FALSE(help.HHRegFileExists());
    EXPECT_EQ(Seen(answerer), Boxes{Warning("HTML Help Class: HHRegister Error")});
}

TEST_F(HelpClassTest, ReadOnlyStoreKeepsARegistration) {
    HelpFile("docs/guide.chm");
    Register("guide.chm", ProgramPath("docs\\"));
    // Has to come after Register, whose own writes need a store that accepts them.
    setenv("TAMRIX_REGISTRY_READONLY", "1", 1);
    testing_support::ModalBoxAnswerer answerer;

    std::string file = ProgramPath("docs\\guide.chm");
    help.HHUnRegister(file);

    EXPECT_EQ(file, "guide.chm");
    EXPECT_TRUE(ReadValue("guide.chm").has_value());
    // The value is still stored, so the properties describe it instead of being cleared as they
    // are after a successful removal.
    EXPECT_EQ(help.HHRegFileName(), "guide.chm");
    EXPECT_EQ(help.HHRegFilePath(), ProgramPath("docs\\"));
    EXPECT_TRUE(help.HHRegFileExists());
    EXPECT_TRUE(answerer.boxes().empty());
}

TEST_F(HelpClassTest, RegisterThenUnRegisterLeavesTheKeyEmpty) {
    testing_support::ModalBoxAnswerer answerer;
    std::string file = HelpFile("docs/guide.chm");
    help.HHRegister(file);
    // The next call depends on this result: it is handed the bare name that HHRegister left in the
    // variable.
    ASSERT_EQ(file, "guide.chm");

    // Unregistering takes a name without a folder, while registering refuses one.
    help.HHUnRegister(file);

    EXPECT_FALSE(ReadValue("guide.chm").has_value());
    EXPECT_EQ(help.HHRegFileName(), "");
    EXPECT_TRUE(answerer.boxes().empty());
}

}  // namespace
