// The viewer on a real compiled help file built by chmcmd: every command and
// record, the windows it opens, the chooser, the fallbacks, popups, window
// menus and closing everything.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QWhatsThis>
#include <filesystem>
#include <string>

#include "platform/helpviewer/HelpViewer.h"
#include "platform/helpviewer/HelpViewerWindow.h"
#include "platform/paths/Paths.h"
#include "platform/ui/SystemMenu.h"
#include "platform/ui/UserInterface.h"
#include "tests/support/ModalBoxes.h"
#include "tests/support/TestEnvironment.h"

using namespace platform;
using testing_support::TempFolder;

namespace {

// HtmlHelp takes its last argument as an integer, whether it is a number or an address. Only the
// address is passed, so the string or record has to live until the call returns.
std::uintptr_t Data(const void* record) {
    return reinterpret_cast<std::uintptr_t>(record);
}

// Gives each test the compiled fixture file, a record of the links sent outside, and lookups from
// a window handle to the viewer's state and widgets.
class HelpViewer : public ::testing::Test {
  protected:
    void SetUp() override {
        host_ = std::filesystem::path(HELPVIEWER_FIXTURES) / "basic.chm";
        // A fatal failure here keeps the test body from running, so an absent fixture shows as one
        // clear failure.
        ASSERT_TRUE(std::filesystem::exists(host_)) << host_;
        file_ = ToProgramPath(host_);
        // Links to the outside are recorded instead of opened. The lambda holds this, so TearDown
        // has to replace it before the fixture goes.
        SetExternalLinkOpenerForTesting([this](const std::string& url) { opened_.push_back(url); });
    }
    // The windows close first and their pending deletions run next, while the recording opener is
    // still in place. Only then is the opener reset, so no window can reach a fixture that is
    // gone.
    void TearDown() override {
        HtmlHelp(0, "", HH_CLOSE_ALL, 0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SetExternalLinkOpenerForTesting({});
    }

    // Returns a copy of the state at the time of the call, so tests ask again after each action. A
    // handle that belongs to no open viewer gives nullopt.
    std::optional<HelpViewerInfo> Viewer(HWND handle) {
        for (auto& info : OpenHelpViewers())
            if (info.handle == handle) return info;
        return std::nullopt;
    }
    // The cast gives null when the handle belongs to another kind of window, such as a plain
    // widget.
    help::HelpViewerWindow* Window(HWND handle) {
        return qobject_cast<help::HelpViewerWindow*>(WindowFromHandle(handle));
    }
    QTextBrowser* Browser(HWND handle) { return Window(handle)->findChild<QTextBrowser*>("topic"); }

    // The same file in two forms: host_ is for the file system, file_ is the program path that
    // HtmlHelp expects. Passing host_ to HtmlHelp opens nothing, which one of the refusal cases
    // checks.
    std::filesystem::path host_;
    std::string file_;
    // Outside addresses in the order the viewer asked for them.
    std::vector<std::string> opened_;
};

// Each row opens a fresh viewer and checks topic, tab and caption together, since the file
// argument, the command and the data all have a say in them.
TEST_F(HelpViewer, DisplayCommandsOpenTopicAndTab) {
    struct Case {
        const char* name;
        // "::" introduces a topic inside the file and ">" a window type; an empty suffix leaves
        // both to the file's defaults.
        std::string suffix;  // added to the file argument
        unsigned command;
        // Read according to the command: the address of a topic path for HH_DISPLAY_TOPIC, where 0
        // asks for the default topic, and a plain number for HH_HELP_CONTEXT.
        std::uintptr_t data;
        const char* topic;
        const char* tab;
        const char* caption;
    };
    // The paths are given without a leading slash, in capitals or with a fragment, but the viewer
    // reports one form: "third.htm#part" and "/THIRD.HTM" both come back as "/third.htm".
    const char* second = "second.htm";
    const char* thirdCapitals = "/THIRD.HTM";
    const char* anchored = "third.htm#part";
    // A window type brings its own caption and default topic: ">wide" without a topic starts at
    // /second.htm instead of /intro.htm. An explicit context number still wins over that default,
    // so 2000 with ">wide" shows /third.htm.
    const Case cases[] = {
        {"contents", "", HH_DISPLAY_TOC, 0, "/intro.htm", "Contents", "Fixture Help"},
        {"index", "", HH_DISPLAY_INDEX, 0, "/intro.htm", "Index", "Fixture Help"},
        {"topic by path", "", HH_DISPLAY_TOPIC, Data(second), "/second.htm", "Contents",
         "Fixture Help"},
        {"path in other letter case", "", HH_DISPLAY_TOPIC, Data(thirdCapitals), "/third.htm",
         "Contents", "Fixture Help"},
        {"path with a fragment", "", HH_DISPLAY_TOPIC, Data(anchored), "/third.htm", "Contents",
         "Fixture Help"},
        {"default topic", "", HH_DISPLAY_TOPIC, 0, "/intro.htm", "Contents", "Fixture Help"},
        {"topic inside the file argument", "::/third.htm", HH_DISPLAY_TOPIC, 0, "/third.htm",
         "Contents", "Fixture Help"},
        {"window type's default topic", ">wide", HH_DISPLAY_TOPIC, 0, "/second.htm", "Contents",
         "Wide Fixture"},
        {"window type, contents", ">wide", HH_DISPLAY_TOC, 0, "/second.htm", "Contents",
         "Wide Fixture"},
        {"context number", "", HH_HELP_CONTEXT, 1002, "/second.htm", "Contents", "Fixture Help"},
        {"context number, window type", ">wide", HH_HELP_CONTEXT, 2000, "/third.htm", "Contents",
         "Wide Fixture"},
    };
    for (auto& c : cases) {
        std::string argument = file_ + c.suffix;
        HWND handle = HtmlHelp(0, argument.c_str(), c.command, c.data);
        ASSERT_NE(handle, 0u) << c.name;
        auto info = Viewer(handle);
        ASSERT_TRUE(info) << c.name;
        EXPECT_EQ(info->currentTopic, c.topic) << c.name;
        EXPECT_EQ(info->currentTab, c.tab) << c.name;
        EXPECT_EQ(info->caption, c.caption) << c.name;
        EXPECT_TRUE(info->navigationVisible) << c.name;
        EXPECT_EQ(info->owner, 0u) << c.name;
        EXPECT_EQ(OpenHelpViewers().size(), 1u) << c.name;
        // Without this the next row would reuse the window, which keeps its last topic, and a row
        // expecting the default topic would fail.
        HtmlHelp(0, "", HH_CLOSE_ALL, 0);
    }
}

// Every refusal has the same outward sign: the call returns 0 and neither a viewer nor a popup is
// left behind.
TEST_F(HelpViewer, WhatTheFileDoesNotHoldGivesZeroAndOpensNothing) {
    TempFolder folder;
    // The name ends in .chm but the content is plain text, so the extension alone must not be
    // enough to open a viewer.
    auto notHelp = folder.write("notes.chm", "this is not a compiled help file");
    std::string notHelpArgument = ToProgramPath(notHelp);
    std::string missingArgument = folder.program() + "\\missing.chm";
    const char* missing = "missing.htm";
    const char* outside = "../intro.htm";
    const char* web = "https://example.invalid/intro.htm";
    // The first field is the record's size as the caller states it. The working calls in the other
    // tests pass 32, so 31 here and 16 in the query below have to be refused before the rest is
    // used.
    HH_AKLINK wrongSize{31, 0, "energy", nullptr, nullptr, nullptr, nullptr, 0};
    HH_FTS_QUERY wrongQuery{16, 0, "energy", 0, 0, 0, 1, ""};
    struct Case {
        const char* name;
        const char* file;
        unsigned command;
        std::uintptr_t data;
    };
    // The rows fall into four groups: topics and numbers the file cannot resolve, file arguments
    // that lead to no help file, records that are absent or of the wrong size, and a command the
    // viewer does not know.
    const Case cases[] = {
        {"topic the file lacks", file_.c_str(), HH_DISPLAY_TOPIC, Data(missing)},
        {"topic above the file's root", file_.c_str(), HH_DISPLAY_TOPIC, Data(outside)},
        {"web address as topic", file_.c_str(), HH_DISPLAY_TOPIC, Data(web)},
        {"unmapped context number", file_.c_str(), HH_HELP_CONTEXT, 4242},
        {"context number zero", file_.c_str(), HH_HELP_CONTEXT, 0},
        {"missing help file", missingArgument.c_str(), HH_DISPLAY_TOC, 0},
        {"file that is no help file", notHelpArgument.c_str(), HH_DISPLAY_TOC, 0},
        {"null file argument", nullptr, HH_DISPLAY_TOC, 0},
        {"empty file argument", "", HH_DISPLAY_TOC, 0},
        {"host path instead of a program path", host_.c_str(), HH_DISPLAY_TOC, 0},
        {"search without its record", file_.c_str(), HH_DISPLAY_SEARCH, 0},
        {"search record of the wrong size", file_.c_str(), HH_DISPLAY_SEARCH, Data(&wrongQuery)},
        {"keyword lookup without its record", file_.c_str(), HH_KEYWORD_LOOKUP, 0},
        {"link record of the wrong size", file_.c_str(), HH_ALINK_LOOKUP, Data(&wrongSize)},
        {"popup without its record", nullptr, HH_DISPLAY_TEXT_POPUP, 0},
        {"unknown command", file_.c_str(), 99, 0},
    };
    // Nothing is closed between rows, so a window opened by mistake also fails the rows after it.
    for (auto& c : cases) {
        EXPECT_EQ(HtmlHelp(0, c.file, c.command, c.data), 0u) << c.name;
        EXPECT_TRUE(OpenHelpViewers().empty()) << c.name;
        EXPECT_TRUE(OpenHelpPopups().empty()) << c.name;
    }
}

// A window is found again by its help file together with its window type; only a new combination,
// or one whose window was closed, gives a new handle.
TEST_F(HelpViewer, OneWindowPerFileAndWindowType) {
    HWND contents = HtmlHelp(0, file_.c_str(), HH_DISPLAY_TOC, 0);
    const char* second = "second.htm";
    // This also moves the window to the second topic, which the check on the reused window below
    // relies on.
    EXPECT_EQ(HtmlHelp(0, file_.c_str(), HH_DISPLAY_TOPIC, Data(second)), contents);
    // The file's default window is "main", so naming it reaches the same window.
    EXPECT_EQ(HtmlHelp(0, (file_ + ">main").c_str(), HH_DISPLAY_INDEX, 0), contents);
    // HH_DISPLAY_INDEX names no topic, so on an existing window it switches the tab and leaves the
    // page alone. Only a new window falls back to the default topic.
    EXPECT_EQ(Viewer(contents)->currentTopic, "/second.htm") << "a reused window keeps its topic";
    EXPECT_EQ(Viewer(contents)->currentTab, "Index");

    HWND wide = HtmlHelp(0, (file_ + ">wide").c_str(), HH_DISPLAY_TOC, 0);
    EXPECT_NE(wide, contents);
    // Window type names are matched without regard to letter case, so ">WIDE" must not open a
    // second window.
    EXPECT_EQ(HtmlHelp(0, (file_ + ">WIDE").c_str(), HH_DISPLAY_TOC, 0), wide);

    TempFolder folder;
    auto copy = folder.host() / "copy.chm";
    // The copy has the same content and the same default window type, so only its path tells it
    // apart. With the main and the wide window that makes three.
    std::filesystem::copy_file(host_, copy);
    HWND other = HtmlHelp(0, ToProgramPath(copy).c_str(), HH_DISPLAY_TOC, 0);
    EXPECT_NE(other, contents);
    EXPECT_EQ(OpenHelpViewers().size(), 3u);

    // A window the user closed is not reused.
    WindowFromHandle(contents)->close();
    // Runs any deletion the close has put off, so the reopening below meets a state in which the
    // old window is really gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    HWND reopened = HtmlHelp(0, file_.c_str(), HH_DISPLAY_TOC, 0);
    EXPECT_NE(reopened, 0u);
    EXPECT_NE(reopened, contents);
    // The closed window stood at /second.htm; starting at /intro.htm shows that its state went
    // with it.
    EXPECT_EQ(Viewer(reopened)->currentTopic, "/intro.htm");
}

TEST_F(HelpViewer, OwnerKeepsTheViewerAboveIt) {
    QWidget owner;
    owner.show();
    HWND ownerHandle = WindowHandle(&owner);
    HWND handle = HtmlHelp(ownerHandle, file_.c_str(), HH_DISPLAY_TOC, 0);
    ASSERT_NE(handle, 0u);
    EXPECT_EQ(Viewer(handle)->owner, ownerHandle);
    EXPECT_EQ(WindowFromHandle(handle)->parentWidget(), &owner);
    // A widget with a parent is normally drawn inside it. The viewer has to stay a window of its
    // own and use the parent only as its owner.
    EXPECT_TRUE(WindowFromHandle(handle)->isWindow());
    // Asked again without an owner, the same window becomes one of its own.
    EXPECT_EQ(HtmlHelp(0, file_.c_str(), HH_DISPLAY_TOC, 0), handle);
    EXPECT_EQ(Viewer(handle)->owner, 0u);
    EXPECT_EQ(WindowFromHandle(handle)->parentWidget(), nullptr);
    // Qt hides a widget when its parent changes, so the viewer has to be shown again after it is
    // detached from its owner.
    EXPECT_TRUE(WindowFromHandle(handle)->isVisible());
}

// A search opens the viewer even when it finds nothing; the outcome is told by the result list and
// the status line, not by the returned handle.
TEST_F(HelpViewer, SearchListsTopicsByTitleOrSaysThatNoneWasFound) {
    const std::string none = "No topics found";
    struct Case {
        const char* query;
        // 1 runs the query at once; 0 opens the Search tab without running it, so both results and
        // status stay empty.
        std::int32_t execute;
        std::vector<std::string> titles;
        std::string status;
    };
    // All words of a query have to occur in the same topic: "metropolis" and "zebraword" each find
    // a page alone, but together they find none. Letter case does not matter, and results come by
    // weight, which is why the third page stands before the second for "temperature".
    const Case cases[] = {
        {"zebraword", 1, {"Second Page"}, ""},
        {"TEMPERATURE metropolis", 1, {"Third Page"}, ""},
        {"welcome", 1, {"Introduction"}, ""},
        {"metropolis zebraword", 1, {}, none},
        {"temperature", 1, {"Third Page", "Second Page"}, ""},  // the topic using it most first
        {"scripted", 1, {}, none},  // inside a script, never shown, so never found
        // Each word of a hyphenated name, and the name whole.
        {"Lennard", 1, {"Second Page"}, ""},
        {"jones", 1, {"Second Page"}, ""},
        {"Lennard-Jones", 1, {"Second Page"}, ""},
        {"zebraword", 0, {}, ""},  // not run: nothing to say
        {"", 1, {}, ""},
    };
    for (auto& c : cases) {
        // 32 is the record's size in the 32-bit Win32 layout, eight fields of four bytes. It is
        // written out because sizeof would give another number where pointers are wider.
        HH_FTS_QUERY query{32, 0, c.query, 0, 0, 0, c.execute, ""};
        HWND handle = HtmlHelp(0, file_.c_str(), HH_DISPLAY_SEARCH, Data(&query));
        ASSERT_NE(handle, 0u) << c.query;
        auto info = Viewer(handle);
        EXPECT_EQ(info->currentTab, "Search") << c.query;
        EXPECT_EQ(info->searchResults, c.titles) << c.query;
        EXPECT_EQ(Window(handle)->searchStatus(), c.status) << c.query;
        // Qt keeps override cursors on a stack for the whole application, so one left behind would
        // show over every window.
        EXPECT_EQ(QApplication::overrideCursor(), nullptr)
            << c.query << ": the busy pointer of the first search is gone";
        HtmlHelp(0, "", HH_CLOSE_ALL, 0);
    }
}

// The number of different topics found decides what happens: one is shown directly, several open
// the chooser over the default topic, and none falls back to the record's URL.
TEST_F(HelpViewer, KeywordAndAssociativeLookups) {
    struct Case {
        const char* name;
        unsigned command;
        const char* keywords;
        const char* url;
        const char* window;
        const char* topic;  // shown topic, or the default when a chooser opens
        // Titles offered by the chooser in their order; empty where no chooser may appear.
        std::vector<std::string> chooser;
        const char* caption;
    };
    // Keywords are split at semicolons, trimmed and compared without regard to case. "energy;
    // ;energy" has a blank part, which is dropped, and two equal ones that lead to the same topic,
    // so one topic remains and no chooser opens. "energy" is an index keyword but no link name, so
    // HH_ALINK_LOOKUP with it has to take the URL.
    const Case cases[] = {
        {"one keyword, one topic",
         HH_KEYWORD_LOOKUP,
         "energy",
         nullptr,
         nullptr,
         "/second.htm",
         {},
         "Fixture Help"},
        {"keyword in other case and blanks",
         HH_KEYWORD_LOOKUP,
         "  WELCOME ",
         nullptr,
         nullptr,
         "/intro.htm",
         {},
         "Fixture Help"},
        {"keyword with two topics",
         HH_KEYWORD_LOOKUP,
         "temperature",
         nullptr,
         nullptr,
         "/intro.htm",
         {"Second Page", "Third Page"},
         "Fixture Help"},
        {"two keywords",
         HH_KEYWORD_LOOKUP,
         "welcome;energy",
         nullptr,
         nullptr,
         "/intro.htm",
         {"Introduction", "Second Page"},
         "Fixture Help"},
        {"keywords sharing their topic",
         HH_KEYWORD_LOOKUP,
         "energy; ;energy",
         nullptr,
         nullptr,
         "/second.htm",
         {},
         "Fixture Help"},
        {"unknown keyword, default url",
         HH_KEYWORD_LOOKUP,
         "nothing",
         "third.htm",
         nullptr,
         "/third.htm",
         {},
         "Fixture Help"},
        {"window type in the record",
         HH_KEYWORD_LOOKUP,
         "energy",
         nullptr,
         "wide",
         "/second.htm",
         {},
         "Wide Fixture"},
        {"link with two topics",
         HH_ALINK_LOOKUP,
         "Shared",
         nullptr,
         nullptr,
         "/intro.htm",
         {"Second Page", "Third Page"},
         "Fixture Help"},
        {"link with one topic",
         HH_ALINK_LOOKUP,
         "onlythird",
         nullptr,
         nullptr,
         "/third.htm",
         {},
         "Fixture Help"},
        {"unknown link, default url",
         HH_ALINK_LOOKUP,
         "energy",
         "/second.htm",
         nullptr,
         "/second.htm",
         {},
         "Fixture Help"},
    };
    for (auto& c : cases) {
        // The fields go by position: size, a reserved one, keywords, URL, message text, message
        // title, window type and a last flag. The window type in the record does the same work as
        // ">wide" after the file name.
        HH_AKLINK link{32, 0, c.keywords, c.url, nullptr, nullptr, c.window, 0};
        HWND handle = HtmlHelp(0, file_.c_str(), c.command, Data(&link));
        ASSERT_NE(handle, 0u) << c.name;
        auto info = Viewer(handle);
        ASSERT_TRUE(info) << c.name;
        EXPECT_EQ(info->currentTopic, c.topic) << c.name;
        EXPECT_EQ(info->chooserTopics, c.chooser) << c.name;
        EXPECT_EQ(info->caption, c.caption) << c.name;
        HtmlHelp(0, "", HH_CLOSE_ALL, 0);
    }
}

// When neither the keywords nor the URL lead to a topic, the message is the last resort. The call
// returns 0 whether or not a message was shown, and no viewer stays open.
TEST_F(HelpViewer, LookupsThatFindNothing) {
    struct Case {
        const char* name;
        unsigned command;
        const char* keywords;
        const char* url;
        const char* text;
        const char* title;
        // Title and text of each message box expected; an empty list means the lookup has to fail
        // silently.
        std::vector<std::pair<std::string, std::string>> boxes;
    };
    // The second row walks the whole chain: the link name is unknown, the file lacks gone.htm, and
    // only then does the message appear. A list of blanks and a null list count as finding
    // nothing.
    const Case cases[] = {
        {"message under its title",
         HH_KEYWORD_LOOKUP,
         "nothing",
         nullptr,
         "No topic found.",
         "Lookup",
         {{"Lookup", "No topic found."}}},
        {"default url the file lacks, then the message",
         HH_ALINK_LOOKUP,
         "nothing",
         "gone.htm",
         "Not here.",
         "Links",
         {{"Links", "Not here."}}},
        {"nothing to show", HH_KEYWORD_LOOKUP, "nothing", nullptr, nullptr, nullptr, {}},
        {"keyword is not a link name", HH_ALINK_LOOKUP, "energy", nullptr, nullptr, nullptr, {}},
        {"empty keyword list", HH_KEYWORD_LOOKUP, " ; ", nullptr, nullptr, nullptr, {}},
        {"null keyword list", HH_KEYWORD_LOOKUP, nullptr, nullptr, nullptr, nullptr, {}},
    };
    for (auto& c : cases) {
        // Has to exist before the call, since a modal box would otherwise wait for a user and hold
        // up the test.
        testing_support::ModalBoxAnswerer answerer;
        HH_AKLINK link{32, 0, c.keywords, c.url, c.text, c.title, nullptr, 0};
        EXPECT_EQ(HtmlHelp(0, file_.c_str(), c.command, Data(&link)), 0u) << c.name;
        EXPECT_TRUE(OpenHelpViewers().empty()) << c.name;
        // Fatal, because the loop below uses the expected count to index the boxes that really
        // appeared.
        ASSERT_EQ(answerer.boxes().size(), c.boxes.size()) << c.name;
        for (std::size_t i = 0; i < c.boxes.size(); ++i) {
            EXPECT_EQ(answerer.boxes()[i].title.toStdString(), c.boxes[i].first) << c.name;
            EXPECT_EQ(answerer.boxes()[i].text.toStdString(), c.boxes[i].second) << c.name;
        }
    }
}

TEST_F(HelpViewer, ChooserDisplaysThePickedTopic) {
    HH_AKLINK link{32, 0, "temperature", nullptr, nullptr, nullptr, nullptr, 0};
    HWND handle = HtmlHelp(0, file_.c_str(), HH_KEYWORD_LOOKUP, Data(&link));
    ASSERT_NE(handle, 0u);
    // The chooser is a child of the viewer window, so it is looked up there by its object name.
    auto* chooser = WindowFromHandle(handle)->findChild<QDialog*>("TopicsFound");
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(chooser->windowTitle(), "Topics Found");
    EXPECT_TRUE(chooser->isVisible());
    // Row 1 is the second title, "Third Page", in the order the lookup test expects for
    // "temperature".
    chooser->findChild<QListWidget*>("chooserTopics")->setCurrentRow(1);
    chooser->findChild<QPushButton*>("display")->click();
    EXPECT_EQ(Viewer(handle)->currentTopic, "/third.htm");
    // Picking a topic also has to end the chooser; otherwise the viewer would still report its
    // titles.
    EXPECT_TRUE(Viewer(handle)->chooserTopics.empty());
}

// Follows one viewer through a long series of steps. Each part starts from the topic the part
// before it left, so moving or adding a step changes what the later checks should expect.
TEST_F(HelpViewer, TopicPaneLinksHistoryAndResources) {
    HWND handle = HtmlHelp(0, file_.c_str(), HH_DISPLAY_TOC, 0);
    auto* browser = Browser(handle);
    EXPECT_EQ(browser->toPlainText().contains("scripted"), false)
        << "script code must not run or show";
    EXPECT_TRUE(browser->toPlainText().contains("fixture introduction"));
    // The page's style sheet names no type; its heading colour still applies.
    auto heading = browser->document()->firstBlock().begin().fragment().charFormat();
    // The colour is read from the laid-out text, so this fails if the style sheet was loaded but
    // not applied.
    EXPECT_EQ(heading.foreground().color(), QColor("#a02020"));
    EXPECT_TRUE(opened_.empty()) << "showing a page opens nothing outside";

    // Pictures and styles come from inside the file; nothing from outside.
    auto image = QImage::fromData(
        browser->loadResource(QTextDocument::ImageResource, QUrl("dot.png")).toByteArray());
    // Decoding the picture to its size of 4 by 4 shows that its bytes came out of the help file
    // whole.
    EXPECT_EQ(image.size(), QSize(4, 4));
    EXPECT_TRUE(browser->loadResource(QTextDocument::StyleSheetResource, QUrl("style.css"))
                    .toString()
                    .contains("#a02020"));
    // An invalid QVariant means the browser gets no data at all: an outside address is refused,
    // and so is a name the file does not hold.
    EXPECT_FALSE(
        browser->loadResource(QTextDocument::ImageResource, QUrl("https://example.invalid/x.png"))
            .isValid());
    EXPECT_FALSE(
        browser->loadResource(QTextDocument::ImageResource, QUrl("missing.png")).isValid());

    auto* contents = WindowFromHandle(handle)->findChild<QTreeWidget*>("contents");
    ASSERT_NE(contents->currentItem(), nullptr);
    EXPECT_EQ(contents->currentItem()->text(0), "Introduction")
        << "the contents follow the topic shown";
    // Emitting the signal stands for a click on the link and needs no mouse position in the
    // laid-out page.
    emit browser->anchorClicked(QUrl("second.htm"));
    EXPECT_EQ(Viewer(handle)->currentTopic, "/second.htm");
    EXPECT_EQ(contents->currentItem()->text(0), "Second page");
    // An outside link goes to the opener and leaves the viewer on its topic.
    emit browser->anchorClicked(QUrl("https://example.invalid/outside"));
    EXPECT_EQ(opened_, std::vector<std::string>{"https://example.invalid/outside"});
    EXPECT_EQ(Viewer(handle)->currentTopic, "/second.htm");
    // Neither a script address nor an unknown topic may reach the opener or change the page, so
    // the count stays at the one link from before.
    emit browser->anchorClicked(QUrl("javascript:alert(1)"));
    emit browser->anchorClicked(QUrl("missing.htm"));
    EXPECT_EQ(opened_.size(), 1u);
    EXPECT_EQ(Viewer(handle)->currentTopic, "/second.htm");

    // Finds a command by its object name, whichever menu or toolbar holds it. FAIL leaves only the
    // lambda, so the test goes on to its next check after an unknown name.
    auto trigger = [&](const char* name) {
        for (auto* action : WindowFromHandle(handle)->findChildren<QAction*>())
            if (action->objectName() == name) return action->trigger();
        FAIL() << name;
    };
    // The history holds /intro.htm and /second.htm. One step back reaches the introduction, so the
    // refused links above have left no entry of their own.
    trigger("back");
    EXPECT_EQ(Viewer(handle)->currentTopic, "/intro.htm");
    trigger("forward");
    EXPECT_EQ(Viewer(handle)->currentTopic, "/second.htm");
    trigger("home");
    EXPECT_EQ(Viewer(handle)->currentTopic, "/intro.htm");
    trigger("hideNavigation");
    EXPECT_FALSE(Viewer(handle)->navigationVisible);
    // Asking for a tab brings the navigation back.
    HtmlHelp(0, file_.c_str(), HH_DISPLAY_INDEX, 0);
    // The window was reused with its navigation hidden; a request for a tab has to show it, or the
    // tab could not be seen.
    EXPECT_TRUE(Viewer(handle)->navigationVisible);

    // Contents and index entries open their topics.
    auto* window = WindowFromHandle(handle);
    auto* index = window->findChild<QListWidget*>("indexList");
    ASSERT_EQ(index->count(), 3);
    // An index entry follows the same rule as a keyword lookup: one topic opens directly, several
    // open the chooser.
    emit index->itemActivated(index->item(0));  // energy: one topic
    EXPECT_EQ(Viewer(handle)->currentTopic, "/second.htm");
    emit index->itemActivated(index->item(1));  // temperature: two topics
    EXPECT_EQ(Viewer(handle)->chooserTopics,
              (std::vector<std::string>{"Second Page", "Third Page"}));
}

// The item list behind the window menu can be read and changed through the Win32 calls, and the
// visible menu has to follow it.
TEST_F(HelpViewer, WindowMenuAndContextHelp) {
    HWND handle = HtmlHelp(0, file_.c_str(), HH_DISPLAY_TOC, 0);
    auto* window = WindowFromHandle(handle);
    auto items = SystemMenuItems(window);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].command, 0xEFFFu);
    EXPECT_EQ(items[0].text, "Jump to URL...");
    auto* menu = window->findChild<QMenu*>("windowMenu");
    // The menu is brought up to date when it is about to open, so the signal has to be sent before
    // its actions are read, here and again after the deletion.
    emit menu->aboutToShow();
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text(), "Jump to URL...");

    // With false the call returns a handle for changing the menu. With true, further down, it
    // restores the original items and returns 0 instead.
    HMENU systemMenu = GetSystemMenu(handle, false);
    ASSERT_NE(systemMenu, 0u);
    EXPECT_FALSE(DeleteMenu(systemMenu, 0xF060, MF_BYCOMMAND)) << "no such item";
    EXPECT_TRUE(DeleteMenu(systemMenu, 0xEFFF, MF_BYCOMMAND));
    EXPECT_TRUE(SystemMenuItems(window).empty());
    // Deleting reports whether an item was removed, so a second attempt with the same number is
    // false.
    EXPECT_FALSE(DeleteMenu(systemMenu, 0xEFFF, MF_BYCOMMAND)) << "already gone";
    emit menu->aboutToShow();
    EXPECT_TRUE(menu->actions().isEmpty());
    EXPECT_EQ(GetSystemMenu(handle, true), 0u);
    EXPECT_EQ(SystemMenuItems(window).size(), 1u) << "a reset brings the item back";

    EXPECT_EQ(GetSystemMenu(0, false), 0u);
    EXPECT_FALSE(DeleteMenu(0, 0xEFFF, MF_BYCOMMAND));
    // An ordinary widget, not a viewer: it has a menu handle, but the viewer's jump item must not
    // be found there.
    QWidget plain;
    HMENU plainMenu = GetSystemMenu(WindowHandle(&plain), false);
    EXPECT_NE(plainMenu, 0u) << "every window has a window menu, if an empty one";
    EXPECT_FALSE(DeleteMenu(plainMenu, 0xEFFF, MF_BYCOMMAND));

    auto* viewer = Window(handle);
    // The typed address goes the same way as a clicked link: a name inside the file changes the
    // topic, an outside one goes to the opener.
    viewer->jumpToUrl("third.htm");
    EXPECT_EQ(Viewer(handle)->currentTopic, "/third.htm");
    viewer->jumpToUrl("https://example.invalid/page");
    EXPECT_EQ(opened_, std::vector<std::string>{"https://example.invalid/page"});

    struct Case {
        const char* name;
        HWND window;
        std::uint32_t message;
        std::uintptr_t command;
        bool whatsThis;
    };
    // Windows uses the low four bits of a system command for itself, so they have to be masked off
    // before comparing; SC_CONTEXTHELP | 2 still counts. The command number has a meaning only
    // together with WM_SYSCOMMAND, which the row with another message checks.
    const Case cases[] = {
        {"context help", handle, WM_SYSCOMMAND, SC_CONTEXTHELP, true},
        {"context help with the system's low bits", handle, WM_SYSCOMMAND, SC_CONTEXTHELP | 2,
         true},
        {"another system command", handle, WM_SYSCOMMAND, 0xF060, false},
        {"another message", handle, 0x0010, SC_CONTEXTHELP, false},
        {"no window", 0, WM_SYSCOMMAND, SC_CONTEXTHELP, false},
    };
    for (auto& c : cases) {
        EXPECT_EQ(DefWindowProc(c.window, c.message, c.command, 0), 0) << c.name;
        EXPECT_EQ(QWhatsThis::inWhatsThisMode(), c.whatsThis) << c.name;
        // The mode belongs to the whole application, so it has to end here or the next row would
        // find it already on.
        QWhatsThis::leaveWhatsThisMode();
    }
}

