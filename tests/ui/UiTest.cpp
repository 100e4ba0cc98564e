// The platform's window services on real widgets: handles, the two kinds of
// message box (answered as a person would), pointer, yield, twips and the end
// of the program.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QImage>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <memory>

#include "platform/runtime/Runtime.h"
#include "platform/ui/AppIcon.h"
#include "platform/ui/Twips.h"
#include "platform/ui/UserInterface.h"
#include "tests/support/ModalBoxes.h"

namespace {

using testing_support::ModalBoxAnswerer;

// Exercises the platform layer's window services against live Qt widgets. The message box calls
// block until answered, so each test first creates a ModalBoxAnswerer, which presses the button
// and records what was shown; its optional callback looks at the box or acts on other windows
// while the box is still open. The fixture in the middle uses such a callback to find out which
// windows a box blocks. The remaining tests cover handles, pointer, event yielding, number format,
// twips, icon and program end. The end-of-program action is shared by the process, so the test
// that replaces it also puts it back.
TEST(WindowHandle, IsStableForAWindowAndGoneWithIt) {
    auto first = std::make_unique<QWidget>();
    auto* child = new QWidget(first.get());
    QWidget second;

    const platform::HWND handle = platform::WindowHandle(first.get());
    EXPECT_NE(handle, 0u);
    EXPECT_EQ(platform::WindowHandle(first.get()), handle);
    EXPECT_EQ(platform::WindowHandle(child), handle) << "a control answers with its window";
    EXPECT_NE(platform::WindowHandle(&second), handle);
    EXPECT_EQ(platform::WindowFromHandle(handle), first.get());

    first.reset();
    EXPECT_EQ(platform::WindowFromHandle(handle), nullptr);
    // This widget is created only after the first one is gone, the moment at which a recycled
    // handle would show up.
    QWidget third;
    EXPECT_NE(platform::WindowHandle(&third), handle) << "a handle is never handed out again";
}

TEST(WindowHandle, NullAndUnknownHandlesFindNothing) {
    EXPECT_EQ(platform::WindowHandle(nullptr), 0u);
    EXPECT_EQ(platform::WindowFromHandle(0), nullptr);
    EXPECT_EQ(platform::WindowFromHandle(0xDEADBEEF), nullptr);
}

TEST(MessageBox, ShowsThePromptWithOkOnlyAndNoIcon) {
    // Each kind of line break ends up as one "\n": "\r\n" counts once, while "\r\r" stays two
    // breaks and so keeps its blank line. An empty title is replaced by the application's title,
    // but an empty prompt stays empty.
    const struct {
        std::string prompt;
        std::string title;
        QString seenText;
        QString seenTitle;
    } cases[] = {
        {"Plain text", "", "Plain text", "Tamrix"},
        {"With title", "Enter or OK to Begin", "With title", "Enter or OK to Begin"},
        {"one\rtwo\rthree", "", "one\ntwo\nthree", "Tamrix"},
        {"one\ntwo", "", "one\ntwo", "Tamrix"},
        {"one\r\ntwo", "", "one\ntwo", "Tamrix"},
        {"one\r\rtwo\n\nthree", "", "one\n\ntwo\n\nthree", "Tamrix"},
        {"<b>not bold</b> & <i>", "<title>", "<b>not bold</b> & <i>", "<title>"},
        {"", "", "", "Tamrix"},
        {"Gr\xC3\xBC\xC3\x9F"
         "e",
         "",
         QString::fromUtf8("Gr\xC3\xBC\xC3\x9F"
                           "e"),
         "Tamrix"},
    };
    for (const auto& c : cases) {
        Qt::TextFormat format = Qt::AutoText;
        // The format is read in the callback, while the box exists. It starts as AutoText, which
        // the check below rejects, so a callback that never ran would fail the test as well.
        ModalBoxAnswerer answerer([&format](QMessageBox& box) { format = box.textFormat(); });
        EXPECT_EQ(platform::MessageBox(c.prompt, c.title), platform::IDOK);
        ASSERT_EQ(answerer.boxes().size(), 1u) << c.prompt;
        const auto& seen = answerer.boxes().front();
        EXPECT_EQ(seen.text, c.seenText) << c.prompt;
        EXPECT_EQ(seen.title, c.seenTitle) << c.prompt;
        EXPECT_EQ(seen.icon, QMessageBox::NoIcon) << c.prompt;
        EXPECT_EQ(seen.buttons, QStringList{QStringLiteral("OK")}) << c.prompt;
        EXPECT_EQ(format, Qt::PlainText) << "markup in a message must show as typed";
    }
}

// Builds a record that passes the size check. The braces zero everything first, so a field not set
// here, such as hwndOwner, means "none" until a test fills it in.
platform::MSGBOXPARAMS Record(const char* text, const char* caption, std::uint32_t style) {
    platform::MSGBOXPARAMS record{};
    record.cbSize = platform::MSGBOXPARAMS_SIZE;
    record.lpszText = text;
    record.lpszCaption = caption;
    record.dwStyle = style;
    return record;
}

TEST(MessageBoxIndirect, TakesIconTextAndCaptionFromTheRecord) {
    // The icon is a number held in a group of bits, not a set of separate flags. 48 is 0x30, which
    // contains the 0x10 of the error icon, yet it has to give Warning; testing single bits would
    // get that wrong. 0x70 matches no icon and gives none, and a bit outside the group, such as
    // 0x1000, does not change the choice.
    const struct {
        std::uint32_t style;
        QMessageBox::Icon icon;
    } cases[] = {
        {platform::MB_OK, QMessageBox::NoIcon},
        {platform::MB_ICONHAND, QMessageBox::Critical},
        {platform::MB_ICONEXCLAMATION, QMessageBox::Warning},
        {platform::MB_ICONASTERISK, QMessageBox::Information},
        {platform::MB_ICONQUESTION, QMessageBox::Question},
        {16, QMessageBox::Critical},
        {48, QMessageBox::Warning},
        {64, QMessageBox::Information},
        {platform::MB_ICONASTERISK | 0x1000u, QMessageBox::Information},
        {0x70, QMessageBox::NoIcon},
    };
    for (const auto& c : cases) {
        ModalBoxAnswerer answerer;
        const auto record = Record("File not found:\nZ:\\x.chm", "HTML Help Class", c.style);
        EXPECT_EQ(platform::MessageBoxIndirect(&record), platform::IDOK);
        ASSERT_EQ(answerer.boxes().size(), 1u) << c.style;
        EXPECT_EQ(answerer.boxes()[0].icon, c.icon) << "style " << c.style;
        EXPECT_EQ(answerer.boxes()[0].title, "HTML Help Class");
        EXPECT_EQ(answerer.boxes()[0].text, "File not found:\nZ:\\x.chm");
        EXPECT_EQ(answerer.boxes()[0].buttons, QStringList{QStringLiteral("OK")});
    }
}

TEST(MessageBoxIndirect, AMissingTextOrCaptionIsEmptyOrTheApplicationTitle) {
    ModalBoxAnswerer answerer;
    // The two null pointers are treated differently: a missing text shows as empty, while a
    // missing caption falls back to the application's title.
    const auto record = Record(nullptr, nullptr, platform::MB_ICONHAND);
    EXPECT_EQ(platform::MessageBoxIndirect(&record), platform::IDOK);
    ASSERT_EQ(answerer.boxes().size(), 1u);
    EXPECT_EQ(answerer.boxes()[0].text, "");
    EXPECT_EQ(answerer.boxes()[0].title, "Tamrix");
}

TEST(MessageBoxIndirect, RefusesAnInvalidRecordWithoutShowingABox) {
    // Both records keep a valid text, caption and style, so the size field alone is the reason for
    // the refusal.
    auto wrongSize = Record("text", "caption", platform::MB_ICONHAND);
    wrongSize.cbSize = 48;
    auto zeroSize = wrongSize;
    zeroSize.cbSize = 0;
    ModalBoxAnswerer answerer;
    EXPECT_EQ(platform::MessageBoxIndirect(nullptr), 0);
    EXPECT_EQ(platform::MessageBoxIndirect(&wrongSize), 0);
    EXPECT_EQ(platform::MessageBoxIndirect(&zeroSize), 0);
    // Gives a box that was only queued the chance to appear before the list is checked for being
    // empty.
    QCoreApplication::processEvents();
    EXPECT_TRUE(answerer.boxes().empty());
}

TEST(MessageBoxIndirect, CentresOnItsOwnerWhileTheOwnerLives) {
    QWidget owner;
    owner.setGeometry(100, 100, 400, 300);
    owner.show();
    auto record = Record("text", "caption", platform::MB_ICONASTERISK);
    record.hwndOwner = platform::WindowHandle(&owner);
    QWidget* parent = nullptr;
    // The parent is read while the box is open, because the box may no longer exist once the call
    // returns. Qt places a dialog relative to its parent, so the parent stands for the position
    // here.
    ModalBoxAnswerer answerer([&parent](QMessageBox& box) { parent = box.parentWidget(); });
    EXPECT_EQ(platform::MessageBoxIndirect(&record), platform::IDOK);
    EXPECT_EQ(parent, &owner);
}

// A click that comes through the window system, as a person's does, on another
// window while each kind of box shows: a box blocks that window exactly when
// the click is lost.
class ClickWhileBoxShows : public ::testing::Test {
  protected:
    void SetUp() override {
        other_.setGeometry(50, 50, 200, 100);
        button_ = new QPushButton(QStringLiteral("Other"), &other_);
        // The button is a direct child of the window, so its geometry is already in window
        // coordinates and its centre, (59, 29), can be used as the click position unchanged.
        button_->setGeometry(10, 10, 100, 40);
        QObject::connect(button_, &QPushButton::clicked, [this] { ++clicks_; });
        other_.show();
        // windowHandle() is null until the native window has been created, and a click needs a
        // window that is on screen. A failure here is fatal, so the test body is not run.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&other_));
    }
    // Returns an action for the answerer to run while its box is open. The click goes to the
    // QWindow and not straight to the button, so it takes the route on which Qt applies modality:
    // a blocked window loses it and clicks_ stays unchanged. The action captures the fixture and
    // must not outlive it.
    ModalBoxAnswerer::Action ClickTheOtherWindow() {
        return [this](QMessageBox&) {
            QTest::mouseClick(other_.windowHandle(), Qt::LeftButton, {},
                              button_->geometry().center());
        };
    }
    QWidget other_;
    // Owned by other_ as its child, so the fixture does not delete it.
    QPushButton* button_ = nullptr;
    int clicks_ = 0;
};

// It was application-modal and disabled every window; without an owner it now
// disables none, and the call still returns only after OK.
TEST_F(ClickWhileBoxShows, ABoxRecordWithoutOwnerNoLongerBlocksAnyWindow) {
    ModalBoxAnswerer answerer(ClickTheOtherWindow());
    const auto record = Record("text", "HTML Help Class", platform::MB_ICONEXCLAMATION);
    EXPECT_EQ(platform::MessageBoxIndirect(&record), platform::IDOK);
    ASSERT_EQ(answerer.boxes().size(), 1u) << "the call returned before the box was answered";
    EXPECT_EQ(clicks_, 1);
}

TEST_F(ClickWhileBoxShows, ABoxRecordWithAnOwnerBlocksThatWindowOnly) {
    QWidget owner;
    owner.setGeometry(300, 300, 200, 100);
    owner.show();
    auto record = Record("text", "HTML Help Class", platform::MB_ICONEXCLAMATION);
    record.hwndOwner = platform::WindowHandle(&owner);
    bool ownerBlocked = false;
    // Reads the box's modality first and then runs the shared click action on the same box. Window
    // modality blocks the parent and its ancestors only, which is why the unrelated window still
    // receives its click.
    ModalBoxAnswerer answerer([&](QMessageBox& box) {
        ownerBlocked = box.windowModality() == Qt::WindowModal && box.parentWidget() == &owner;
        ClickTheOtherWindow()(box);
    });
    EXPECT_EQ(platform::MessageBoxIndirect(&record), platform::IDOK);
    ASSERT_EQ(answerer.boxes().size(), 1u);
    EXPECT_TRUE(ownerBlocked);
    EXPECT_EQ(clicks_, 1);
}

TEST_F(ClickWhileBoxShows, ThePlainBoxOfTheRunsStillBlocksEveryWindow) {
    ModalBoxAnswerer answerer(ClickTheOtherWindow());
    EXPECT_EQ(platform::MessageBox("Enter or OK to Begin"), platform::IDOK);
    ASSERT_EQ(answerer.boxes().size(), 1u);
    // Zero clicks means the window lost the click. This is the opposite of the record-based box
    // above, although the action is the same.
    EXPECT_EQ(clicks_, 0);
}

TEST(Pointer, HourglassAndArrowOverTheWindow) {
    QWidget window;
    platform::SetMousePointer(&window, platform::MousePointer::Hourglass);
    EXPECT_EQ(window.cursor().shape(), Qt::WaitCursor);
    platform::SetMousePointer(&window, platform::MousePointer::Arrow);
    EXPECT_EQ(window.cursor().shape(), Qt::ArrowCursor);
    platform::SetMousePointer(nullptr, platform::MousePointer::Hourglass);  // no window: nothing
}

TEST(YieldEvents, HandlesPendingEventsThenReturns) {
    int handled = 0;
    // Two kinds of pending work are queued, a zero timer and a queued call, and one yield has to
    // run both. The lambdas refer to the local counter, so they must also have run before the test
    // ends.
    QTimer::singleShot(0, [&handled] { ++handled; });
    QMetaObject::invokeMethod(
        qApp, [&handled] { ++handled; }, Qt::QueuedConnection);
    platform::YieldEvents();
    EXPECT_EQ(handled, 2);
}

TEST(Pattern, UsesTheUsersThousandsSeparator) {
    // The separator is kept as a string because a locale's separator can take several bytes in
    // UTF-8. 1281424 is grouped from the right into 1, 281 and 424, and zero gives an empty text
    // instead of "0".
    const std::string separator = QLocale::system().groupSeparator().toStdString();
    EXPECT_EQ(platform::UserThousandsSeparator(), separator);
    EXPECT_EQ(platform::FormatPattern(1281424), "1" + separator + "281" + separator + "424");
    EXPECT_EQ(platform::FormatPattern(0), "");
}

TEST(CursorPosition, IsThePointersPlaceOnTheScreen) {
    EXPECT_FALSE(platform::GetCursorPos(nullptr));
    platform::POINT point{-1, -1};
    ASSERT_TRUE(platform::GetCursorPos(&point));
    // Read straight after the call under test, as the comparison holds only if the pointer does
    // not move between the two readings.
    const QPoint expected = QCursor::pos();
    EXPECT_EQ(point.x, expected.x());
    EXPECT_EQ(point.y, expected.y());
}

TEST(Twips, TurnIntoLogicalPixelsAtTheGivenDpi) {
    // A twip is 1/1440 inch, so pixels are twips * dpi / 1440, rounded to the nearest whole
    // number. At 96 dpi, 7 twips are 0.47 and give 0, 8 twips are 0.53 and give 1, and 5000 twips
    // are 333.3 and give 333. Negative lengths keep their sign: -240 gives -16.
    const struct {
        int twips;
        double dpi;
        int pixels;
    } cases[] = {
        {1440, 96, 96},   {15, 96, 1},     {7, 96, 0},      {8, 96, 1},
        {5625, 96, 375},  {6465, 96, 431}, {5000, 96, 333}, {1440, 120, 120},
        {5000, 144, 500}, {0, 96, 0},      {-240, 96, -16},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::TwipsToPixels(c.twips, c.dpi), c.pixels) << c.twips << " at " << c.dpi;
    }
    EXPECT_GT(platform::ScreenLogicalDpi(), 0);
    // Without a dpi argument the conversion has to use the screen's own value, whatever that is on
    // the machine running the test.
    EXPECT_EQ(platform::TwipsToPixels(2880),
              platform::TwipsToPixels(2880, platform::ScreenLogicalDpi()));
}

