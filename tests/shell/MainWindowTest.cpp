// The real main window on the offscreen platform: its start-up state, every
// control's place, the menus, and the one shut-down that Exit and the close
// box share.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QTimer>
#include <functional>

#include "platform/ui/Twips.h"
#include "platform/ui/UserInterface.h"
#include "shell/RunGuard.h"
#include "shell/frmPlotGas.h"
#include "shell/frmTamrixMain.h"
#include "tests/support/MainWindowFixture.h"

namespace {

// Drives a real frmTamrixMain and compares what it shows with tables of the design, whose twips
// are turned into pixels here. The tests share the fixture's window pointer, which becomes null
// when the window is deleted, and endCalls, which counts the ends of the program. Shut-down has
// two stages: the quit call hides the windows and runs the end action, and FlushUnloads then lets
// the deletions happen, so what is checked before and after it differs. The run tests combine
// RunGuard with yieldToEvents to show how a shut-down stops a run.
QRect TwipsRect(int left, int top, int width, int height) {
    // A twip is 1/1440 inch, so at 96 dpi 240 twips are 240 * 96 / 1440 = 16 pixels. Position and
    // size are converted one by one, because the tests compare whole rectangles for equality.
    const double dpi = platform::ScreenLogicalDpi();
    return QRect(platform::TwipsToPixels(left, dpi), platform::TwipsToPixels(top, dpi),
                 platform::TwipsToPixels(width, dpi), platform::TwipsToPixels(height, dpi));
}

using testing_support::FlushUnloads;

// A main window whose end of the program is observed instead of carried out.
class MainWindowTest : public testing_support::MainWindowFixture {};

TEST_F(MainWindowTest, StartsWithTheDefaultInputsAndTheHiddenPlotWindow) {
    EXPECT_EQ(window->windowTitle(), "Tamrix Monte Carlo Gas Simulation");
    auto* combo = control<QComboBox>("Combo1");
    // Stops the test here, since the lines below use the pointer; an EXPECT would go on and crash.
    ASSERT_NE(combo, nullptr);
    QStringList items;
    for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
    EXPECT_EQ(items, (QStringList{"He", "Ar", "Xe", "H2", "N2", "O2", "CH4", "CCl4"}));
    EXPECT_EQ(combo->currentIndex(), 0);
    EXPECT_EQ(combo->currentText(), "He");
    EXPECT_FALSE(combo->isEditable()) << "selection only, no typing";
    EXPECT_EQ(control<QLineEdit>("Text1")->text(), "100");
    EXPECT_EQ(control<QLineEdit>("Text2")->text(), "40");
    EXPECT_EQ(control<QLineEdit>("Text4")->text(), "30000");
    EXPECT_EQ(control<QLabel>("Label8")->text(), "");

    frmPlotGas* plot = window->plotWindow();
    ASSERT_NE(plot, nullptr);
    EXPECT_FALSE(plot->isVisible());
    // Exactly 5000, though at 96 dpi that is 333.3 pixels: a height worked back from 333 whole
    // pixels would be 4995.
    EXPECT_EQ(plot->heightTwips(), 5000);
    EXPECT_EQ(plot->widthTwips(), 5000);
    EXPECT_FALSE(window->runInProgress());
    EXPECT_FALSE(window->windowIcon().isNull());
    EXPECT_FALSE(plot->windowIcon().isNull());

    // The load handler seeded the gas run's generator and built its message.
    EXPECT_EQ(window->state().RandState, 20000);
    EXPECT_EQ(window->state().RandModulus, 16777216);
    EXPECT_EQ(window->state().ConfigLimitTitle, "Number of Configurations Too Large");
    EXPECT_FALSE(window->state().HelpObject) << "the help object is made on first use";
}

TEST_F(MainWindowTest, WindowHasItsDesignedSizeAndIsCentred) {
    // size() leaves out the window frame, so the designed size is that of the inside: 375 by 431
    // pixels at 96 dpi.
    EXPECT_EQ(window->size(), QSize(platform::TwipsToPixels(5625), platform::TwipsToPixels(6465)));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // The frame is included here, and the screen's area is without panels. Halving odd sizes in
    // whole pixels can shift a centre by one on each axis, hence the 2.
    EXPECT_LE((window->frameGeometry().center() - screen.center()).manhattanLength(), 2);
    EXPECT_FALSE(window->windowFlags() & Qt::MSWindowsFixedSizeDialogHint) << "sizable";
}

// The frames' captions once sat above the border, which ran through the
// options at 240 twips; the caption now sits on the border and the options
// lie inside the frames.
TEST_F(MainWindowTest, FrameCaptionsNowSitOnTheBorderSoTheOptionsLieInsideTheFrames) {
    for (const char* name : {"Frame1", "Frame2"}) {
        auto* frame = window->findChild<QGroupBox*>(name);
        ASSERT_NE(frame, nullptr) << name;
        // QGroupBox keeps its own initStyleOption protected, so the option is filled by hand.
        // Caption, alignment and parts must match the real frame, or the style would work out
        // other rectangles than those it paints.
        QStyleOptionGroupBox option;
        option.initFrom(frame);
        option.text = frame->title();
        option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
        option.textAlignment = frame->alignment();
        option.lineWidth = 1;
        // Both rectangles are in the frame's own coordinates, as is the geometry of the buttons
        // inside it, so they can be compared directly.
        const QRect border = frame->style()->subControlRect(QStyle::CC_GroupBox, &option,
                                                            QStyle::SC_GroupBoxFrame, frame);
        const QRect caption = frame->style()->subControlRect(QStyle::CC_GroupBox, &option,
                                                             QStyle::SC_GroupBoxLabel, frame);
        EXPECT_LT(caption.top(), border.top()) << name << ": the caption straddles the border";
        EXPECT_GT(caption.bottom(), border.top()) << name;
        for (QRadioButton* button : frame->findChildren<QRadioButton*>()) {
            const QRect place = button->geometry();
            // Two pixels keep the option clear of the border line, which is 1 wide.
            EXPECT_GE(place.top(), border.top() + 2)
                << button->objectName().toStdString() << " on the border at " << border.top();
            EXPECT_TRUE(border.contains(place.center())) << button->objectName().toStdString();
        }
    }
}

TEST_F(MainWindowTest, EveryControlHasItsKindTextAndPlace) {
    // A place is relative to the parent: Option1 at 480, 240 twips is 32, 16 pixels from the
    // corner of Frame1 at 96 dpi, not of the window. Moving a control to another parent therefore
    // changes its numbers too.
    const struct {
        const char* name;
        const char* kind;
        const char* text;
        QRect place;
        const char* parent;
    } controls[] = {
        {"Label1", "QLabel", "System:", TwipsRect(240, 240, 735, 375), "client"},
        {"Combo1", "QComboBox", "He", TwipsRect(1200, 240, 1815, 315), "client"},
        {"Label2", "QLabel", "Temperature:", TwipsRect(240, 840, 1095, 375), "client"},
        {"Text1", "QLineEdit", "100", TwipsRect(1560, 840, 735, 285), "client"},
        {"Label3", "QLabel", "Kelvin", TwipsRect(2520, 840, 495, 255), "client"},
        {"Label7", "QLabel", "Number of Configurations:", TwipsRect(3360, 960, 1095, 495),
         "client"},
        {"Text4", "QLineEdit", "30000", TwipsRect(4680, 1080, 735, 285), "client"},
        {"Label4", "QLabel", "Box Size:", TwipsRect(240, 1440, 1095, 375), "client"},
        {"Text2", "QLineEdit", "40", TwipsRect(1560, 1440, 735, 285), "client"},
        {"Label5", "QLabel", "Angstroms", TwipsRect(2520, 1440, 735, 255), "client"},
        {"Frame1", "QGroupBox", "Geometry", TwipsRect(600, 2040, 1455, 1095), "client"},
        {"Option1", "QRadioButton", "2 D", TwipsRect(480, 240, 735, 255), "Frame1"},
        {"Option2", "QRadioButton", "3 D", TwipsRect(480, 600, 855, 375), "Frame1"},
        {"Frame2", "QGroupBox", "Energy Function", TwipsRect(3000, 2040, 1935, 1095), "client"},
        {"Option3", "QRadioButton", "Lennard-Jones", TwipsRect(120, 240, 1695, 255), "Frame2"},
        {"cmdCompute", "QPushButton", "Begin Full Calculation", TwipsRect(1440, 3600, 1575, 495),
         "client"},
        {"Command1", "QPushButton", "Simple Ising Magnet", TwipsRect(3360, 3600, 1455, 495),
         "client"},
        {"Label8", "QLabel", "", TwipsRect(1560, 4440, 2295, 1095), "client"},
    };
    for (const auto& c : controls) {
        auto* widget = window->findChild<QWidget*>(QString::fromLatin1(c.name));
        ASSERT_NE(widget, nullptr) << c.name;
        // className names the most derived class that has Q_OBJECT, so replacing a control with
        // such a subclass fails here.
        EXPECT_STREQ(widget->metaObject()->className(), c.kind) << c.name;
        EXPECT_EQ(widget->geometry(), c.place) << c.name;
        EXPECT_EQ(widget->parentWidget()->objectName(), c.parent) << c.name;
        EXPECT_TRUE(widget->isVisible()) << c.name;
        // QWidget has no common text, so the casts find the one that fits. A row of a kind without
        // a cast would compare an empty text; the button cast serves push and radio buttons alike.
        QString text;
        if (auto* label = qobject_cast<QLabel*>(widget)) text = label->text();
        if (auto* box = qobject_cast<QLineEdit*>(widget)) {
            text = box->text();
            EXPECT_EQ(box->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight) << c.name;
        }
        if (auto* combo = qobject_cast<QComboBox*>(widget)) text = combo->currentText();
        if (auto* frame = qobject_cast<QGroupBox*>(widget)) text = frame->title();
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) text = button->text();
        EXPECT_EQ(text, QString::fromUtf8(c.text)) << c.name;
    }
    // The central widget's origin is the client area below the menu bar.
    EXPECT_EQ(window->centralWidget()->objectName(), "client");

