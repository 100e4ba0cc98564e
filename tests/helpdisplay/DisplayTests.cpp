// The Display operations and HHClose, seen at the viewer's entry point: which
// owner, file argument, command and record each passes, and what they refuse.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "helpclass/HTMLHelp.h"
#include "platform/helpviewer/HelpViewer.h"
#include "platform/paths/Paths.h"
#include "tests/helpdisplay/ViewerRecorder.h"
#include "tests/support/ModalBoxes.h"
#include "tests/support/TestEnvironment.h"

namespace {

using testing_support::ModalBoxAnswerer;
using testing_support::ViewerRecorder;
using HWND = HTMLHelp::HWND;

// One row for each Display operation, which lets the same checks run over all of them through a
// member pointer. The commands stand in the order the viewer must receive them.
struct Operation {
    // Also compared with the text of the warning about a missing calling window, so it must spell
    // the method's name exactly.
    const char* name;
    void (HTMLHelp::*call)(HWND&);
    std::vector<unsigned> commands;
    bool takesWindowType;  // file argument "file>window" when HHWindow is set
};

// Two rows stand out. HHDisplayKeyword makes two viewer calls, a topic first and then the lookup.
// Both lookups, keyword and ALink, leave the window type out of the file argument.
const std::vector<Operation>& Operations() {
    static const std::vector<Operation> operations = {
        {"HHDisplayTopicURL", &HTMLHelp::HHDisplayTopicURL, {platform::HH_DISPLAY_TOPIC}, true},
        {"HHDisplayTopicID", &HTMLHelp::HHDisplayTopicID, {platform::HH_HELP_CONTEXT}, true},
        {"HHDisplaySearch", &HTMLHelp::HHDisplaySearch, {platform::HH_DISPLAY_SEARCH}, true},
        {"HHDisplayKeyword",
         &HTMLHelp::HHDisplayKeyword,
         {platform::HH_DISPLAY_TOPIC, platform::HH_KEYWORD_LOOKUP},
         false},
        {"HHDisplayIndex", &HTMLHelp::HHDisplayIndex, {platform::HH_DISPLAY_INDEX}, true},
        {"HHDisplayContents", &HTMLHelp::HHDisplayContents, {platform::HH_DISPLAY_TOC}, true},
        {"HHDisplayALink", &HTMLHelp::HHDisplayALink, {platform::HH_ALINK_LOOKUP}, false},
    };
    return operations;
}

// Gives each test a recorder in place of the viewer, an empty application folder and one existing
// help file elsewhere. Tests therefore see the arguments of a call without a window being opened.
class DisplayTest : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("TAMRIX_REGISTRY_NO_SEED", "1", 1);
        platform::SetApplicationFolderForTesting(appFolder.host());
        // The file has to exist on disk, because the operations refuse a path that leads to no
        // file.
        files.write("docs/guide.chm");
        guide = files.program() + "\\docs\\guide.chm";
    }

    testing_support::PrivateRegistry registry;
    testing_support::TempFolder files;
    testing_support::TempFolder appFolder;
    ViewerRecorder viewer;
    HTMLHelp help;
    std::string guide;
};

TEST_F(DisplayTest, EachOperationCallsTheViewerAndKeepsTheHandle) {
    for (const char* window : {"", "Main"}) {
        for (const Operation& operation : Operations()) {
            SCOPED_TRACE(std::string(operation.name) + " window '" + window + "'");
            viewer.clear();
            // Set again in each round, so that no operation depends on what an earlier one left in
            // the property.
            help.CHMFile(guide);
            help.HHWindow(window);
            // A nonzero caller, although the expected owner is 0: with HHShowOnTop off, the
            // calling window must not be passed on.
            HWND caller = 77;
            ModalBoxAnswerer boxes;
            (help.*operation.call)(caller);

            // Guards the loop below, which reads the recorded calls by index.
            ASSERT_EQ(viewer.calls().size(), operation.commands.size());
            // With HHWindow set to Main the argument becomes the path followed by ">Main". For the
            // two lookups, or with an empty window type, it is the path alone.
            const std::string expectedFile =
                (operation.takesWindowType && *window) ? guide + ">" + window : guide;
            for (std::size_t i = 0; i < operation.commands.size(); ++i) {
                const auto& call = viewer.calls()[i];
                EXPECT_EQ(call.command, operation.commands[i]);
                EXPECT_EQ(call.owner, 0u) << "HHShowOnTop is false: no owner";
                EXPECT_EQ(call.file, expectedFile);
            }
            // For the keyword operation, which calls the viewer twice, the handle kept is the last
            // one.
            EXPECT_EQ(help.HHWndHandle(), viewer.lastHandle());
            EXPECT_TRUE(boxes.boxes().empty());
        }
    }
}

