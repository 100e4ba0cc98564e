// The help class's installation checks on a private registry store and real
// component files (PE images written by the test) in a temporary folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "helpclass/HTMLHelp.h"
#include "platform/filesearch/FileSearch.h"
#include "platform/registry/Registry.h"
#include "platform/version/Version.h"
#include "tests/support/ModalBoxes.h"
#include "tests/support/TestEnvironment.h"
#include "tests/version/PeImageWriter.h"

// Runs HTMLHelp against components that the tests build themselves: PE images go into a temporary
// folder, their paths go into a private registry store, and the class is then asked for version
// texts, release names and minimum-level verdicts. Message boxes are caught by an answerer created
// before the reads that may raise them, so a test can compare the exact boxes or demand none. The
// class keeps the version texts it has found, which is why many tests use a fresh object for each
// row. The simulated system version lives outside the fixture and is put back after each test.
class HTMLHelpTestAccess {
  public:
    static std::string GetFileVersion(HTMLHelp& help, const std::string& path) {
        return help.GetFileVersion(path);
    }
    static std::string GetLongPath(HTMLHelp& help, const std::string& path) {
        return help.GetLongPath(path);
    }
    static std::string TrimAtNull(HTMLHelp& help, const std::string& text) {
        return help.TrimAtNull(text);
    }
    static std::int32_t GetOSVersionCode(HTMLHelp& help) { return help.GetOSVersionCode(); }
    static bool RegistryKeyExists(HTMLHelp& help, const std::string& key) {
        return help.RegistryKeyExists(key);
    }
    // The stored texts, read without the lookup that the properties repeat.
    static std::string StoredHHVersion(const HTMLHelp& help) { return help.m_HHVersion; }
    static std::string StoredIEVersion(const HTMLHelp& help) { return help.m_IEVersion; }
};

