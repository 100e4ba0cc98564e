// Shared ground for the help class's tests: a door to its private operations,
// a private registry store with a test application folder, and a readable
// form of the class's message boxes.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "helpclass/HTMLHelp.h"
#include "platform/filesearch/FileSearch.h"
#include "platform/paths/Paths.h"
#include "platform/registry/Registry.h"
#include "tests/support/ModalBoxes.h"
#include "tests/support/TestEnvironment.h"

// Static forwarders into the help class, each taking the object to act on as its first argument.
// ShowErrorMessage, ShowWarningMessage and ShowInfoMessage share one signature, so a table of test
// cases can hold their addresses and run the same checks on all three.
class HTMLHelpTestAccess {
  public:
    static bool ValidateChmFile(HTMLHelp& help, const std::string& FileName) {
        return help.ValidateChmFile(FileName);
    }
    static RegistryEntry ReadRegistryValue(HTMLHelp& help, const std::string& RootName,
                                           const std::string& SubKey,
                                           const std::string& ValueName) {
        return help.ReadRegistryValue(RootName, SubKey, ValueName);
    }
    static platform::HKEY GetRootKeyHandle(HTMLHelp& help, const std::string& RootName) {
        return help.GetRootKeyHandle(RootName);
    }
    static std::int32_t ShowErrorMessage(HTMLHelp& help, const std::string& Message) {
        return help.ShowErrorMessage(Message);
    }
    static std::int32_t ShowWarningMessage(HTMLHelp& help, const std::string& Message) {
        return help.ShowWarningMessage(Message);
    }
    static std::int32_t ShowInfoMessage(HTMLHelp& help, const std::string& Message) {
        return help.ShowInfoMessage(Message);
    }
    // Stands for a Display operation having opened a viewer window.
    static void SetWndHandle(HTMLHelp& help, platform::HWND handle) { help.m_HHWndHandle = handle; }
};

namespace helpclass_testing {

inline constexpr const char* kHelpFilesKey = "Software\\Microsoft\\Windows\\HTML Help";

// One line per box, so that a whole conversation compares in one expectation.
inline std::string Describe(const testing_support::SeenBox& box) {
    // Stays in the line when the icon matches none of the four tests below, so an unexpected icon
    // shows up as a plain text difference.
    std::string icon = "no icon";
    if (box.icon == QMessageBox::Critical) icon = "stop";
    if (box.icon == QMessageBox::Warning) icon = "warning";
    if (box.icon == QMessageBox::Information) icon = "info";
    if (box.icon == QMessageBox::Question) icon = "question";
    // A warning with a single OK button reads "warning | HTML Help Class | text | OK"; several
    // buttons are joined by commas without spaces.
    return icon + " | " + box.title.toStdString() + " | " + box.text.toStdString() + " | " +
           box.buttons.join(",").toStdString();
}

// Keeps the order of boxes(), so comparing the result checks the number and sequence of the boxes
// as well as their wording. An empty vector means that no box was recorded.
inline std::vector<std::string> Seen(const testing_support::ModalBoxAnswerer& answerer) {
    std::vector<std::string> lines;
    for (const auto& box : answerer.boxes()) lines.push_back(Describe(box));
    return lines;
}

// Builds the line that Describe returns for a warning with the class's title and one OK button.
// The separators and the icon word must match Describe exactly, so the two have to change
// together.
inline std::string Warning(const std::string& text) {
    return "warning | HTML Help Class | " + text + " | OK";
}
inline std::string Info(const std::string& text) {
    return "info | HTML Help Class | " + text + " | OK";
}
// The line feed inside the text stays within one element of the vector, because Describe does not
// split lines.
inline std::string Missing(const std::string& path) {
    return Warning("The file " + path +
                   " does not exist.\nPlease make sure the correct path and file name have been "
                   "specified.");
}
inline std::string NotHelpFile(const std::string& name) {
    return Warning(name + " is not a valid HTML Help file.");
}

// A registry value as raw bytes, with any ending NUL included, so that a test can check the exact
// stored length and not just the text.
struct StoredValue {
    platform::DWORD type = 0;
    std::string bytes;
};

// A private registry store without the program's seed, a private application
// folder, and a check that every operation closed the keys it opened.
class HelpClassTest : public ::testing::Test {
  protected:
    // The body runs after all members, registry and help included, have been constructed, so these
    // settings reach only code that reads the variables from here on.
    HelpClassTest() {
        setenv("TAMRIX_REGISTRY_NO_SEED", "1", 1);
        unsetenv("TAMRIX_REGISTRY_READONLY");
    }
    // Also undoes a read-only setting made halfway through a test, even when a failed assertion
    // ended that test early. The members still exist while this body runs.
    ~HelpClassTest() override {
        RestoreVariable("TAMRIX_REGISTRY_NO_SEED", previousNoSeed_);
        RestoreVariable("TAMRIX_REGISTRY_READONLY", previousReadOnly_);
    }

