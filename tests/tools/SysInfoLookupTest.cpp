// The About box's registry lookup and its start of the System Information
// tool, on a real registry store of the test's own.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

#include "platform/paths/Paths.h"
#include "platform/registry/Registry.h"
#include "tests/support/ModalBoxes.h"
#include "tests/support/TestEnvironment.h"
#include "tools/frmAbout.h"

namespace {

using namespace platform;

// Runs the About box's lookup against a private registry store and small shell scripts that stand
// for the tool. A test writes values with Set, then either calls GetKeyValue directly or lets
// StartSysInfo follow the values to a program. Success shows as a trace file left by the script
// and no message box; failure shows as one box with a fixed text. The fixture also compares the
// count of open registry handles before and after each test.
constexpr char ToolKey[] = "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO";
// The two keys differ in what their values hold: PATH under the tool key names the program itself,
// while MSINFO under this one names the folder that contains it.
constexpr char LocationKey[] = "SOFTWARE\\Microsoft\\Shared Tools Location";
constexpr char Unavailable[] = "System Information Is Unavailable At This Time";

// Sets an environment variable for the object's life.
class ScopedEnvironment {
  public:
    // Only the pointer to the name is kept, so the name must outlive the object; the callers pass
    // literals.
    ScopedEnvironment(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            // The old value is copied before setenv runs, since setenv may invalidate the text
            // getenv returned.
            previous_ = old;
            had_ = true;
        }
        setenv(name, value, 1);
    }
    ~ScopedEnvironment() {
        if (had_) {
            setenv(name_, previous_.c_str(), 1);
        } else {
            // A variable that was unset is removed again rather than left empty, as a program can
            // tell the two apart.
            unsetenv(name_);
        }
    }

  private:
    const char* name_;
    std::string previous_;
    bool had_ = false;
};

class SysInfoLookup : public ::testing::Test {
  public:
    // An empty machine hive: the store this test makes holds only what it writes.
    ScopedEnvironment noSeed_{"TAMRIX_REGISTRY_NO_SEED", "1"};
    // Must stay declared after noSeed_: members are built in order, so the setting is in place
    // before the store is made, and it outlasts the store on the way out.
    testing_support::PrivateRegistry registry_;
    testing_support::TempFolder folder_;
    int handlesBefore_ = OpenRegistryHandleCount();

    // A derived fixture that overrides this must call it, or its tests lose the check for handles
    // left open.
    void TearDown() override { EXPECT_EQ(OpenRegistryHandleCount(), handlesBefore_); }

    // Stores the bytes exactly as given, with no terminator added, so that cases can write odd
    // data. A failed ASSERT here leaves only this function, not the test that called it.
    static void Set(const char* key, const char* name, DWORD type, const std::string& bytes) {
        HKEY handle = 0;
        ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                 &handle, nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueEx(handle, name, 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                                static_cast<DWORD>(bytes.size())),
                  ERROR_SUCCESS);
        RegCloseKey(handle);
    }
    // A registry string normally includes its terminating zero in the stored size, so it is
    // appended explicitly; std::string would otherwise leave it out of size().
    static std::string Sz(const std::string& text) { return text + '\0'; }

    // A stand-in tool that leaves a file beside itself when it runs.
    std::filesystem::path Tool(const std::string& relative) {
        // The trace is named after the script's own path, so each tool leaves a separate file and
        // a test can tell which one ran.
        const auto path = folder_.write(relative, "#!/bin/sh\necho started > \"$0.ran\"\n");
        chmod(path.c_str(), 0755);
        return path;
    }
    static bool Ran(const std::filesystem::path& tool) {
        const std::filesystem::path trace = tool.string() + ".ran";
        // The tool runs as a process of its own and may finish after the call that started it. The
        // wait ends as soon as the trace exists, or after 6000 x 10 ms, one minute.
        for (int i = 0; i < 6000 && !std::filesystem::exists(trace); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return std::filesystem::exists(trace);
    }

    // StartSysInfo as the button runs it; the boxes it showed.
    std::vector<testing_support::SeenBox> StartSysInfo() {
        // Must exist before the call, because a modal box would otherwise wait for a user who is
        // not there.
        testing_support::ModalBoxAnswerer answerer;
        QPointer<frmAbout> about = new frmAbout;
        about->StartSysInfo();
        EXPECT_FALSE(about.isNull()) << "the box stays open";
        // The list is copied out, since the answerer goes away with this function.
        std::vector<testing_support::SeenBox> boxes = answerer.boxes();
        delete about.data();
        return boxes;
    }
};