TEST(ApplicationIcon, IsDrawnAtTheUsualSizes) {
    const QIcon icon = platform::ApplicationIcon();
    ASSERT_FALSE(icon.isNull());
    for (int size : {16, 32, 48}) {
        const QImage image = icon.pixmap(size, size).toImage();
        EXPECT_EQ(image.size(), QSize(size, size));
        // Opaque in the middle, not just an empty square.
        EXPECT_EQ(qAlpha(image.pixel(size / 2, size / 2)), 255) << size;
    }
}

TEST(EndProgram, RunsTheTestActionInsteadOfEndingTheProcess) {
    int calls = 0;
    platform::SetEndProgramActionForTesting([&calls] { ++calls; });
    platform::EndProgram();
    // The empty action restores the real ending. Without it later tests would still call the
    // lambda, whose counter is gone by then, and the death test below needs the process to end for
    // real.
    platform::SetEndProgramActionForTesting({});
    EXPECT_EQ(calls, 1);
}

TEST(EndProgramDeathTest, EndsTheProcessAtOnceWithStatusZero) {
    // In this style the child process starts the test program again and runs just this test, which
    // avoids forking a process that may already have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The statement runs in a child process. Status 0 can come only from EndProgram itself, since
    // a return from it would reach the _Exit and give status 7.
    EXPECT_EXIT(
        {
            platform::EndProgram();
            std::_Exit(7);  // reached only if EndProgram returned
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
