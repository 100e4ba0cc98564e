// What assistive technology learns from the real windows, read through Qt's
// accessibility interface as a screen reader's bridge reads it: the inputs'
// names, the windows' roles, the news of a finished run, and the keys that
// reach the commands.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <filesystem>
#include <vector>

#include "platform/helpviewer/HelpViewer.h"
#include "platform/paths/Paths.h"
#include "platform/ui/Accessibility.h"
#include "shell/frmPlotGas.h"
#include "tests/support/MainWindowFixture.h"
#include "tests/support/ModalBoxes.h"
#include "tests/support/TestEnvironment.h"

namespace {

// A missing interface gives a marker text, not an empty string. Otherwise an input without one
// would pass where an empty description is expected, as for Combo1 and Text4 below.
QString AccessibleText(QObject* object, QAccessible::Text which) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(object);
    return iface != nullptr ? iface->text(which) : QStringLiteral("<no interface>");
}

// NoRole stands for a missing interface and matches none of the roles these tests expect.
QAccessible::Role AccessibleRole(QObject* object) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(object);
    return iface != nullptr ? iface->role() : QAccessible::NoRole;
}

class AccessibilityTest : public testing_support::MainWindowFixture {
  protected:
    // The variable is set before the base class's SetUp, so that everything started there already
    // finds it in the environment.
    void SetUp() override {
        setenv("TAMRIX_REGISTRY_NO_SEED", "1", 1);
        MainWindowFixture::SetUp();
    }
    // Help windows are top-level and would outlive the test that opened them, so they are closed
    // before the base class's teardown. An empty entry removes a substitute that a test put in
    // place of the help call.
    void TearDown() override {
        platform::HtmlHelp(0, "", platform::HH_CLOSE_ALL, 0);
        platform::SetHtmlHelpEntryForTesting({});
        MainWindowFixture::TearDown();
    }
    // As a member it is constructed before SetUp and destroyed after TearDown, so it is in place
    // during both.
    testing_support::PrivateRegistry registry;
};

TEST_F(AccessibilityTest, EveryInputIsNamedByItsLabelAndDescribedByItsUnit) {
    const struct {
        const char* input;
        const char* label;
        QAccessible::Role role;
        const char* name;
        const char* description;
    } cases[] = {
        // Qt names a list on Linux by its shown entry; the label reaches the
        // screen reader through the relation below.
        {"Combo1", "Label1", QAccessible::ComboBox, "He", ""},
        {"Text1", "Label2", QAccessible::EditableText, "Temperature:", "Kelvin"},
        {"Text4", "Label7", QAccessible::EditableText, "Number of Configurations:", ""},
        {"Text2", "Label4", QAccessible::EditableText, "Box Size:", "Angstroms"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        // Asking for the common base class lets one loop handle the combo box and the line edits.
        auto* input = control<QWidget>(c.input);
        ASSERT_NE(input, nullptr);
        EXPECT_EQ(AccessibleRole(input), c.role);
        EXPECT_EQ(AccessibleText(input, QAccessible::Name), c.name);
        EXPECT_EQ(AccessibleText(input, QAccessible::Description), c.description);
        // Labelled by the label itself, whose caption shows no mnemonic.
        auto* label = control<QLabel>(c.label);
        const auto labels =
            QAccessible::queryAccessibleInterface(input)->relations(QAccessible::Label);
        // Fatal, because the next line takes the first element, which an empty list does not have.
        ASSERT_EQ(labels.size(), 1);
        EXPECT_EQ(labels.front().first->object(), label);
        EXPECT_FALSE(label->text().contains('&'));
    }
}

TEST_F(AccessibilityTest, EveryWindowIsAnnouncedAsAWindowNamedByItsCaption) {
    window->plotWindow()->showWindow();
    ASSERT_TRUE(std::filesystem::exists(QCoreApplication::applicationDirPath().toStdString() +
                                        "/Tamrix.chm"));
    // The help command is pointed at the folder just checked for the help file. The override is
    // global, so it is taken back before the next fatal check, which could otherwise leave it
    // behind for later tests.
    platform::SetApplicationFolderForTesting(
        std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()));
    // trigger() runs the command's handler before it returns, so a modal box opened there would
    // hold up the test unless it were answered. The empty list checked below shows that none
    // appeared.
    testing_support::ModalBoxAnswerer boxes;
    window->findChild<QAction*>("mnuTamrixHelp")->trigger();
    platform::SetApplicationFolderForTesting({});
    ASSERT_TRUE(boxes.boxes().empty());

    // The test holds no pointer to the viewer, so it is looked for among the top-level windows by
    // object name. Hidden ones do not count.
    QWidget* viewer = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->objectName() == "HelpViewer" && top->isVisible()) viewer = top;
    }
    ASSERT_NE(viewer, nullptr) << "the help viewer opened";

    const struct {
        QWidget* window;
        const char* what;
    } cases[] = {
        {window, "main window"},
        {window->plotWindow(), "plot window"},
        {viewer, "help viewer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(AccessibleRole(c.window), QAccessible::Window);
        // Needed beside the comparison below, which two empty strings would also satisfy.
        EXPECT_FALSE(c.window->windowTitle().isEmpty());
        EXPECT_EQ(AccessibleText(c.window, QAccessible::Name), c.window->windowTitle());
    }

    // The viewer's two text boxes are named by the prompts above them.
    EXPECT_EQ(AccessibleText(viewer->findChild<QLineEdit*>("indexFilter"), QAccessible::Name),
              "Type in the keyword to find:");
    EXPECT_EQ(AccessibleText(viewer->findChild<QLineEdit*>("searchQuery"), QAccessible::Name),
              "Type in the word(s) to search for:");
}