TEST_F(SysInfoLookup, GetKeyValueReadsEachKindOfValue) {
    struct Case {
        const char* name;
        DWORD type;
        std::string bytes;
        bool found;
        std::string value;
    };
    const std::string longest(1023, 'a');
    // The limit counts stored bytes: 1023 letters with a terminator make 1024 and are read, while
    // 1024 letters with one make 1025 and fail with an empty value. One final zero at most is
    // dropped. Numbers are little-endian and unsigned: D2 04 00 00 is 0x04D2, or 1234. Other types
    // count as found but leave the caller's value as it was.
    const Case cases[] = {
        {"text", REG_SZ, Sz("Z:\\tools\\msinfo"), true, "Z:\\tools\\msinfo"},
        {"unterminated", REG_SZ, "abc", true, "abc"},
        {"only its terminator dropped", REG_SZ, std::string("ab\0\0", 4), true,
         std::string("ab\0", 3)},
        {"exactly 1024 bytes", REG_SZ, Sz(longest), true, longest},
        {"1024 bytes unterminated", REG_SZ, longest + "b", true, longest + "b"},
        {"1025 bytes", REG_SZ, Sz(longest + "b"), false, ""},
        {"number", REG_DWORD, std::string("\xD2\x04\0\0", 4), true, "1234"},
        {"largest number", REG_DWORD, std::string(4, '\xFF'), true, "4294967295"},
        {"expandable", REG_EXPAND_SZ, Sz("%TEMP%"), true, "passed in"},
        {"binary", REG_BINARY, "\x01\x02", true, "passed in"},
    };
    for (const Case& c : cases) {
        Set(ToolKey, c.name, c.type, c.bytes);
    }
    frmAbout about;
    for (const Case& c : cases) {
        HKEY root = HKEY_LOCAL_MACHINE;
        std::string key = ToolKey;
        std::string name = c.name;
        // A recognisable starting value shows whether the call wrote to it, cleared it or left it
        // alone.
        std::string value = "passed in";
        EXPECT_EQ(about.GetKeyValue(root, key, name, value), c.found) << c.name;
        EXPECT_EQ(value, c.value) << c.name;
        // Checked after each read as well as in TearDown, so that a leaked handle is tied to its
        // case.
        EXPECT_EQ(OpenRegistryHandleCount(), handlesBefore_) << c.name;
    }
}

TEST_F(SysInfoLookup, GetKeyValueFailsForMissingKeyOrValueAndRaisesForEmptyData) {
    Set(ToolKey, "PATH", REG_SZ, Sz("x"));
    Set(ToolKey, "empty", REG_SZ, "");
    frmAbout about;
    HKEY root = HKEY_LOCAL_MACHINE;
    struct Case {
        const char* key;
        const char* name;
    };
    // The first case lacks the whole key, the second only the value; both return false and clear
    // the caller's text.
    for (const Case& c : {Case{"SOFTWARE\\Nobody\\Here", "PATH"}, Case{ToolKey, "missing"}}) {
        std::string key = c.key;
        std::string name = c.name;
        std::string value = "passed in";
        EXPECT_FALSE(about.GetKeyValue(root, key, name, value)) << c.key << ' ' << c.name;
        EXPECT_EQ(value, "");
    }
    std::string key = ToolKey;
    std::string name = "empty";
    std::string value;
    EXPECT_THROW(about.GetKeyValue(root, key, name, value), EmptyRegistryValue);
    // The key must be closed on the way out of the exception too.
    EXPECT_EQ(OpenRegistryHandleCount(), handlesBefore_);
}