    EXPECT_EQ(control<QPushButton>("cmdCompute")->toolTip(),
              "Simulate Gas using the entered parameters");
    EXPECT_EQ(control<QPushButton>("Command1")->toolTip(),
              "Simulate Simple Ising Magnet using the entered Temperature");
    EXPECT_TRUE(control<QLabel>("Label8")->wordWrap()) << "long status texts wrap";

    auto* option1 = control<QRadioButton>("Option1");
    auto* option2 = control<QRadioButton>("Option2");
    auto* option3 = control<QRadioButton>("Option3");
    // Radio buttons exclude one another only within the same parent, so Option1 and Option3, in
    // different frames, are both checked.
    EXPECT_TRUE(option1->isChecked());
    EXPECT_TRUE(option1->isEnabled());
    EXPECT_FALSE(option2->isEnabled()) << "\"3 D\" cannot be chosen";
    EXPECT_FALSE(option2->isChecked());
    EXPECT_TRUE(option3->isChecked());
}

TEST_F(MainWindowTest, TheDisabledOptionCannotBeChosenByAClick) {
    auto* option2 = control<QRadioButton>("Option2");
    // click() on a disabled button does nothing. Had it worked, the exclusive group would also
    // have unchecked Option1, which the last line would show.
    option2->click();
    EXPECT_FALSE(option2->isChecked());
    EXPECT_TRUE(control<QRadioButton>("Option1")->isChecked());
}