// Each row gives a popup record and the look it should lead to, checking both the reported state
// and the label on screen.
TEST_F(HelpViewer, TextPopups) {
    std::string popupFile = file_ + "::/popups.txt";
    struct Case {
        const char* name;
        const char* file;
        // 0 takes the text from the record itself; another number picks that topic from the popup
        // file named in the file argument.
        std::uint32_t id;
        const char* text;
        // A COLORREF holds red in its lowest byte, so 0x000000FF is red and 0x00FFFF00 is cyan.
        COLORREF foreground, background;
        // -1 on a side asks for the default margin, which is 8.
        RECT margins;
        // Family, size, character set and styles, separated by commas. Parts at the end may be
        // left out, and an empty string gives Arial at 10 points.
        const char* font;
        const char* shownText;
        COLORREF shownForeground, shownBackground;  // 0xFFFFFFFF: the platform's own pair
        RECT shownMargins;
        const char* family;
        int size;
        bool bold, italic, underline;
    };
    // Lies outside the range of real colours, which use only the lower 24 bits, so it cannot be
    // mistaken for an expected one.
    constexpr COLORREF kPlatform = 0xFFFFFFFF;
    // Foreground 0 and background 0 together mean that no colours were chosen, since black on
    // black could not be read. Black alone is a real choice: topic 1 has foreground 0 on
    // 0x00C0FFFF and keeps both.
    const Case cases[] = {
        {"literal text, all styles",
         nullptr,
         0,
         "Plain <b>words</b>",
         0x000000FF,
         0x00FFFF00,
         {-1, -1, -1, -1},
         "Arial, 10, ascii, Bold Italic Underline",
         "Plain <b>words</b>",
         0x000000FF,
         0x00FFFF00,
         {8, 8, 8, 8},
         "Arial",
         10,
         true,
         true,
         true},
        {"start values: colours 0 and 0",
         nullptr,
         0,
         "Hello",
         0,
         0,
         {-1, -1, -1, -1},
         "Arial, 10, ascii, ",
         "Hello",
         kPlatform,
         kPlatform,
         {8, 8, 8, 8},
         "Arial",
         10,
         false,
         false,
         false},
        {"margins and a shorter font",
         nullptr,
         0,
         "Hi",
         0x00102030,
         0x00FFFFFF,
         {3, 4, 5, 6},
         "Courier, 14",
         "Hi",
         0x00102030,
         0x00FFFFFF,
         {3, 4, 5, 6},
         "Courier",
         14,
         false,
         false,
         false},
        {"topic 1 of the popup file",
         popupFile.c_str(),
         1,
         nullptr,
         0x00000000,
         0x00C0FFFF,
         {-1, -1, -1, -1},
         "Arial, 12, ascii, Bold Underline",
         "First popup text.\nSecond line of first.",
         0x00000000,
         0x00C0FFFF,
         {8, 8, 8, 8},
         "Arial",
         12,
         true,
         false,
         true},
        {"markup in a popup file stays text",
         popupFile.c_str(),
         2,
         nullptr,
         0,
         0x00FFFFFF,
         {-1, -1, -1, -1},
         "",
         "Second popup <b>not bold</b>.",
         0,
         0x00FFFFFF,
         {8, 8, 8, 8},
         "Arial",
         10,
         false,
         false,
         false},
    };
    for (auto& c : cases) {
        // 52 is the record's size in the 32-bit Win32 layout: four fields of 4 bytes, 8 for the
        // point, 4 for each colour, 16 for the margins and 4 for the font, or 16 + 8 + 8 + 16 + 4.
        HH_POPUP record{52,           nullptr,      c.id,      c.text, {120, 90},
                        c.foreground, c.background, c.margins, c.font};
        HWND handle = HtmlHelp(0, c.file, HH_DISPLAY_TEXT_POPUP, Data(&record));
        ASSERT_NE(handle, 0u) << c.name;
        auto popups = OpenHelpPopups();
        // No row closes its popup, so a count of one also shows that each new popup replaces the
        // one before.
        ASSERT_EQ(popups.size(), 1u) << c.name;
        auto& popup = popups[0];
        EXPECT_EQ(popup.handle, handle) << c.name;
        EXPECT_EQ(popup.text, c.shownText) << c.name;
        if (c.shownForeground == kPlatform) {
            // The platform's colours depend on its theme, so the test can only ask that the two
            // differ.
            EXPECT_NE(popup.foreground, popup.background)
                << c.name << ": the text must be readable";
        } else {
            EXPECT_EQ(popup.foreground, c.shownForeground) << c.name;
            EXPECT_EQ(popup.background, c.shownBackground) << c.name;
        }
        EXPECT_EQ(popup.margins.left, c.shownMargins.left) << c.name;
        EXPECT_EQ(popup.margins.top, c.shownMargins.top) << c.name;
        EXPECT_EQ(popup.margins.right, c.shownMargins.right) << c.name;
        EXPECT_EQ(popup.margins.bottom, c.shownMargins.bottom) << c.name;
        EXPECT_EQ(popup.fontFamily, c.family) << c.name;
        EXPECT_EQ(popup.pointSize, c.size) << c.name;
        EXPECT_EQ(popup.bold, c.bold) << c.name;
        EXPECT_EQ(popup.italic, c.italic) << c.name;
        EXPECT_EQ(popup.underline, c.underline) << c.name;
        EXPECT_EQ(popup.position.x, 120) << c.name;
        EXPECT_EQ(popup.position.y, 90) << c.name;
        auto* label = WindowFromHandle(handle)->findChild<QLabel*>("popupText");
        ASSERT_NE(label, nullptr);
        // By default a QLabel guesses whether its text is markup and would show "<b>words</b>" in
        // bold. Plain text has to be set for the tags to appear as written.
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << c.name;
        EXPECT_EQ(label->text().toStdString(), c.shownText) << c.name;
    }
    EXPECT_TRUE(OpenHelpViewers().empty()) << "popups open no viewer window";
}