// A user who may not write the machine hive can still find the tool.
TEST_F(SysInfoLookup, GetKeyValueNeedsOnlyReadAccess) {
    Set(ToolKey, "PATH", REG_SZ, Sz("Z:\\tool"));
    // Set asks for full access, so the value has to be written before the hive becomes read-only.
    ScopedEnvironment readOnly("TAMRIX_REGISTRY_READONLY_HIVES", "HKLM");
    frmAbout about;
    HKEY root = HKEY_LOCAL_MACHINE;
    std::string key = ToolKey;
    std::string name = "PATH";
    std::string value;
    EXPECT_TRUE(about.GetKeyValue(root, key, name, value));
    EXPECT_EQ(value, "Z:\\tool");
}

TEST_F(SysInfoLookup, StartsTheToolNamedByEitherValue) {
    const auto named = Tool("bin/tamrix-sysinfo");
    Set(ToolKey, "PATH", REG_SZ, Sz(ToProgramPath(named)));
    EXPECT_TRUE(StartSysInfo().empty());
    EXPECT_TRUE(Ran(named));

    // Only the location value: its folder's MSINFO32.EXE is started.
    HKEY handle = 0;
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, ToolKey, 0, KEY_ALL_ACCESS, &handle), ERROR_SUCCESS);
    // PATH has to go first: while it is found, the location value is not looked at.
    RegDeleteValue(handle, "PATH");
    RegCloseKey(handle);
    const auto located = Tool("Shared Tools/MSINFO32.EXE");
    Set(LocationKey, "MSINFO", REG_SZ, Sz(ToProgramPath(folder_.host() / "Shared Tools")));
    EXPECT_TRUE(StartSysInfo().empty());
    EXPECT_TRUE(Ran(located));
}

// A blank in the application folder ("my apps") with a program planted under
// the part before it ("my"): the launcher splits as Windows does, so an
// unquoted command once ran the planted program with the rest as arguments.
class BlankInTheFolder : public SysInfoLookup {
  protected:
    void SetUp() override {
        // The planted script is the file "my" beside the folder "my apps", just what a path cut at
        // its first blank would name.
        planted_ = Tool("my");
        platform::SetApplicationFolderForTesting(folder_.host() / "my apps" / "tamrix");
    }
    void TearDown() override {
        // An empty path takes back the override, so later tests do not inherit this folder.
        platform::SetApplicationFolderForTesting({});
        EXPECT_FALSE(std::filesystem::exists(planted_.string() + ".ran"))
            << "the planted program ran";
        SysInfoLookup::TearDown();
    }
    std::filesystem::path planted_;
};

TEST_F(BlankInTheFolder, TheSeededToolIsNowQuotedAndStartsInsteadOfAPlantedProgram) {
    const auto tool = Tool("my apps/tamrix/tamrix-sysinfo");
    // Overrides the fixture's setting of 1 and must precede the new store. Both objects end with
    // the test in reverse order, the store before the setting.
    ScopedEnvironment seeded("TAMRIX_REGISTRY_NO_SEED", "0");
    testing_support::PrivateRegistry fresh;  // a new store, seeded now
    EXPECT_TRUE(StartSysInfo().empty());
    EXPECT_TRUE(Ran(tool));
}

TEST_F(BlankInTheFolder, TheLocatedToolIsNowQuotedAndStartsInsteadOfAPlantedProgram) {
    const auto tool = Tool("my apps/tamrix/MSINFO32.EXE");
    // PATH is absent here, so the command has to be built from this folder, blank included, and
    // MSINFO32.EXE.
    Set(LocationKey, "MSINFO", REG_SZ, Sz(ToProgramPath(folder_.host() / "my apps" / "tamrix")));
    EXPECT_TRUE(StartSysInfo().empty());
    EXPECT_TRUE(Ran(tool));
}