// Records what the windows tell assistive technology.
class AnnouncementRecorder {
  public:
    // The observer keeps a pointer to this object, so the recorder must outlive it; the destructor
    // takes the observer out again. The name is read while the event is being delivered, because a
    // label's text can change several times before the test looks at it.
    AnnouncementRecorder() {
        platform::SetAnnouncementObserverForTesting([this](QAccessibleEvent& event) {
            QAccessibleInterface* iface = event.accessibleInterface();
            seen_.push_back({event.type(), event.object(),
                             iface != nullptr ? iface->text(QAccessible::Name) : QString()});
        });
    }
    ~AnnouncementRecorder() { platform::SetAnnouncementObserverForTesting({}); }
    // A copy would not be the object the observer writes to, and its destructor would remove the
    // observer while the first recorder was still in use.
    AnnouncementRecorder(const AnnouncementRecorder&) = delete;
    AnnouncementRecorder& operator=(const AnnouncementRecorder&) = delete;

    // The names carried by the events of one kind on one object.
    std::vector<QString> names(QAccessible::Event type, QObject* object) const {
        std::vector<QString> found;
        for (const Seen& seen : seen_) {
            if (seen.type == type && seen.object == object) found.push_back(seen.name);
        }
        return found;
    }

  private:
    struct Seen {
        QAccessible::Event type;
        // Compared for identity only and not dereferenced, so it does no harm if the object is
        // gone by then.
        QObject* object;
        QString name;
    };
    std::vector<Seen> seen_;
};