TEST_F(DisplayTest, ShowOnTopOwnsTheViewerByTheCallingWindow) {
    help.HHShowOnTop(true);
    for (const Operation& operation : Operations()) {
        SCOPED_TRACE(operation.name);
        viewer.clear();
        help.CHMFile(guide);
        HWND caller = 4242;
        (help.*operation.call)(caller);
        ASSERT_FALSE(viewer.calls().empty());
        // Checks each recorded call, so the topic that the keyword operation opens first must have
        // the same owner as the lookup.
        for (const auto& call : viewer.calls()) EXPECT_EQ(call.owner, 4242u);
    }
}

// The check for a calling window comes before the first viewer call. For HHDisplayKeyword this
// means that its opening topic does not appear either.
TEST_F(DisplayTest, ShowOnTopWithoutCallingWindowWarnsByNameAndOpensNothing) {
    help.HHShowOnTop(true);
    for (const Operation& operation : Operations()) {
        SCOPED_TRACE(operation.name);
        viewer.clear();
        help.CHMFile(guide);
        HWND none = 0;
        ModalBoxAnswerer boxes;
        (help.*operation.call)(none);
        EXPECT_TRUE(viewer.calls().empty()) << "not even the keyword lookup's default topic";
        ASSERT_EQ(boxes.boxes().size(), 1u);
        EXPECT_EQ(boxes.boxes()[0].title, "HTML Help Class");
        EXPECT_EQ(boxes.boxes()[0].icon, QMessageBox::Warning);
        EXPECT_EQ(boxes.boxes()[0].text.toStdString(),
                  std::string("The ") + operation.name +
                      " method was called without a form being specified, while HHShowOnTop was "
                      "set to True.");
    }
}

TEST_F(DisplayTest, CommandDataCarriesTopicContextNumberOrNothing) {
    HWND caller = 0;
    help.CHMFile(guide);
    help.HHTopicURL("html/intro.htm");
    // A negative number shows that the bits are passed unchanged: -7 in 32 bits is 0x100000000 - 7
    // = 0xFFFFFFF9.
    help.HHTopicID(-7);
    help.HHDisplayTopicURL(caller);
    help.HHDisplayTopicID(caller);
    help.HHDisplayIndex(caller);
    help.HHDisplayContents(caller);
    help.HHDisplayKeyword(caller);
    const auto& calls = viewer.calls();
    // Five operations give six calls, because HHDisplayKeyword adds its opening topic. Its two
    // calls have the indexes 4 and 5.
    ASSERT_EQ(calls.size(), 6u);
    EXPECT_EQ(calls[0].topic, "html/intro.htm");
    // Only the low 32 bits are compared, since data may be wider and its upper half depends on how
    // the negative number was extended.
    EXPECT_EQ(static_cast<std::uint32_t>(calls[1].data), 0xFFFFFFF9u);
    EXPECT_EQ(calls[2].data, 0u);
    EXPECT_EQ(calls[3].data, 0u);
    EXPECT_EQ(calls[4].command, platform::HH_DISPLAY_TOPIC);
    EXPECT_EQ(calls[4].data, 0u) << "the keyword lookup first opens the default topic";
}