TEST_F(MainWindowTest, MenusInOrderWithTheirDisabledItemsAndSeparators) {
    // For a separator only the name and the kind are compared; its enabled value is not read.
    struct Item {
        const char* name;
        const char* caption;  // nullptr for a separator
        bool enabled;
    };
    const struct {
        const char* name;
        const char* title;
        std::vector<Item> items;
    } menus[] = {
        {"mnuFile",
         "File",
         {{"mnuOpenEvC", "Open Energy vs. Config", false},
          {"mnuSaveEvC", "SAVE Energy vs. Config", false},
          {"mnuPrintEvC", "Print Energy vs. Config", false},
          {"mnuB1", nullptr, true},
          {"mnuOpenPC", "Open Particle Config", false},
          {"mnSavePC", "SAVE Particle Config", false},
          {"mnuPrintPC", "Print Particle Config", false},
          {"mnuB2", nullptr, true},
          {"mnuOpenRDF", "Open RDF", false},
          {"mnuSaveRDF", "Save RDF", false},
          {"mnuPrintRDF", "Print RDF", false},
          {"mnuB3", nullptr, true},
          {"mnuExit", "Exit", true}}},
        {"mnuOptions",
         "Options",
         {{"mnuPlotEvC", "Plot Energy vs. Config", false},
          {"mnuPlotPC", "Plot Particle Config", false},
          {"mnuPlotPDF", "Plot RDF", false}}},
        {"mnuTools", "Tools", {{"mnuToolMem", "Memory Requirement Estimator", true}}},
        {"mnuHelp",
         "Help",
         {{"mnuTamrixHelp", "Tamrix Help", true},
          {"mnuB4", nullptr, true},
          {"mnuAbout", "About Tamrix", true}}},
    };
    const QList<QAction*> bar = window->menuBar()->actions();
    // The sizes are asserted before the loop because the actions are matched by position, and a
    // shorter bar would be indexed past its end. The items of each menu get the same check.
    ASSERT_EQ(bar.size(), static_cast<qsizetype>(std::size(menus)));
    for (std::size_t m = 0; m < std::size(menus); ++m) {
        QMenu* menu = bar[static_cast<qsizetype>(m)]->menu();
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->objectName(), menus[m].name);
        EXPECT_EQ(menu->title(), menus[m].title);
        const QList<QAction*> actions = menu->actions();
        ASSERT_EQ(actions.size(), static_cast<qsizetype>(menus[m].items.size())) << menus[m].name;
        for (std::size_t i = 0; i < menus[m].items.size(); ++i) {
            const Item& expected = menus[m].items[i];
            QAction* action = actions[static_cast<qsizetype>(i)];
            EXPECT_EQ(action->objectName(), expected.name);
            if (expected.caption == nullptr) {
                EXPECT_TRUE(action->isSeparator()) << expected.name;
            } else {
                EXPECT_FALSE(action->isSeparator()) << expected.name;
                EXPECT_EQ(action->text(), expected.caption) << expected.name;
                EXPECT_EQ(action->isEnabled(), expected.enabled) << expected.name;
            }
        }
    }
}

