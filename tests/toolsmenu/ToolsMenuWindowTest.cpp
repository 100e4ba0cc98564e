// The memory estimate and the About box, opened from the real main window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <algorithm>

#include "platform/ui/UserInterface.h"
#include "shell/frmTamrixMain.h"
#include "tests/support/MainWindowFixture.h"
#include "tests/support/ModalBoxes.h"
#include "tools/frmAbout.h"

namespace {

// Runs the main window's menu handlers directly and checks what they put on screen. The memory
// item reads the "Text2" field and shows a blocking message box, so a ModalBoxAnswerer has to be
// in place before the handler runs. The About item loads a separate frmAbout without blocking, and
// the tests look it up again through the window's loadedWindows() list. Closing the box or exiting
// only schedules its deletion, so posted delete events are flushed before a test checks that it is
// gone.
class ToolsMenuWindow : public testing_support::MainWindowFixture {
  protected:
    frmAbout* OpenAbout() {
        window->mnuAbout_Click();
        QApplication::processEvents();
        const auto windows = window->loadedWindows();
        for (QWidget* loaded : windows) {
            if (auto* about = qobject_cast<frmAbout*>(loaded)) return about;
        }
        return nullptr;
    }
    int AboutCount() const {
        const auto windows = window->loadedWindows();
        return static_cast<int>(std::count_if(windows.begin(), windows.end(), [](QWidget* w) {
            return qobject_cast<frmAbout*>(w) != nullptr;
        }));
    }
};

TEST_F(ToolsMenuWindow, MemoryEstimateShowsSevenLinesWithTheUsersSeparator) {
    window->findChild<QLineEdit*>("Text2")->setText("40");
    testing_support::ModalBoxAnswerer answerer;
    window->mnuToolMem_Click();
    ASSERT_EQ(answerer.boxes().size(), 1u);
    const auto& box = answerer.boxes()[0];
    EXPECT_EQ(box.title, "Lookup Table Minimum Memory Estimator");
    EXPECT_EQ(box.icon, QMessageBox::NoIcon);
    // "\r\n" comes first in the pattern so that a pair counts as one break. With "\r" first, each
    // pair would split twice and add an empty line.
    const QStringList lines = box.text.split(QRegularExpression("\r\n|\r|\n"));
    ASSERT_EQ(lines.size(), 7) << box.text.toStdString();
    const QString separator = QString::fromStdString(platform::UserThousandsSeparator());
    // The three figures belong together: 5 for energy plus 1281 for distance gives the total of
    // 1286. Only numbers of four digits or more carry the separator.
    EXPECT_EQ(lines[2], "For Energy Array:    5");
    EXPECT_EQ(lines[3], "For Distance Array:  1" + separator + "281");
    EXPECT_EQ(lines[6],
              "Total Estimated Minimum kilobytes of Memory Needed: 1" + separator + "286");
}

TEST_F(ToolsMenuWindow, MemoryEstimateForAnImpossibleBoxSaysSo) {
    // 1e300 is still a finite double, so the message is about the size of the box and not about
    // unreadable text.
    window->findChild<QLineEdit*>("Text2")->setText("1e300");
    testing_support::ModalBoxAnswerer answerer;
    window->mnuToolMem_Click();
    ASSERT_EQ(answerer.boxes().size(), 1u);
    EXPECT_TRUE(answerer.boxes()[0].text.contains("too large"));
    EXPECT_EQ(answerer.boxes()[0].title, "Lookup Table Minimum Memory Estimator");
}

TEST_F(ToolsMenuWindow, AboutIsLoadedOnceBroughtBackAndUnloadedByOk) {
    // QPointer turns null when the object is destroyed, which lets the test watch for deletion
    // without touching a dead pointer.
    QPointer<frmAbout> about = OpenAbout();
    ASSERT_FALSE(about.isNull());
    EXPECT_TRUE(about->isVisible());
    EXPECT_FALSE(about->isModal());
    EXPECT_EQ(about->windowTitle(), "About Tamrix");
    EXPECT_EQ(about->parentWidget(), nullptr) << "no owner";
    EXPECT_EQ(window->loadedWindows().back(), about.data()) << "loaded last";

    // The menu item again: the same box, not a second one.
    about->hide();
    EXPECT_EQ(OpenAbout(), about.data());
    EXPECT_TRUE(about->isVisible());
    EXPECT_EQ(AboutCount(), 1);
    EXPECT_TRUE(window->isEnabled()) << "the main window stays usable";

    about->findChild<QPushButton*>("cmdOK")->click();
    // Deferred deletes wait for the event loop that scheduled them, so a plain processEvents()
    // here could leave the box alive. The null receiver flushes them for every object.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(about.isNull());
    EXPECT_EQ(AboutCount(), 0);

    // Loaded afresh by the next click.
    QPointer<frmAbout> next = OpenAbout();
    ASSERT_FALSE(next.isNull());
    EXPECT_EQ(next->findChild<QLabel*>("lblVersion")->text(), "Version 1.0.4");
}

TEST_F(ToolsMenuWindow, ShutDownUnloadsAnOpenAboutBox) {
    QPointer<frmAbout> about = OpenAbout();
    ASSERT_FALSE(about.isNull());
    window->mnuExit_Click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(about.isNull());
    EXPECT_EQ(endCalls, 1);
}

}  // namespace