TEST_F(DisplayTest, SearchRecordHasEmptyTextsNotNullPointers) {
    HWND caller = 0;
    help.CHMFile(guide);
    // Set so that the test can show where the window type goes: into the file argument, while the
    // record's own window text stays empty.
    help.HHWindow("Main");
    help.HHDisplaySearch(caller);
    ASSERT_EQ(viewer.calls().size(), 1u);
    const auto& call = viewer.calls()[0];
    ASSERT_TRUE(call.search.has_value());
    EXPECT_EQ(call.search->cbStruct, 32);
    EXPECT_EQ(call.search->fUniCodeStrings, 0);
    EXPECT_EQ(call.search->iProximity, 0);
    EXPECT_EQ(call.search->fStemmedSearch, 0);
    EXPECT_EQ(call.search->fTitleOnly, 0);
    EXPECT_EQ(call.search->fExecute, 1);
    // An empty text here is distinct from no text. The lookup record in the next test does the
    // opposite and passes null for texts that are empty.
    EXPECT_EQ(call.searchQuery, "");
    EXPECT_EQ(call.searchWindow, "") << "whatever HHWindow holds";
}

TEST_F(DisplayTest, LinkRecordPassesNullForEmptyTexts) {
    struct Case {
        const char* keyword;
        const char* url;
        const char* text;
        const char* title;
        const char* window;
        // nullopt stands for a null pointer in the record, which an empty text would not equal.
        testing_support::Text expectedUrl, expectedText, expectedTitle, expectedWindow;
    };
    // The first case leaves the four optional texts empty and expects null for each. The second
    // fills them and expects them unchanged. The third has a window type of blanks only, which
    // also becomes null, and an empty keyword.
    const std::vector<Case> cases = {
        {"energy", "", "", "", "", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"energy;Ising", "glossary.htm", "Nothing found", "Tamrix", "Main", "glossary.htm",
         "Nothing found", "Tamrix", "Main"},
        {"", "", "", "", "   ", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        for (bool alink : {false, true}) {
            SCOPED_TRACE(std::string(c.keyword) + (alink ? " (ALink)" : " (keyword)"));
            viewer.clear();
            help.CHMFile(guide);
            // The property that the operation must not use holds a decoy, so mixing up HHKeyword
            // and HHALink would show in linkKeywords.
            help.HHKeyword(alink ? "not this" : c.keyword);
            help.HHALink(alink ? c.keyword : "not this");
            help.HHDefaultURL(c.url);
            help.HHMsgText(c.text);
            help.HHMsgTitle(c.title);
            help.HHWindow(c.window);
            HWND caller = 0;
            if (alink) {
                help.HHDisplayALink(caller);
            } else {
                help.HHDisplayKeyword(caller);
            }
            // The link record belongs to the last call: the keyword operation has a topic call
            // before it, while ALink makes just the one.
            const auto& call = viewer.calls().back();
            ASSERT_TRUE(call.link.has_value());
            EXPECT_EQ(call.file, guide) << "lookups never name the window type in the file";
            EXPECT_EQ(call.link->cbStruct, 32);
            EXPECT_EQ(call.link->fReserved, 0);
            EXPECT_EQ(call.link->fIndexOnFail, 0);
            // Compared as a string even when empty: the keyword is the one text here that is not
            // turned into null.
            EXPECT_EQ(call.linkKeywords, std::string(c.keyword));
            EXPECT_EQ(call.linkUrl, c.expectedUrl);
            EXPECT_EQ(call.linkMsgText, c.expectedText);
            EXPECT_EQ(call.linkMsgTitle, c.expectedTitle);
            EXPECT_EQ(call.linkWindow, c.expectedWindow);
            // Null is used only in the record; the property itself keeps the empty text.
            EXPECT_EQ(help.HHDefaultURL(), c.url) << "properties still read as set";
        }
    }
}

// Blanks alone must not produce a file argument such as the path followed by ">   ".
TEST_F(DisplayTest, BlankWindowTypeCountsAsNone) {
    HWND caller = 0;
    help.CHMFile(guide);
    help.HHWindow("   ");
    help.HHDisplayContents(caller);
    ASSERT_EQ(viewer.calls().size(), 1u);
    EXPECT_EQ(viewer.calls()[0].file, guide);
}

TEST_F(DisplayTest, RefusedEndingStopsBeforeTheFileCheck) {
    struct Case {
        const char* file;
        const char* warning;
    };
    // The warning puts the name in front of a fixed text, so for an empty name it begins with a
    // space.
    for (const Case& c : {Case{"notes.txt", "notes.txt is not a valid HTML Help file."},
                          Case{"", " is not a valid HTML Help file."}}) {
        SCOPED_TRACE(c.file);
        viewer.clear();
        help.CHMFile(c.file);
        HWND caller = 0;
        ModalBoxAnswerer boxes;
        help.HHDisplayContents(caller);
        EXPECT_TRUE(viewer.calls().empty());
        ASSERT_EQ(boxes.boxes().size(), 1u) << "no missing-file warning after the ending check";
        EXPECT_EQ(boxes.boxes()[0].text.toStdString(), c.warning);
        // A bare name with an accepted ending is completed from the application folder; the
        // refusal comes before that step, so this one stays as given.
        EXPECT_EQ(help.CHMFile(), c.file) << "the name is not completed";
    }
}

TEST_F(DisplayTest, BareNameIsCompletedFromTheApplicationFolder) {
    appFolder.write("guide.chm");
    const std::string expected = appFolder.program() + "\\guide.chm";
    help.CHMFile("guide.chm");
    HWND caller = 0;
    help.HHDisplayIndex(caller);
    ASSERT_EQ(viewer.calls().size(), 1u);
    EXPECT_EQ(viewer.calls()[0].file, expected);
    // The completed path is written back to the property, so later reads and calls work with the
    // full path.
    EXPECT_EQ(help.CHMFile(), expected);
}

// Covers two kinds of failure, a file that does not exist and a viewer that opens nothing. Neither
// may replace the handle of the window opened before.
TEST_F(DisplayTest, FailedChecksAndFailedViewerKeepTheHandle) {
    HWND caller = 0;
    help.CHMFile(guide);
    help.HHDisplayContents(caller);
    const HWND opened = viewer.lastHandle();

    help.CHMFile(files.program() + "\\docs\\missing.chm");
    {
        // The inner block ends this answerer before the next one is created, so the missing-file
        // box is not counted in the final check.
        ModalBoxAnswerer boxes;
        help.HHDisplayContents(caller);
        EXPECT_EQ(boxes.boxes().size(), 1u);
    }
    help.CHMFile(guide);
    viewer.failEveryCall(true);
    ModalBoxAnswerer boxes;
    help.HHDisplayTopicURL(caller);
    help.HHDisplayKeyword(caller);
    // A handle overwritten with 0 would fail here and would also make the read show a warning,
    // which the next line would catch.
    EXPECT_EQ(help.HHWndHandle(), opened);
    EXPECT_TRUE(boxes.boxes().empty()) << "a failing viewer is skipped silently";
}

TEST_F(DisplayTest, CloseAsksTheViewerToCloseEverythingAndIgnoresFailure) {
    HWND caller = 0;
    help.CHMFile(guide);
    help.HHDisplayContents(caller);
    const HWND opened = viewer.lastHandle();
    // Drops the call that opened the contents, so the count below covers HHClose alone.
    viewer.clear();

    help.HHClose();
    ASSERT_EQ(viewer.calls().size(), 1u);
    const auto& call = viewer.calls()[0];
    EXPECT_EQ(call.owner, 0u);
    EXPECT_EQ(call.file, "") << "an empty text, not a null pointer";
    EXPECT_EQ(call.command, platform::HH_CLOSE_ALL);
    EXPECT_EQ(call.data, 0u);
    // Closing does not reset the handle, so a nonzero value does not mean that a window is still
    // open.
    EXPECT_EQ(help.HHWndHandle(), opened);

    // From here the viewer reports failure, and closing must neither throw nor show a box.
    viewer.failEveryCall(true);
    ModalBoxAnswerer boxes;
    EXPECT_NO_THROW(help.HHClose());
    HWND none = 0;
    // The same silence is expected of this operation when it is given no window.
    EXPECT_NO_THROW(help.HHDeleteJumpURLSysMenu(none));
    EXPECT_TRUE(boxes.boxes().empty());
}

}  // namespace
