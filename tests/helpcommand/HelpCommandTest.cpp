// The Help menu and the help part of the shut-down, end to end: the real viewer
// on the real Tamrix.chm, and a recorder where a test must count viewer calls.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QPointer>
#include <filesystem>
#include <functional>

#include "platform/helpviewer/HelpViewer.h"
#include "platform/paths/Paths.h"
#include "platform/ui/UserInterface.h"
#include "shell/frmTamrixMain.h"
#include "tests/support/MainWindowFixture.h"
#include "tests/support/ModalBoxes.h"
#include "tests/support/TestEnvironment.h"

namespace {

using testing_support::FlushUnloads;
using testing_support::ModalBoxAnswerer;

// Runs each test against a real main window with a private registry. Ending the program is
// replaced by a counter, so a test can go through the whole shut-down and still check what is left
// afterwards.
class HelpCommandTest : public testing::Test {
  protected:
    void SetUp() override {
        setenv("TAMRIX_REGISTRY_NO_SEED", "1", 1);
        // The help file is built beside the test programs, in the application folder.
        platform::SetApplicationFolderForTesting(
            std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()));
        // The action captures this fixture, which is why TearDown takes it out again.
        platform::SetEndProgramActionForTesting([this] { ++endCalls; });
        // The pointer is a QPointer, so it turns null when the window is deleted during a
        // shut-down. TearDown and the loop over the ways to quit rely on that.
        window = new frmTamrixMain;
        window->show();
    }
    void TearDown() override {
        // A viewer that a test leaves open would otherwise be counted by the next test's
        // OpenHelpViewers.
        platform::HtmlHelp(0, "", platform::HH_CLOSE_ALL, 0);
        // Deletes only a window that still exists and is not already closing; FlushUnloads comes
        // next for unloads that are still pending.
        if (window && !window->shuttingDown()) delete window.data();
        FlushUnloads();
        platform::SetEndProgramActionForTesting({});
        platform::SetHtmlHelpEntryForTesting({});
    }
    // Finds the action by its object name, so the main window must keep that name for these tests
    // to work.
    void chooseHelp() { window->findChild<QAction*>("mnuTamrixHelp")->trigger(); }

    testing_support::PrivateRegistry registry;
    QPointer<frmTamrixMain> window;
    int endCalls = 0;
};

TEST_F(HelpCommandTest, HelpMenuOpensTheContentsOfTamrixChmWithoutOwner) {
    // Checked first, so a missing help file is reported as such and not as a viewer that failed to
    // open.
    ASSERT_TRUE(std::filesystem::exists(QCoreApplication::applicationDirPath().toStdString() +
                                        "/Tamrix.chm"))
        << "Tamrix.chm is built into the application folder";
    ModalBoxAnswerer boxes;
    chooseHelp();
    EXPECT_TRUE(boxes.boxes().empty());

    const auto viewers = platform::OpenHelpViewers();
    ASSERT_EQ(viewers.size(), 1u);
    EXPECT_EQ(viewers[0].owner, 0u);
    EXPECT_EQ(viewers[0].currentTab, "Contents");
    EXPECT_EQ(std::filesystem::path(viewers[0].file).filename(), "Tamrix.chm");
    EXPECT_FALSE(viewers[0].currentTopic.empty());

    // The plain address is kept to prove later that the second menu choice uses the same object.
    HTMLHelp* help = window->state().HelpObject.get();
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->CHMFile(), platform::ApplicationFolder() + "\\Tamrix.chm");
    EXPECT_NE(help->HHWndHandle(), 0u);

    // A second choice reuses the help object and the viewer window.
    help->CHMFile("changed.chm");
    chooseHelp();
    EXPECT_EQ(window->state().HelpObject.get(), help);
    EXPECT_EQ(help->CHMFile(), platform::ApplicationFolder() + "\\Tamrix.chm");
    EXPECT_EQ(platform::OpenHelpViewers().size(), 1u);
}

TEST_F(HelpCommandTest, ExitWithTheHelpWindowOpenClosesIt) {
    chooseHelp();
    ASSERT_EQ(platform::OpenHelpViewers().size(), 1u);
    window->mnuExit_Click();
    // The results are checked only after pending unloads have run, since closing the window may
    // finish there.
    FlushUnloads();
    EXPECT_TRUE(platform::OpenHelpViewers().empty());
    EXPECT_EQ(endCalls, 1);
}

// Each way of leaving must send exactly one close request to the viewer, even though Help was
// never opened. The third way chooses Exit and then closes the window as well, which must not send
// a second one.
TEST_F(HelpCommandTest, ExitAndTheCloseBoxEachCloseTheHelpOnce) {
    const std::function<void(frmTamrixMain&)> ways[] = {
        [](frmTamrixMain& w) { w.findChild<QAction*>("mnuExit")->trigger(); },
        [](frmTamrixMain& w) { w.close(); },
        [](frmTamrixMain& w) {
            w.mnuExit_Click();
            w.close();
        },
    };
    for (const auto& quit : ways) {
        // The first pass uses the window from SetUp. Later passes need a new one if the previous
        // shut-down deleted it, which the QPointer shows by being null.
        if (!window) window = new frmTamrixMain;
        window->show();
        int closeAllCalls = 0;
        int otherCalls = 0;
        platform::SetHtmlHelpEntryForTesting(
            [&](platform::HWND owner, const char* file, unsigned command, std::uintptr_t data) {
                // Accepts just one form of the request: no owner, an empty text rather than a null
                // pointer, the close-all command and no data. A call that differs in one of these
                // is counted in otherCalls and fails the test.
                const bool closeAll = owner == 0 && file != nullptr && std::string(file).empty() &&
                                      command == platform::HH_CLOSE_ALL && data == 0;
                ++(closeAll ? closeAllCalls : otherCalls);
                return platform::HWND{0};
            });
        // Starts as true, so the later check also fails if the end action never runs.
        bool helpObjectAtEnd = true;
        platform::SetEndProgramActionForTesting([&] {
            ++endCalls;
            // The help object is looked at in the moment the program would end, not afterwards. A
            // window that is already gone counts as having released it.
            helpObjectAtEnd = window && window->state().HelpObject != nullptr;
        });
        ASSERT_EQ(window->state().HelpObject, nullptr) << "Help was never used";
        quit(*window);
        FlushUnloads();
        EXPECT_EQ(closeAllCalls, 1);
        EXPECT_EQ(otherCalls, 0);
        EXPECT_FALSE(helpObjectAtEnd) << "the help object is released";
        // The recorder refers to this pass's counters, so it is removed before they go out of
        // scope.
        platform::SetHtmlHelpEntryForTesting({});
    }
}

TEST_F(HelpCommandTest, WithoutTheHelpFileTheMissingFileWarningShowsAndNothingOpens) {
    testing_support::TempFolder emptyFolder;
    // Changed after the window was built, so the test relies on the menu looking the folder up at
    // the moment of the choice.
    platform::SetApplicationFolderForTesting(emptyFolder.host());
    ModalBoxAnswerer boxes;
    chooseHelp();
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].title, "HTML Help Class");
    EXPECT_EQ(boxes.boxes()[0].icon, QMessageBox::Warning);
    EXPECT_TRUE(boxes.boxes()[0].text.contains("Tamrix.chm"));
    EXPECT_TRUE(platform::OpenHelpViewers().empty());
}

}  // namespace