    void SetUp() override {
        // Must be read before the next line replaces it. It is kept as a host path, because that
        // is the form handed back in TearDown.
        previousApplicationFolder_ = platform::ToHostPath(platform::ApplicationFolder());
        platform::SetApplicationFolderForTesting(appFolder.host());
        // The counts are taken as a baseline rather than assumed to be zero, so handles that were
        // open before the test are not blamed on it.
        openKeysAtStart_ = platform::OpenRegistryHandleCount();
        openSearchesAtStart_ = platform::OpenFindHandleCount();
    }

    // Runs while help is still alive, so a key or search that the object held until its destructor
    // would be reported as left open too.
    void TearDown() override {
        EXPECT_EQ(platform::OpenRegistryHandleCount(), openKeysAtStart_)
            << "a registry key was left open";
        EXPECT_EQ(platform::OpenFindHandleCount(), openSearchesAtStart_)
            << "a file search was left open";
        if (previousApplicationFolder_) {
            platform::SetApplicationFolderForTesting(*previousApplicationFolder_);
        }
    }

    // Looks a name up as a step of a test's set-up, where no box is expected
    // (and none may be left waiting for an answer).
    void CheckRegistry(const std::string& name) {
        // Lives only for this call, so boxes from the set-up do not mix with those of an answerer
        // the test creates afterwards.
        testing_support::ModalBoxAnswerer answerer;
        // A modifiable copy: whatever the call does to its argument stays away from the caller's
        // name.
        std::string file = name;
        help.HHCheckRegistry(file);
        EXPECT_EQ(Seen(answerer), std::vector<std::string>{}) << "while checking " << name;
    }

    // A help file below the files folder; returns its Z:\ path.
    std::string HelpFile(const std::string& relative) {
        files.write(relative);
        return ProgramPath(relative);
    }
    // Builds the path only and needs no file there. "docs/guide.chm" becomes the files folder
    // followed by "\docs\guide.chm", and a closing separator, as in "docs\", is kept, which is the
    // form registered folders have.
    std::string ProgramPath(const std::string& relative) const {
        std::string path = files.program() + "\\" + relative;
        for (char& c : path) {
            if (c == '/') c = '\\';
        }
        return path;
    }
    std::string AppFolderPath() const { return platform::ToProgramPath(appFolder.host()); }

    // Writes through the registry functions directly, so a test's starting state does not depend
    // on HHRegister. The bytes are stored as given: a caller who wants an ending NUL must include
    // it, as Register does.
    static void WriteValue(const std::string& name, platform::DWORD type, const std::string& bytes,
                           const char* subKey = kHelpFilesKey) {
        platform::HKEY key = 0;
        platform::DWORD disposition = 0;
        // A failure here leaves only this helper; the calling test goes on and fails at its own
        // checks.
        ASSERT_EQ(platform::RegCreateKeyEx(platform::HKEY_LOCAL_MACHINE, subKey, 0, "", 0,
                                           platform::KEY_ALL_ACCESS, nullptr, &key, &disposition),
                  platform::ERROR_SUCCESS);
        EXPECT_EQ(platform::RegSetValueEx(key, name.c_str(), 0, type,
                                          reinterpret_cast<const platform::BYTE*>(bytes.data()),
                                          static_cast<platform::DWORD>(bytes.size())),
                  platform::ERROR_SUCCESS);
        // Without this close, the handle comparison in TearDown would fail for each test that
        // prepares a value.
        platform::RegCloseKey(key);
    }
    // A string value as a registry editor stores it: the text and its NUL.
    static void Register(const std::string& name, const std::string& folder,
                         platform::DWORD type = platform::REG_SZ) {
        // The NUL is appended as a one-character string because appending the literal "\0" would
        // add nothing. "Z:\docs\" has 8 characters and is stored as 9 bytes.
        WriteValue(name, type, folder + std::string(1, '\0'));
    }