namespace {

using testing_support::FileVersion;

// Both control keys are relative to HKEY_CLASSES_ROOT, where registerComponent creates them.
constexpr const char* kHHControl = "CLSID\\{4662DAB0-D393-11D0-9A56-00C04FB68B66}\\InprocServer32";
constexpr const char* kBrowserControl =
    "CLSID\\{0A89A860-D7B1-11CE-8350-444553540000}\\InProcServer32";
// Relative to HKEY_LOCAL_MACHINE, unlike the two control keys. The part after "SOFTWARE\Classes"
// is what the last test opens again under HKEY_CLASSES_ROOT.
constexpr const char* kTypeLibrary =
    "SOFTWARE\\Classes\\TypeLib\\{ADB880A2-D8FF-11CF-9377-00AA003B7A11}";

// The message texts are compared whole, so the two spaces between the sentences count.
const std::string kHHNotRegistered = "Hhctrl.ocx is not registered.  Please install HTML Help.";
const std::string kHHNotThere =
    "Hhctrl.ocx is not in its registered location.  Please reinstall HTML Help.";
const std::string kIENotRegistered =
    "Shdocvw.dll is not registered.  Please install Internet Explorer.";
const std::string kIENotThere =
    "Internet Explorer is not in its registered location.  Please reinstall Internet Explorer.";

// Gives the line that Seen produces for a critical box titled "HTML Help Class". The separators
// here and in Seen have to stay alike, or every message comparison fails.
std::string Stop(const std::string& text) {
    return "stop | HTML Help Class | " + text;
}

// Flattens the recorded boxes, in the order they appeared, to one line each. Comparing the whole
// vector therefore checks number, order, icon, title and text at once.
std::vector<std::string> Seen(const testing_support::ModalBoxAnswerer& answerer) {
    std::vector<std::string> lines;
    for (const auto& box : answerer.boxes()) {
        const std::string icon = box.icon == QMessageBox::Critical ? "stop" : "other icon";
        lines.push_back(icon + " | " + box.title.toStdString() + " | " + box.text.toStdString());
    }
    return lines;
}

// Sets an environment variable for the object's life.
class ScopedEnvironment {
  public:
    // Only the pointer to the name is kept, so the name must outlive the object; a string literal
    // does.
    ScopedEnvironment(const char* name, const char* value) : name_(name) {
        // The old value is copied before setenv runs, because the pointer from getenv may no
        // longer be valid once the environment changes.
        if (const char* old = std::getenv(name)) previous_ = old;
        setenv(name, value, 1);
    }
    // A variable that did not exist before is removed rather than set to an empty text, since
    // getenv tells the two apart.
    ~ScopedEnvironment() {
        if (previous_) {
            setenv(name_, previous_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

  private:
    const char* name_;
    std::optional<std::string> previous_;
};

// Members are built in the order registry, folder, help and destroyed in reverse, so the help
// object is gone before the folder and the store it reads from.
class InstallationChecks : public ::testing::Test {
  protected:
    // Runs while the help object still exists, so the zero counts demand that each call closes its
    // own handles and does not leave them to a destructor. Handles opened by the tests' own
    // registry calls count too.
    void TearDown() override {
        // These two settings are not fixture members and would otherwise reach the next test.
        // Resetting them here also covers a test that a failed ASSERT ended early.
        platform::SetVersionAnswerForTesting(std::nullopt);
        platform::SetVersionCallFailsForTesting(false);
        EXPECT_EQ(platform::OpenFindHandleCount(), 0);
        EXPECT_EQ(platform::OpenRegistryHandleCount(), 0);
    }

    // Writes a component file of the given version; returns its Z:\ path.
    std::string installFile(const std::string& relative, FileVersion version,
                            bool sixtyFourBit = false) {
        testing_support::PeImageOptions options;
        options.version = version;
        options.sixtyFourBit = sixtyFourBit;
        // Several tests write the same name again and again and rely on the new image replacing
        // the old one.
        folder.write(relative, testing_support::WritePeImage(options).text());
        return programPath(relative);
    }
    // Turns a relative name with forward slashes, as the folder's write takes it, into the
    // backslash form that is registered: "System/hhctrl.ocx" ends as "\System\hhctrl.ocx". The
    // file need not exist, so this also serves for missing files and short names.
    std::string programPath(const std::string& relative) const {
        std::string path = folder.program() + "\\" + relative;
        for (char& c : path) {
            if (c == '/') c = '\\';
        }
        return path;
    }

    // Creating a key that already exists simply opens it, so a second call replaces the path
    // registered before. A failed ASSERT leaves only this helper, and the calling test carries on.
    static void registerComponent(const char* key, const std::string& path) {
        platform::HKEY handle = 0;
        ASSERT_EQ(platform::RegCreateKeyEx(platform::HKEY_CLASSES_ROOT, key, 0, nullptr, 0,
                                           platform::KEY_ALL_ACCESS, nullptr, &handle, nullptr),
                  platform::ERROR_SUCCESS);
        // The size includes the terminating NUL, which belongs to the data of a REG_SZ value.
        ASSERT_EQ(platform::RegSetValueEx(handle, "", 0, platform::REG_SZ,
                                          reinterpret_cast<const platform::BYTE*>(path.c_str()),
                                          static_cast<platform::DWORD>(path.size() + 1)),
                  platform::ERROR_SUCCESS);
        platform::RegCloseKey(handle);
    }
    // Removes the value but leaves the key in place. This is a different state from a component
    // that was never registered, yet the class is expected to show the same "not registered"
    // message.
    static void unregisterComponent(const char* key) {
        platform::HKEY handle = 0;
        ASSERT_EQ(platform::RegOpenKeyEx(platform::HKEY_CLASSES_ROOT, key, 0,
                                         platform::KEY_ALL_ACCESS, &handle),
                  platform::ERROR_SUCCESS);
        // An EXPECT, so that the handle is still closed when the deletion fails.
        EXPECT_EQ(platform::RegDeleteValue(handle, ""), platform::ERROR_SUCCESS);
        platform::RegCloseKey(handle);
    }
    // The help control is written as a 32-bit image and the browser control as a 64-bit one, so
    // tests that use this helper read both formats.
    void installBoth(FileVersion hh, FileVersion ie) {
        registerComponent(kHHControl, installFile("System/hhctrl.ocx", hh));
        registerComponent(kBrowserControl, installFile("System/shdocvw.dll", ie, true));
    }

    testing_support::PrivateRegistry registry;
    testing_support::TempFolder folder;
    HTMLHelp help;
};

// The major number stands as it is and the minor has at least two digits. With a nonzero build the
// revision also gets at least two digits: 4, 74, 8702, 0 gives "4.74.8702.00". A build of zero
// gets no part of its own and the revision is widened to four digits instead: 4, 72, 0, 5 gives
// "4.72.0005", while 12345 is already longer and stays whole.
TEST_F(InstallationChecks, FileVersionTextFollowsTheDigitRules) {
    struct Row {
        FileVersion version;
        const char* text;
    };
    const Row rows[] = {
        {{4, 74, 8702, 0}, "4.74.8702.00"},
        {{5, 2, 3790, 2847}, "5.02.3790.2847"},
        {{1, 0, 0, 5}, "1.00.0005"},
        {{4, 72, 0, 5}, "4.72.0005"},
        {{1, 2, 0, 12345}, "1.02.12345"},
        {{6, 0, 40000, 1}, "6.00.40000.01"},
        {{10, 0, 19041, 1}, "10.00.19041.01"},
        {{65535, 65535, 65535, 65535}, "65535.65535.65535.65535"},
        {{0, 0, 0, 0}, "0.00.0000"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        // The two formats place their data directories at different offsets, so the same version
        // has to be found by both routes.
        for (const bool sixtyFourBit : {false, true}) {
            const std::string path = installFile("component.dll", row.version, sixtyFourBit);
            EXPECT_EQ(HTMLHelpTestAccess::GetFileVersion(help, path), row.text);
        }
    }
    // A resource beyond the class's 64000-byte buffer still gives its version.
    testing_support::PeImageOptions large;
    large.version = {4, 74, 8702, 0};
    large.resourcePadding = 70000;
    folder.write("large.dll", testing_support::WritePeImage(large).text());
    // Makes sure the resource really exceeds 64000 bytes; otherwise the next check would pass
    // without testing the large case.
    ASSERT_GT(platform::GetFileVersionInfoSize(programPath("large.dll").c_str(), nullptr), 64000u);
    EXPECT_EQ(HTMLHelpTestAccess::GetFileVersion(help, programPath("large.dll")), "4.74.8702.00");

    folder.write("plain.dll", "not a program file");
    // A file that is no PE image and a file that does not exist both end in an empty text.
    EXPECT_EQ(HTMLHelpTestAccess::GetFileVersion(help, programPath("plain.dll")), "");
    EXPECT_EQ(HTMLHelpTestAccess::GetFileVersion(help, programPath("missing.dll")), "");
}

TEST_F(InstallationChecks, CurrentComponentsReportTheirVersionsAndReleaseNames) {
    testing_support::ModalBoxAnswerer answerer;
    installBoth({4, 74, 8702, 0}, {5, 0, 2919, 6307});

    EXPECT_EQ(help.HHVersion(), "4.74.8702.00");
    EXPECT_EQ(help.HHFriendlyName(), "1.3");
    EXPECT_EQ(help.IEVersion(), "5.00.2919.6307");
    EXPECT_EQ(help.IEFriendlyName(), "5.01");
    // 16 and 256 are the lowest codes the tables accept. They are held in variables so that the
    // test can check that the call leaves them unchanged.
    std::int32_t minHH = 16;
    std::int32_t minIE = 256;
    EXPECT_TRUE(help.HHVerifyMinConfig(minHH, minIE));
    EXPECT_EQ(minHH, 16);
    EXPECT_EQ(minIE, 256);
    EXPECT_TRUE(answerer.boxes().empty());
}

// A release name is found only by the complete version text, including its padding. The first
// row's browser text ends in ".00" and so matches no entry, although the same version meets the
// lowest browser level in the next test.
TEST_F(InstallationChecks, ReleaseNamesMatchWholeVersionTexts) {
    struct Row {
        FileVersion hh;
        FileVersion ie;
        const char* hhName;
        const char* ieName;
    };
    const Row rows[] = {
        {{4, 72, 7290, 0}, {4, 70, 1155, 0}, "1.0", "unknown"},  // IE text 4.70.1155.00
        {{4, 74, 8637, 0},
         {5, 0, 2919, 800},
         "1.3 IE 5.5 Platform Preview Beta",
         "5.x (Windows 2000 RC1, build 5.00.2072)"},
        {{4, 73, 8474, 0}, {4, 72, 3612, 1707}, "1.21a", "4.0 SP2"},
        // Revision 300 is written "300", never as the table's "0300".
        {{4, 72, 8164, 0}, {4, 72, 3110, 300}, "1.1b", "unknown"},
        {{10, 0, 19041, 1}, {11, 0, 19041, 1}, "unknown", "unknown"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.hhName);
        installBoth(row.hh, row.ie);
        // The shared help object would keep the first row's versions and name those. A fresh one
        // starts empty, so asking for the release name makes it look up the files just installed.
        HTMLHelp fresh;
        EXPECT_EQ(fresh.HHFriendlyName(), row.hhName);
        EXPECT_EQ(fresh.IEFriendlyName(), row.ieName);
    }
}

// Comparing the texts as strings would go wrong in both directions: "100" sorts before "74", and
// "800" sorts after "3800". The rows also pair padded installed texts with unpadded minimums, such
// as 5.00.2717.2000 against 5.0.2717.2000, which are equal only as numbers.
TEST_F(InstallationChecks, MinimumLevelsCompareVersionsByTheirNumbers) {
    struct Row {
        const char* name;
        FileVersion hh;
        FileVersion ie;
        std::int32_t minHH;
        std::int32_t minIE;
        bool sufficient;
    };
    // The first differing part decides: 4.72.7289.09 fails code 16 because build 7289 is below
    // 7290, whatever its revision. Both components must reach their level, so each failing row
    // falls short in just one of them.
    const Row rows[] = {
        {"current system (10.00.19041.01)", {10, 0, 19041, 1}, {11, 0, 19041, 1}, 16, 256, true},
        {"current system against the highest levels",
         {10, 0, 19041, 1},
         {11, 0, 19041, 1},
         26,
         273,
         true},
        {"exactly the minimum, extra part 00", {4, 72, 7290, 0}, {4, 70, 1155, 0}, 16, 256, true},
        {"one build short", {4, 72, 7289, 9}, {4, 70, 1155, 0}, 16, 256, false},
        {"minor 100 beats minor 74", {4, 100, 0, 0}, {5, 0, 2919, 6307}, 26, 256, true},
        {"release 1.3 meets code 26", {4, 74, 8702, 0}, {5, 0, 2919, 6307}, 26, 273, true},
        {"release 1.22 below code 24", {4, 73, 8561, 0}, {5, 0, 2919, 6307}, 24, 256, false},
        {"IE minimum written 5.0.2717.2000", {4, 74, 8702, 0}, {5, 0, 2717, 2000}, 16, 270, true},
        {"IE one level below", {4, 74, 8702, 0}, {5, 0, 2717, 2000}, 16, 271, false},
        {"IE 4.71.1008.03 equals 4.71.1008.3", {4, 74, 8702, 0}, {4, 71, 1008, 3}, 16, 260, true},
        {"IE 5.00.2919.800 below 5.00.2919.3800",
         {4, 74, 8702, 0},
         {5, 0, 2919, 800},
         16,
         273,
         false},
    };
    testing_support::ModalBoxAnswerer answerer;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        installBoth(row.hh, row.ie);
        HTMLHelp fresh;
        std::int32_t minHH = row.minHH;
        std::int32_t minIE = row.minIE;
        EXPECT_EQ(fresh.HHVerifyMinConfig(minHH, minIE), row.sufficient);
    }
    EXPECT_TRUE(answerer.boxes().empty());
}

// The accepted codes run from 16 to 26 for HTML Help and from 256 to 273 for the browser, and the
// rows step just past each end. A code outside stores "unknown" as that component's version
// although its file is installed, while the other component is still looked up.
TEST_F(InstallationChecks, CodesOutsideTheTablesGiveUnknownAndFalse) {
    struct Row {
        std::int32_t minHH;
        std::int32_t minIE;
        const char* hhVersion;
        const char* ieVersion;
        const char* hhName;
        const char* ieName;
    };
    const Row rows[] = {
        {15, 256, "unknown", "5.00.2919.6307", "unknown", "5.01"},
        {27, 273, "unknown", "5.00.2919.6307", "unknown", "5.01"},
        {26, 255, "4.74.8702.00", "unknown", "1.3", "unknown"},
        {16, 274, "4.74.8702.00", "unknown", "1.3", "unknown"},
    };
    testing_support::ModalBoxAnswerer answerer;
    installBoth({4, 74, 8702, 0}, {5, 0, 2919, 6307});
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.minHH) + "/" + std::to_string(row.minIE));
        HTMLHelp fresh;
        std::int32_t minHH = row.minHH;
        std::int32_t minIE = row.minIE;
        EXPECT_FALSE(fresh.HHVerifyMinConfig(minHH, minIE));
        // Read from the stored member because the HHVersion property would look the file up again
        // and replace "unknown" with the real version.
        EXPECT_EQ(HTMLHelpTestAccess::StoredHHVersion(fresh), row.hhVersion);
        EXPECT_EQ(HTMLHelpTestAccess::StoredIEVersion(fresh), row.ieVersion);
        // The release names read from the stored texts: no new lookup.
        EXPECT_EQ(fresh.HHFriendlyName(), row.hhName);
        EXPECT_EQ(fresh.IEFriendlyName(), row.ieName);
    }
    EXPECT_TRUE(answerer.boxes().empty());
}

TEST_F(InstallationChecks, EachReadOfAMissingComponentShowsItsMessageAgain) {
    struct Row {
        const char* name;
        const char* key;
        std::optional<std::string> registered;  // nothing: no registration at all
        // A pointer to the property lets one table drive both components; the row picks which one
        // is read.
        std::string (HTMLHelp::*read)();
        std::string message;
    };
    const Row rows[] = {
        {"HTML Help not registered", kHHControl, std::nullopt, &HTMLHelp::HHVersion,
         kHHNotRegistered},
        {"HTML Help file missing", kHHControl, "Z:\\nowhere\\hhctrl.ocx", &HTMLHelp::HHVersion,
         kHHNotThere},
        {"browser not registered", kBrowserControl, std::nullopt, &HTMLHelp::IEVersion,
         kIENotRegistered},
        {"browser file missing", kBrowserControl, "Z:\\nowhere\\shdocvw.dll", &HTMLHelp::IEVersion,
         kIENotThere},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row gets its own store, so nothing registered by an earlier row can be found by a
        // later one.
        testing_support::PrivateRegistry ownStore;
        if (row.registered) registerComponent(row.key, *row.registered);
        testing_support::ModalBoxAnswerer answerer;
        HTMLHelp fresh;
        // Read twice on purpose: a failure is not remembered, so the second read repeats the
        // lookup and shows a second box.
        EXPECT_EQ((fresh.*row.read)(), "");
        EXPECT_EQ((fresh.*row.read)(), "");
        EXPECT_EQ(Seen(answerer), (std::vector<std::string>{Stop(row.message), Stop(row.message)}));
    }
}

TEST_F(InstallationChecks, AFailedLookupKeepsThePreviousVersion) {
    installBoth({4, 74, 8702, 0}, {5, 0, 2919, 6307});
    // This successful read has to come before the value is removed, as it puts the version into
    // the object that the later reads fall back on.
    ASSERT_EQ(help.HHVersion(), "4.74.8702.00");
    unregisterComponent(kHHControl);

    // Created after the successful read, so the single expected box can only come from the reads
    // below.
    testing_support::ModalBoxAnswerer answerer;
    // The lookup does run and does fail, which shows the box, but the stored text is left alone
    // and returned.
    EXPECT_EQ(help.HHVersion(), "4.74.8702.00");
    // A version already known names its release without a lookup, so no message.
    EXPECT_EQ(help.HHFriendlyName(), "1.3");
    EXPECT_EQ(Seen(answerer), (std::vector<std::string>{Stop(kHHNotRegistered)}));
}

TEST_F(InstallationChecks, VerifyWithNothingInstalledRepeatsEachMessage) {
    testing_support::ModalBoxAnswerer answerer;
    // Codes inside the tables, so the verdict comes from the absent components and not from a bad
    // code.
    std::int32_t minHH = 16;
    std::int32_t minIE = 256;
    EXPECT_FALSE(help.HHVerifyMinConfig(minHH, minIE));
    // The release names find the versions still empty and look them up again.
    EXPECT_EQ(Seen(answerer),
              (std::vector<std::string>{Stop(kHHNotRegistered), Stop(kIENotRegistered),
                                        Stop(kHHNotRegistered), Stop(kIENotRegistered)}));
    EXPECT_EQ(HTMLHelpTestAccess::StoredHHVersion(help), "");
}

// The quotes stay part of the registered path, so no file of that name is found although the
// component exists without them. The message is therefore "not in its registered location" and not
// "not registered". A quoted short path can fare differently, as the path conversion test shows.
TEST_F(InstallationChecks, AQuotedPathWithoutShortNamesIsNotFound) {
    const std::string path = installFile("System/hhctrl.ocx", {4, 74, 8702, 0});
    registerComponent(kHHControl, "\"" + path + "\"");
    testing_support::ModalBoxAnswerer answerer;
    EXPECT_EQ(help.HHVersion(), "");
    EXPECT_EQ(Seen(answerer), (std::vector<std::string>{Stop(kHHNotThere)}));
}

// Platform and version decide together: version 4.0 gives 2 on platform 1 but 3 on platform 2. On
// platform 2, both 5.0 and 5.1 give 5. Combinations without an entry give 0, the same result as a
// failed version call.
TEST_F(InstallationChecks, OperatingSystemCodeFollowsTheTable) {
    struct Row {
        platform::DWORD platformId, major, minor;
        std::int32_t code;
    };
    const Row rows[] = {
        {1, 4, 0, 2}, {1, 4, 10, 4}, {1, 4, 90, 0}, {2, 3, 51, 1}, {2, 4, 0, 3},
        {2, 5, 0, 5}, {2, 5, 1, 5},  {2, 6, 1, 0},  {2, 10, 0, 0}, {0, 3, 10, 0},
    };
    for (const Row& row : rows) {
        platform::SetVersionAnswerForTesting(
            platform::VersionAnswer{row.platformId, row.major, row.minor, 1000});
        EXPECT_EQ(HTMLHelpTestAccess::GetOSVersionCode(help), row.code)
            << row.platformId << " " << row.major << "." << row.minor;
    }
    // Without a simulated answer the platform layer reports its own default system, which maps to
    // code 5.
    platform::SetVersionAnswerForTesting(std::nullopt);
    EXPECT_EQ(HTMLHelpTestAccess::GetOSVersionCode(help), 5);
    platform::SetVersionCallFailsForTesting(true);
    EXPECT_EQ(HTMLHelpTestAccess::GetOSVersionCode(help), 0);
}

TEST_F(InstallationChecks, ShortPathsBecomeLongOnEverySystem) {
    installFile("Program Files/HTML Help/hhctrl.ocx", {4, 74, 8702, 0});
    // Both folder names begin with the same six letters and so compete for PROGRA~1. The short
    // path must still lead to "Program Files".
    folder.write("Program Files (x86)/readme.txt");
    const std::string shortPath = programPath("PROGRA~1/HTMLHE~1/HHCTRL.OCX");
    const std::string longFolders = programPath("Program Files/HTML Help/");
    struct Row {
        platform::VersionAnswer system;
        std::string converted;
    };
    // The split agrees with the system codes: rows with code 4 or 5 convert the whole path, and
    // those with 1, 2, 3 or 0 walk the folders. Version 10.0 has no code, so it walks like the
    // older ones.
    const Row rows[] = {
        // Older systems walk the folders and keep the last name as written.
        {{1, 4, 0, 950}, longFolders + "HHCTRL.OCX"},
        {{2, 3, 51, 1057}, longFolders + "HHCTRL.OCX"},
        {{2, 4, 0, 1381}, longFolders + "HHCTRL.OCX"},
        {{2, 10, 0, 19041}, longFolders + "HHCTRL.OCX"},
        // The others convert the whole path.
        {{1, 4, 10, 1998}, longFolders + "hhctrl.ocx"},
        {{2, 5, 1, 2600}, longFolders + "hhctrl.ocx"},
    };
    registerComponent(kHHControl, shortPath);
    testing_support::ModalBoxAnswerer answerer;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.system.majorVersion);
        // Set before the calls below, because the reported system selects the way of converting.
        platform::SetVersionAnswerForTesting(row.system);
        EXPECT_EQ(HTMLHelpTestAccess::GetLongPath(help, shortPath), row.converted);
        // A short folder name that matches nothing gives an empty result on either route, not a
        // partly converted path.
        EXPECT_EQ(HTMLHelpTestAccess::GetLongPath(help, programPath("PROGRA~1/MISSIN~1/x.ocx")),
                  "");
        HTMLHelp fresh;
        // The version is found even where the last name stays "HHCTRL.OCX", so the file lookup
        // must ignore case.
        EXPECT_EQ(fresh.HHVersion(), "4.74.8702.00");
    }
    EXPECT_TRUE(answerer.boxes().empty());

    // Paths without "~" are never touched, quoted or not.
    const std::string quoted = "\"" + programPath("Program Files/HTML Help/hhctrl.ocx") + "\"";
    // The last row's system, 5.1, is still in force here. Its whole-path conversion fails on
    // quotes, so getting the text back unchanged shows that no conversion was tried.
    EXPECT_EQ(HTMLHelpTestAccess::GetLongPath(help, quoted), quoted);
    // The walk drops the quotes around a short path; whole-path conversion fails on them.
    platform::SetVersionAnswerForTesting(platform::VersionAnswer{2, 4, 0, 1381});
    EXPECT_EQ(HTMLHelpTestAccess::GetLongPath(help, "\"" + shortPath + "\""),
              longFolders + "HHCTRL.OCX");
    platform::SetVersionAnswerForTesting(platform::VersionAnswer{2, 5, 0, 2195});
    EXPECT_EQ(HTMLHelpTestAccess::GetLongPath(help, "\"" + shortPath + "\""), "");
}