// A popup that has no text to show returns 0 and leaves no empty box on the screen.
TEST_F(HelpViewer, PopupsThatShowNothing) {
    std::string popupFile = file_ + "::/popups.txt";
    std::string missingInner = file_ + "::/absent.txt";
    std::string noInner = file_;
    struct Case {
        const char* name;
        const char* file;
        std::uint32_t id;
        const char* text;
        std::int32_t size;
    };
    // A null file with a number other than 0 asks for a string resource, a third source beside
    // literal text and popup files. The last row has usable text, so only its size, 48 instead of
    // 52, can be the reason for the refusal.
    const Case cases[] = {
        {"topic the popup file lacks", popupFile.c_str(), 7, nullptr, 52},
        {"popup file the help file lacks", missingInner.c_str(), 1, nullptr, 52},
        {"help file without inner file", noInner.c_str(), 1, nullptr, 52},
        {"string resource (the program has none)", nullptr, 5, nullptr, 52},
        {"empty literal text", nullptr, 0, "", 52},
        {"record of the wrong size", nullptr, 0, "text", 48},
    };
    for (auto& c : cases) {
        // Colours, margins and font are valid in every row, so a refusal can only come from the
        // fields that vary.
        HH_POPUP record{c.size,   nullptr,          c.id,
                        c.text,   {10, 10},         0,
                        0xFFFFFF, {-1, -1, -1, -1}, "Arial, 10, ascii, "};
        EXPECT_EQ(HtmlHelp(0, c.file, HH_DISPLAY_TEXT_POPUP, Data(&record)), 0u) << c.name;
        EXPECT_TRUE(OpenHelpPopups().empty()) << c.name;
    }
}