    // Gives nullopt both when the key is absent and when only the value is; HelpKeyExists tells
    // the two apart.
    static std::optional<StoredValue> ReadValue(const std::string& name,
                                                const char* subKey = kHelpFilesKey) {
        platform::HKEY key = 0;
        if (platform::RegOpenKeyEx(platform::HKEY_LOCAL_MACHINE, subKey, 0,
                                   platform::KEY_QUERY_VALUE, &key) != platform::ERROR_SUCCESS) {
            return std::nullopt;
        }
        StoredValue value;
        platform::DWORD size = 0;
        // With no data buffer this query yields just the type and the size, which the second query
        // needs for its buffer.
        platform::LONG status =
            platform::RegQueryValueEx(key, name.c_str(), nullptr, &value.type, nullptr, &size);
        if (status == platform::ERROR_SUCCESS) {
            value.bytes.assign(size, '\0');
            status = platform::RegQueryValueEx(
                key, name.c_str(), nullptr, &value.type,
                reinterpret_cast<platform::BYTE*>(value.bytes.data()), &size);
            // The second query may change size, so the string is cut to what was reported. An
            // ending NUL is kept as part of the bytes.
            value.bytes.resize(size);
        }
        // Closed before the status is looked at, so a missing value releases the key as well.
        platform::RegCloseKey(key);
        if (status != platform::ERROR_SUCCESS) return std::nullopt;
        return value;
    }

    // Opens the key and never creates it, so asking cannot change the answer. A key without values
    // still counts as existing.
    static bool HelpKeyExists() {
        platform::HKEY key = 0;
        if (platform::RegOpenKeyEx(platform::HKEY_LOCAL_MACHINE, kHelpFilesKey, 0,
                                   platform::KEY_QUERY_VALUE, &key) != platform::ERROR_SUCCESS) {
            return false;
        }
        platform::RegCloseKey(key);
        return true;
    }

    // Members are built from the top down and destroyed in reverse, so help goes first, while the
    // store and both folders are still there.
    testing_support::PrivateRegistry registry;
    testing_support::TempFolder files;
    testing_support::TempFolder appFolder;
    HTMLHelp help;

  private:
    static std::optional<std::string> Variable(const char* name) {
        const char* value = std::getenv(name);
        // The text is copied at once because a later setenv may invalidate the pointer. An unset
        // variable becomes nullopt, which keeps it distinct from one set to an empty text.
        return value == nullptr ? std::nullopt : std::optional<std::string>(value);
    }
    static void RestoreVariable(const char* name, const std::optional<std::string>& value) {
        if (value) {
            setenv(name, value->c_str(), 1);
        } else {
            // A variable that was unset has to be removed again; setting it to an empty text would
            // leave it defined.
            unsetenv(name);
        }
    }

    // Taken before the constructor body changes them.
    std::optional<std::string> previousNoSeed_ = Variable("TAMRIX_REGISTRY_NO_SEED");
    std::optional<std::string> previousReadOnly_ = Variable("TAMRIX_REGISTRY_READONLY");
    // Empty until SetUp fills it, in which case TearDown has nothing to put back.
    std::optional<std::filesystem::path> previousApplicationFolder_;
    int openKeysAtStart_ = 0;
    int openSearchesAtStart_ = 0;
};

}  // namespace helpclass_testing