TEST_F(InstallationChecks, TrimAtNullCutsAtTheFirstNul) {
    using namespace std::string_literals;
    // The s suffix keeps the characters after the NUL: the first text is 18 characters long and is
    // cut to 10. A plain literal converted to std::string would already end at the NUL, and the
    // row would test nothing.
    const std::pair<std::string, std::string> rows[] = {
        {"hhctrl.ocx\0garbage"s, "hhctrl.ocx"}, {"no nul", "no nul"}, {""s, ""}, {"\0x"s, ""}};
    for (const auto& [text, trimmed] : rows) {
        EXPECT_EQ(HTMLHelpTestAccess::TrimAtNull(help, text), trimmed);
    }
}

TEST_F(InstallationChecks, HHInstalledNeedsOnlyReadAccessToTheTypeLibraryKey) {
    EXPECT_FALSE(help.HHInstalled());
    EXPECT_FALSE(HTMLHelpTestAccess::RegistryKeyExists(help, "SOFTWARE\\Absent"));

    platform::HKEY key = 0;
    // Only the key is created, without values, because its presence alone makes HHInstalled true.
    ASSERT_EQ(platform::RegCreateKeyEx(platform::HKEY_LOCAL_MACHINE, kTypeLibrary, 0, nullptr, 0,
                                       platform::KEY_ALL_ACCESS, nullptr, &key, nullptr),
              platform::ERROR_SUCCESS);
    platform::RegCloseKey(key);
    EXPECT_TRUE(help.HHInstalled());
    {
        // The inner block ends the setting right after this one check. The key has to exist
        // beforehand, so that the check concerns opening it and not creating it.
        ScopedEnvironment readOnly("TAMRIX_REGISTRY_READONLY", "1");
        EXPECT_TRUE(help.HHInstalled());
    }
    // The same key seen through the classes root.
    ASSERT_EQ(platform::RegOpenKeyEx(platform::HKEY_CLASSES_ROOT,
                                     "TypeLib\\{ADB880A2-D8FF-11CF-9377-00AA003B7A11}", 0,
                                     platform::KEY_QUERY_VALUE, &key),
              platform::ERROR_SUCCESS);
    // The variable now holds a newly opened handle, which must be closed as well for the count in
    // TearDown to be zero.
    platform::RegCloseKey(key);
}

}  // namespace