TEST_F(MainWindowTest, ChoosingADisabledItemDoesNothing) {
    for (QAction* action : window->findChildren<QAction*>()) {
        // Leaves only disabled commands: separators have nothing to choose, enabled items would
        // really act, and an action with a menu just opens it.
        if (action->isSeparator() || action->isEnabled() || action->menu() != nullptr) continue;
        bool fired = false;
        QObject::connect(action, &QAction::triggered, [&fired] { fired = true; });
        action->trigger();
        EXPECT_FALSE(fired) << action->objectName().toStdString();
    }
    EXPECT_EQ(endCalls, 0);
    EXPECT_TRUE(window->isVisible());
}

// Exit and the close box: one shut-down, every window unloaded most recent
// first, the program ended once.
TEST_F(MainWindowTest, ExitAndTheCloseBoxUnloadEveryWindowMostRecentFirst) {
    // The last two ways quit twice on the same window, to show that the second call neither ends
    // the program again nor disturbs the unloading.
    const struct {
        const char* way;
        std::function<void(frmTamrixMain&)> quit;
    } ways[] = {
        {"Exit",
         [](frmTamrixMain& w) { w.findChild<QAction*>(QStringLiteral("mnuExit"))->trigger(); }},
        {"close box", [](frmTamrixMain& w) { w.close(); }},
        {"Exit, then the close box",
         [](frmTamrixMain& w) {
             w.mnuExit_Click();
             w.close();
         }},
        {"close box, then Exit",
         [](frmTamrixMain& w) {
             w.close();
             w.mnuExit_Click();
         }},
    };
    for (const auto& way : ways) {
        // The turn before deleted its window, which made the pointer null; the first turn uses the
        // fixture's.
        if (!window) window = new frmTamrixMain;
        window->show();
        // The plot window starts hidden; it is shown so that finding it invisible at the end
        // proves something.
        window->plotWindow()->showWindow();
        auto* about = new QWidget;  // a third window, loaded last, as the About box is
        about->setObjectName(QStringLiteral("frmAbout"));
        about->show();
        // Announced after the main and plot windows, so it must be unloaded first. It has no
        // parent, and the shut-down deletes it.
        window->windowLoaded(about);

        QStringList unloaded;
        std::vector<QPointer<QWidget>> windows;
        for (QWidget* w : window->loadedWindows()) {
            windows.emplace_back(w);
            // The name is copied when connecting, so the handler need not ask an object that is
            // being destroyed. It writes to unloaded by reference, and FlushUnloads runs while
            // that list still exists.
            QObject::connect(w, &QObject::destroyed,
                             [&unloaded, name = w->objectName()] { unloaded << name; });
        }
        ASSERT_EQ(windows.size(), 3u);
        // Stays -1 if the end action never runs, which tells that case from 0 visible windows.
        int visibleWhenEnded = -1;
        endCalls = 0;
        // Set anew on each turn because the action refers to this turn's windows and counter.
        platform::SetEndProgramActionForTesting([&] {
            ++endCalls;
            visibleWhenEnded = 0;
            // A window counts as gone when it is hidden or already deleted, since its deletion may
            // still be pending at this moment.
            for (const auto& w : windows) visibleWhenEnded += (w && w->isVisible()) ? 1 : 0;
        });

        way.quit(*window);
        EXPECT_EQ(endCalls, 1) << way.way;
        EXPECT_EQ(visibleWhenEnded, 0) << way.way << ": every window is unloaded before the end";
        // The window can still be asked here: quitting does not delete it at once, which also lets
        // the double ways call it a second time.
        EXPECT_TRUE(window->shuttingDown()) << way.way;
        FlushUnloads();
        EXPECT_EQ(unloaded, (QStringList{"frmAbout", "frmPlotGas", "frmTamrixMain"})) << way.way;
        for (const auto& w : windows) EXPECT_TRUE(w.isNull()) << way.way;
        // Asked again after the flush, because destroying the windows must not end the program a
        // second time.
        EXPECT_EQ(endCalls, 1) << way.way << ": the program ends once";
    }
}