TEST_F(AccessibilityTest, TheResultOfAFinishedRunIsAnnouncedAndARefusedRunAnnouncesNothing) {
    auto* status = control<QLabel>("Label8");
    // Both runs below use these two values; the refused one replaces the box size.
    control<QLineEdit>("Text4")->setText("2000");
    control<QLineEdit>("Text2")->setText("10");
    {
        // Each run has its own block, so one recorder has removed its observer before the next
        // installs another.
        AnnouncementRecorder recorder;
        testing_support::ModalBoxAnswerer answerer;
        control<QPushButton>("cmdCompute")->click();
        ASSERT_TRUE(status->text().startsWith("Energy = ")) << status->text().toStdString();
        // Comparing whole lists checks the number of announcements as well as the text: a second
        // alert fails even if it carries the same words.
        EXPECT_EQ(recorder.names(QAccessible::Alert, status), std::vector<QString>{status->text()})
            << "the result line is announced once, when the run ends";
    }
    {
        AnnouncementRecorder recorder;
        testing_support::ModalBoxAnswerer answerer;
        control<QPushButton>("Command1")->click();
        ASSERT_TRUE(status->text().startsWith("n+/n = ")) << status->text().toStdString();
        EXPECT_EQ(recorder.names(QAccessible::Alert, status), std::vector<QString>{status->text()})
            << "only the final line of the Ising run, not its progress lines";
    }
    {
        // This is still the result line of the Ising run, which a refused run must leave standing.
        const QString before = status->text();
        control<QLineEdit>("Text2")->setText("0");
        AnnouncementRecorder recorder;
        testing_support::ModalBoxAnswerer answerer;
        control<QPushButton>("cmdCompute")->click();
        ASSERT_EQ(answerer.boxes().size(), 1u) << "the refusal's message box speaks instead";
        EXPECT_EQ(status->text(), before);
        EXPECT_TRUE(recorder.names(QAccessible::Alert, status).empty());
    }
}

TEST_F(AccessibilityTest, KeysReachTheMenusTheHelpAndEveryInput) {
    QApplication::setActiveWindow(window);
    // Sends only the first chord of the sequence. sendEvent delivers before it returns and does
    // not take ownership, so the event can live on the stack and the effects can be checked
    // straight away. A key that the focused widget ignores goes on to its parents; with no focus
    // the main window receives it.
    auto press = [this](QKeySequence key) {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window.data();
        QKeyEvent event(QEvent::KeyPress, key[0].key(), key[0].keyboardModifiers());
        QApplication::sendEvent(target, &event);
    };

    // F10 opens the menu bar on its first menu; from there the arrow keys reach every item.
    press(QKeySequence(Qt::Key_F10));
    QAction* active = window->menuBar()->activeAction();
    ASSERT_NE(active, nullptr);
    EXPECT_EQ(active->objectName(), "mnuFile");
    // The popup is closed so that the F1 step starts with no menu open.
    if (active->menu() != nullptr) active->menu()->close();

    // F1 opens the contents of the help, as Help > Tamrix Help does.
    std::vector<unsigned> commands;
    // The substitute notes the command instead of opening a viewer. It refers to a local vector,
    // so it has to be removed before the test returns.
    platform::SetHtmlHelpEntryForTesting(
        [&commands](platform::HWND, const char*, unsigned command, std::uintptr_t) {
            commands.push_back(command);
            return platform::HWND{0};
        });
    press(QKeySequence(Qt::Key_F1));
    platform::SetHtmlHelpEntryForTesting({});
    EXPECT_FALSE(commands.empty()) << "F1 reached the help command";

    // Tab visits every input and both run buttons.
    std::vector<QString> visited;
    QWidget* start = control<QWidget>("Combo1");
    QWidget* widget = start;
    // The focus chain is a ring, so the walk ends on coming back to its start; testing the
    // condition last lets the first widget be counted. The chain also holds widgets that Tab
    // passes over, hence the filter. The limit of 100 counts tab stops, not steps.
    do {
        if ((widget->focusPolicy() & Qt::TabFocus) && widget->isEnabled() &&
            widget->isVisibleTo(window)) {
            visited.push_back(widget->objectName());
        }
        widget = widget->nextInFocusChain();
    } while (widget != start && visited.size() < 100);
    // Only presence is checked, not the order in which Tab reaches the inputs.
    for (const char* name : {"Combo1", "Text1", "Text4", "Text2", "cmdCompute", "Command1"}) {
        EXPECT_NE(std::find(visited.begin(), visited.end(), name), visited.end()) << name;
    }
}

}  // namespace