// Enter with the focus on "System Info..." once closed the box as OK does; it
// presses the focused button now, and the box stays open.
TEST_F(SysInfoLookup, EnterOnSystemInfoNowPressesItInsteadOfClosingTheBox) {
    testing_support::ModalBoxAnswerer answerer;
    QPointer<frmAbout> about = new frmAbout;
    about->show();
    auto* sysInfo = about->findChild<QPushButton*>("cmdSysInfo");
    sysInfo->setFocus();
    QApplication::processEvents();
    for (int key : {Qt::Key_Return, Qt::Key_Enter}) {
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(sysInfo, &down);
        QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
        QApplication::sendEvent(sysInfo, &up);
        QApplication::processEvents();
        // Runs any pending deletion now; otherwise a box that had closed itself would still exist
        // at the check below.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_FALSE(about.isNull()) << "closed by key " << key;
    }
    // Neither value is in this test's store: each press ends in the message.
    ASSERT_EQ(answerer.boxes().size(), 2u);
    EXPECT_EQ(answerer.boxes()[0].text, Unavailable);
    delete about.data();
}

TEST_F(SysInfoLookup, EveryFailureEndsInTheUnavailableMessage) {
    struct Case {
        const char* what;
        std::function<void(SysInfoLookup&)> arrange;
    };
    // Each case arranges one way for the lookup or the start to fail. The last stores an empty
    // PATH, for which GetKeyValue raises an exception, so StartSysInfo must turn that into the
    // message as well.
    const Case cases[] = {
        {"neither value", [](SysInfoLookup&) {}},
        {"tool path names no file",
         [](SysInfoLookup& t) {
             Set(ToolKey, "PATH", REG_SZ, Sz(t.folder_.program() + "\\no-such-tool"));
         }},
        {"tool path is not executable",
         [](SysInfoLookup& t) {
             // The file exists but is written without a chmod, unlike the scripts made by Tool, so
             // it lacks permission to run.
             Set(ToolKey, "PATH", REG_SZ, Sz(ToProgramPath(t.folder_.write("plain.txt"))));
         }},
        {"location without MSINFO32.EXE",
         [](SysInfoLookup& t) {
             // Writing a file is what creates the folder, so the location is real and only the
             // program in it is missing.
             t.folder_.write("empty/readme.txt");
             Set(LocationKey, "MSINFO", REG_SZ, Sz(t.folder_.program() + "\\empty"));
         }},
        // The first value is found, so the second is not tried even though it
        // would lead to a tool; the empty command then fails to start.
        {"tool value of another type",
         [](SysInfoLookup& t) {
             Set(ToolKey, "PATH", REG_EXPAND_SZ, Sz("%SYSTEMROOT%\\msinfo32.exe"));
             t.Tool("located/MSINFO32.EXE");
             Set(LocationKey, "MSINFO", REG_SZ, Sz(t.folder_.program() + "\\located"));
         }},
        {"tool value without data", [](SysInfoLookup&) { Set(ToolKey, "PATH", REG_SZ, ""); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a new store, made before arrange writes to it; a PATH left by an earlier
        // case would otherwise decide the later ones.
        testing_support::PrivateRegistry fresh;
        c.arrange(*this);
        const auto boxes = StartSysInfo();
        // Exactly one box: a failure must be neither silent nor reported twice, and the checks
        // below index the first entry.
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, Unavailable);
        EXPECT_EQ(boxes[0].title, "Tamrix");
        EXPECT_EQ(boxes[0].icon, QMessageBox::NoIcon);
        EXPECT_EQ(boxes[0].buttons, QStringList{"OK"});
    }
}

}  // namespace