TEST_F(HelpViewer, PopupGoesOnKeyClickAndNextPopup) {
    HH_POPUP record{
        52, nullptr, 0, "First", {10, 10}, 0, 0xFFFFFF, {-1, -1, -1, -1}, "Arial, 10, ascii, "};
    HWND first = HtmlHelp(0, nullptr, HH_DISPLAY_TEXT_POPUP, Data(&record));
    // The same record is used again with new text, so the second popup has to read it afresh.
    record.pszText = "Second";
    HWND second = HtmlHelp(0, nullptr, HH_DISPLAY_TEXT_POPUP, Data(&record));
    ASSERT_NE(second, 0u);
    ASSERT_EQ(OpenHelpPopups().size(), 1u) << "one popup at a time";
    EXPECT_EQ(OpenHelpPopups()[0].text, "Second");
    // The replaced popup may be destroyed already or only hidden and waiting for its deletion;
    // both count as gone.
    EXPECT_EQ(WindowFromHandle(first) == nullptr || !WindowFromHandle(first)->isVisible(), true);

    // An ordinary letter is used, so closing must not depend on a special key such as Escape.
    // sendEvent delivers at once, and the result can be checked on the next line.
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    QApplication::sendEvent(WindowFromHandle(second), &key);
    EXPECT_TRUE(OpenHelpPopups().empty());

    HWND third = HtmlHelp(0, nullptr, HH_DISPLAY_TEXT_POPUP, Data(&record));
    // The popup is asked for at (10, 10), so the point (2, 2) inside it is (12, 12) on the screen.
    QMouseEvent click(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(12, 12), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(WindowFromHandle(third), &click);
    EXPECT_TRUE(OpenHelpPopups().empty());
}

TEST_F(HelpViewer, PopupGoesWhenAnotherWindowTakesTheFocus) {
    HH_POPUP record{
        52, nullptr, 0, "Focus", {10, 10}, 0, 0xFFFFFF, {-1, -1, -1, -1}, "Arial, 10, ascii, "};
    HWND handle = HtmlHelp(0, nullptr, HH_DISPLAY_TEXT_POPUP, Data(&record));
    ASSERT_NE(handle, 0u);
    QWidget* popup = WindowFromHandle(handle);
    popup->activateWindow();
    // Window activation arrives as events, so they have to be handled before the popup's state
    // means anything.
    QCoreApplication::processEvents();
    ASSERT_EQ(OpenHelpPopups().size(), 1u) << "taking the focus itself must not close it";
    QWidget other;
    other.show();
    // Moves the focus to a window unrelated to the popup, which is the case that has to close it.
    other.activateWindow();
    QCoreApplication::processEvents();
    EXPECT_TRUE(OpenHelpPopups().empty());
}

// Opens one of each kind: a viewer on its own, a viewer with an owner and a popup from a file. One
// call has to end them all, whatever file or window type they belong to.
TEST_F(HelpViewer, CloseAllClosesEveryWindowAndPopup) {
    QWidget owner;
    owner.show();
    HWND main = HtmlHelp(0, file_.c_str(), HH_DISPLAY_TOC, 0);
    HWND wide = HtmlHelp(WindowHandle(&owner), (file_ + ">wide").c_str(), HH_DISPLAY_INDEX, 0);
    HH_POPUP record{
        52, nullptr, 1, nullptr, {10, 10}, 0, 0xFFFFFF, {-1, -1, -1, -1}, "Arial, 10, ascii, "};
    HWND popup =
        HtmlHelp(0, (file_ + "::/popups.txt").c_str(), HH_DISPLAY_TEXT_POPUP, Data(&record));
    ASSERT_NE(main, 0u);
    ASSERT_NE(wide, 0u);
    ASSERT_NE(popup, 0u);
    EXPECT_EQ(HtmlHelp(0, "", HH_CLOSE_ALL, 0), 0u);
    // The lists have to be empty as soon as the call returns, before any put-off deletion has run.
    EXPECT_TRUE(OpenHelpViewers().empty());
    EXPECT_TRUE(OpenHelpPopups().empty());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // After the deletions the handles must lead nowhere, so a program that kept one cannot reach a
    // destroyed window.
    EXPECT_EQ(WindowFromHandle(main), nullptr);
    EXPECT_EQ(WindowFromHandle(wide), nullptr);
    EXPECT_EQ(WindowFromHandle(popup), nullptr);
    EXPECT_TRUE(owner.isVisible()) << "the owner itself stays";
    EXPECT_EQ(HtmlHelp(0, nullptr, HH_CLOSE_ALL, 0), 0u) << "nothing open: nothing to do";
}

// With an entry installed, HtmlHelp passes its arguments on and returns what the entry returns.
TEST_F(HelpViewer, TestEntryStandsInForTheViewer) {
    std::vector<std::tuple<HWND, std::string, unsigned, std::uintptr_t>> calls;
    SetHtmlHelpEntryForTesting(
        [&](HWND owner, const char* file, unsigned command, std::uintptr_t data) {
            // A std::string must not be built from a null pointer, so a null file is recorded
            // under a marker that the check below can recognise.
            calls.emplace_back(owner, file ? file : "<null>", command, data);
            return HWND(77);
        });
    // 5 belongs to no window here; it has to arrive unchanged, as does the 3 that HH_CLOSE_ALL
    // gets in the next call.
    EXPECT_EQ(HtmlHelp(5, file_.c_str(), HH_DISPLAY_TOC, 0), 77u);
    EXPECT_EQ(HtmlHelp(0, nullptr, HH_CLOSE_ALL, 3), 77u);
    // The entry refers to the local list of calls, so it has to be removed before the test ends.
    // An empty function brings the real viewer back.
    SetHtmlHelpEntryForTesting({});
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], std::make_tuple(HWND(5), file_, HH_DISPLAY_TOC, std::uintptr_t(0)));
    EXPECT_EQ(calls[1],
              std::make_tuple(HWND(0), std::string("<null>"), HH_CLOSE_ALL, std::uintptr_t(3)));
    EXPECT_TRUE(OpenHelpViewers().empty()) << "the stand-in opened nothing";
    EXPECT_NE(HtmlHelp(0, file_.c_str(), HH_DISPLAY_TOC, 0), 0u) << "the real viewer is back";
    std::string text;
    // The test program has no string resources, which is also why the popup that asks for string 5
    // shows nothing.
    EXPECT_FALSE(LoadStringResource(1, text));
}

}  // namespace
