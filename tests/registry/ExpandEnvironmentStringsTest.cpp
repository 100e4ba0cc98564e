// Environment references in registry texts: the replacements, the texts left
// alone, and the buffer rule, on ordinary and hostile inputs.
#include "tests/registry/RegistryTesting.h"

namespace {

using namespace registry_testing;

struct Case {
    const char* label;
    std::string source;
    std::string expected;
};

// The four settings are in place for the life of each test. percent_ holds a value that itself
// looks like a reference, and unset_ makes sure that its name has no value, whatever the
// surrounding environment holds.
class ExpandEnvironmentStringsTest : public ::testing::Test {
  protected:
    ScopedSetting folder_{"TAMRIX_TEST_FOLDER", "/opt/tamrix"};
    ScopedSetting empty_{"TAMRIX_TEST_EMPTY", ""};
    ScopedSetting percent_{"TAMRIX_TEST_PERCENT", "%TAMRIX_TEST_FOLDER%"};
    ScopedSetting unset_{"TAMRIX_TEST_UNSET", std::nullopt};
};

TEST_F(ExpandEnvironmentStringsTest, ReplacesKnownNamesAndKeepsTheRest) {
    const std::string longText(5000, 'x');
    // A percent that closes an unknown name can still open the next one: in
    // "%TAMRIX_TEST_UNSET%TAMRIX_TEST_FOLDER%" the second percent starts the known reference, so
    // the first percent and the unknown name stay and /opt/tamrix follows.
    const Case cases[] = {
        {"no reference", "C:\\Docs\\", "C:\\Docs\\"},
        {"empty text", "", ""},
        {"one reference", "%TAMRIX_TEST_FOLDER%\\Help\\", "/opt/tamrix\\Help\\"},
        {"two in a row", "%TAMRIX_TEST_FOLDER%%TAMRIX_TEST_FOLDER%", "/opt/tamrix/opt/tamrix"},
        {"names are case-sensitive", "%tamrix_test_folder%", "%tamrix_test_folder%"},
        {"unknown name stays", "%TAMRIX_TEST_UNSET%\\x", "%TAMRIX_TEST_UNSET%\\x"},
        {"empty value", "a%TAMRIX_TEST_EMPTY%b", "ab"},
        {"values are not expanded again", "%TAMRIX_TEST_PERCENT%", "%TAMRIX_TEST_FOLDER%"},
        {"lone percent", "%", "%"},
        {"trailing percent", "100%", "100%"},
        {"opening percent only", "%TAMRIX_TEST_FOLDER", "%TAMRIX_TEST_FOLDER"},
        {"two percents", "%%", "%%"},
        {"three percents", "%%%", "%%%"},
        {"percent before a reference", "50% of %TAMRIX_TEST_FOLDER%", "50% of /opt/tamrix"},
        {"unknown then known", "%TAMRIX_TEST_UNSET%TAMRIX_TEST_FOLDER%",
         "%TAMRIX_TEST_UNSET/opt/tamrix"},
        {"equals sign name", "%=%", "%=%"},
        {"blank name", "% %", "% %"},
        {"high bytes", "\xFF%\xFE%\x80", "\xFF%\xFE%\x80"},
        {"long text", longText, longText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The count includes the NUL: "ab" needs 3, and the empty text needs 1.
        const DWORD needed = static_cast<DWORD>(c.expected.size() + 1);
        EXPECT_EQ(ExpandEnvironmentStrings(c.source.c_str(), nullptr, 0), needed);

        // Exactly the needed size: the whole text and its NUL, nothing beyond.
        std::vector<char> buffer(needed + 8, '#');
        EXPECT_EQ(ExpandEnvironmentStrings(c.source.c_str(), buffer.data(), needed), needed);
        EXPECT_EQ(std::string(buffer.data()), c.expected);
        EXPECT_TRUE(
            std::all_of(buffer.begin() + needed, buffer.end(), [](char ch) { return ch == '#'; }));

        // One short: the needed size again, an empty text, nothing past the buffer.
        std::vector<char> small(needed + 8, '#');
        EXPECT_EQ(ExpandEnvironmentStrings(c.source.c_str(), small.data(), needed - 1), needed);
        // For the empty text needed is 1, so the size passed is 0 and there is no room even for
        // the NUL; the first byte is then left out of both checks. For "ab" the size is 2 and the
        // untouched bytes start at index 2.
        if (needed > 1) {
            EXPECT_EQ(small[0], '\0');
        }
        EXPECT_TRUE(std::all_of(small.begin() + std::max<DWORD>(needed - 1, 1), small.end(),
                                [](char ch) { return ch == '#'; }));
    }
}

TEST_F(ExpandEnvironmentStringsTest, NullSourceGivesZero) {
    char buffer[4] = {'#', '#', '#', '#'};
    // Zero sets a null source apart from an empty one, which gives 1 for its NUL. The buffer stays
    // as it was.
    EXPECT_EQ(ExpandEnvironmentStrings(nullptr, buffer, sizeof buffer), 0u);
    EXPECT_EQ(buffer[0], '#');
}

}  // namespace