TEST_F(MainWindowTest, ShutDownCreatesAndReleasesTheHelpObject) {
    // The help shut-down runs first, on a help object made for it; the window
    // still exists when EndProgram runs, so its state can be read there.
    bool helpReleased = false;
    platform::SetEndProgramActionForTesting([&] {
        ++endCalls;
        // If the window were already gone, this would give false and fail the test instead of
        // following a null pointer.
        helpReleased = window && !window->state().HelpObject;
    });
    window->mnuExit_Click();
    EXPECT_EQ(endCalls, 1);
    EXPECT_TRUE(helpReleased);
}

TEST_F(MainWindowTest, APausedRunStopsWhenTheProgramShutsDownDuringAYield) {
    // The timer fires only when events are processed, so Exit is chosen inside the first yield, as
    // if the user had clicked during a run.
    QTimer::singleShot(0, window, [this] { window->mnuExit_Click(); });
    int steps = 0;
    bool windowAliveAfterYield = false;
    {
        RunGuard guard(*window);
        ASSERT_TRUE(guard.started());
        // The limit turns a run that never stops into a failure instead of a hang.
        while (steps < 100000) {
            ++steps;
            if (!window->yieldToEvents()) break;
        }
        // Read while the guard still exists, as a paused run would do on its way out.
        windowAliveAfterYield = !window.isNull() && window->plotWindow() == nullptr;
    }
    EXPECT_EQ(steps, 1) << "the run stops at the first yield that saw the shut-down";
    EXPECT_EQ(endCalls, 1);
    EXPECT_TRUE(windowAliveAfterYield)
        << "the window outlives the paused run's return; only its plot window link is dropped";
    // The guard is gone but the window still answers; it is deleted only by the flush below.
    EXPECT_FALSE(window->yieldToEvents()) << "later yields do not resume the run";
    FlushUnloads();
    EXPECT_TRUE(window.isNull());
}

TEST_F(MainWindowTest, RunGuardRefusesASecondRunWhileOneIsInProgress) {
    {
        // A guard claims the run when it is made, and started() says whether it got it. The inner
        // block sets the moment when the claim is given up.
        RunGuard first(*window);
        EXPECT_TRUE(first.started());
        EXPECT_TRUE(window->runInProgress());
        RunGuard second(*window);
        EXPECT_FALSE(second.started());
        EXPECT_TRUE(window->runInProgress()) << "a refused guard does not end the run";
    }
    EXPECT_FALSE(window->runInProgress());
    // A finished run must not block the next one.
    RunGuard again(*window);
    EXPECT_TRUE(again.started());
}

TEST_F(MainWindowTest, NoRunStartsOnceTheShutDownHasBegun) {
    window->mnuExit_Click();
    // No run is in progress, so the refusal comes from the shut-down alone. The guard needs a
    // living window, hence no flush before it.
    RunGuard late(*window);
    EXPECT_FALSE(late.started());
}

TEST_F(MainWindowTest, LoadedWindowsListsTheMainThenThePlotWindow) {
    // This is the loading order, which the shut-down test sees reversed.
    const std::vector<QWidget*> windows = window->loadedWindows();
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_EQ(windows[0], window.data());
    EXPECT_EQ(windows[1], window->plotWindow());
    {
        // Lives on the stack, so the block's end destroys it without telling the window. The list
        // must drop it by itself, or a later shut-down would use a dangling pointer.
        QWidget extra;
        window->windowLoaded(&extra);
        window->windowLoaded(&extra);  // a second announcement changes nothing
        EXPECT_EQ(window->loadedWindows().size(), 3u);
    }
    EXPECT_EQ(window->loadedWindows().size(), 2u) << "a destroyed window leaves the list";
}

}  // namespace
