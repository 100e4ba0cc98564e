// A new help object's state, the window-handle warning, and the class's three
// message boxes as a user sees and dismisses them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <functional>

#include "tests/helpclass/HelpClassTesting.h"

namespace {

using helpclass_testing::Seen;
using helpclass_testing::Warning;

TEST(HelpClassState, NewObjectStartsEmptyAndReadsWithoutMessages) {
    testing_support::ModalBoxAnswerer answerer;
    HTMLHelp help;

    // The ten texts are copied into the list before the first comparison. HHWndHandle is left out
    // because reading it without a window shows a warning, which the next test covers.
    for (const std::string& text :
         {help.HHWindow(), help.HHTopicURL(), help.HHMsgTitle(), help.HHMsgText(), help.HHKeyword(),
          help.HHDefaultURL(), help.HHALink(), help.CHMFile(), help.HHRegFileName(),
          help.HHRegFilePath()}) {
        EXPECT_EQ(text, "");
    }
    EXPECT_EQ(help.HHTopicID(), 0);
    EXPECT_FALSE(help.HHShowOnTop());
    EXPECT_FALSE(help.HHPopupCustomColors());
    EXPECT_FALSE(help.HHRegFileExists());
    EXPECT_TRUE(answerer.boxes().empty());
}

// Two reads give two boxes, so the object does not remember having warned. The caller still gets 0
// each time.
TEST(HelpClassState, WindowHandleWarnsOnEveryReadWhileThereIsNone) {
    testing_support::ModalBoxAnswerer answerer;
    HTMLHelp help;

    EXPECT_EQ(help.HHWndHandle(), 0u);
    EXPECT_EQ(help.HHWndHandle(), 0u);

    const std::string warning = Warning("No HTML Help window handle to retrieve.");
    // The extra parentheses keep the macro from taking the comma inside the braces as the start of
    // another argument.
    EXPECT_EQ(Seen(answerer), (std::vector<std::string>{warning, warning}));
}

TEST(HelpClassState, WindowHandleOfAnOpenedViewerReadsSilently) {
    testing_support::ModalBoxAnswerer answerer;
    HTMLHelp help;
    // No viewer is opened here; the value is merely stored and read back, which is enough to show
    // that a nonzero handle brings no warning.
    HTMLHelpTestAccess::SetWndHandle(help, 0x1234u);

    EXPECT_EQ(help.HHWndHandle(), 0x1234u);
    EXPECT_TRUE(answerer.boxes().empty());
}

// One message box operation with the icon it must show. std::function has the signature of the
// access class's static forwarders, so they fit in directly.
struct BoxCase {
    const char* name;
    std::function<std::int32_t(HTMLHelp&, const std::string&)> show;
    QMessageBox::Icon icon;
};

void PrintTo(const BoxCase& c, std::ostream* out) {
    *out << c.name;
}

class HelpClassMessageBox : public ::testing::TestWithParam<BoxCase> {};

// The box is the class's own: its caption, its icon, OK only, no owner window,
// the text untouched (a line feed breaks the line), and the platform's answer
// handed back. It was application-modal; having no owner, it now blocks no
// window.
TEST_P(HelpClassMessageBox, ShowsTheClassBoxBlockingNoWindowNowAndReturnsTheAnswer) {
    const BoxCase& box = GetParam();
    // These three start with the opposite of what is expected, so the test also fails if the
    // callback below never runs.
    bool hadOwner = true;
    Qt::WindowModality modality = Qt::ApplicationModal;
    Qt::TextFormat format = Qt::RichText;
    // Owner, modality and text format are read from the live box while it is shown. The callback
    // writes to the locals above by reference, so they are declared before the answerer and
    // outlive it.
    testing_support::ModalBoxAnswerer answerer([&](QMessageBox& shown) {
        hadOwner = shown.parentWidget() != nullptr;
        modality = shown.windowModality();
        format = shown.textFormat();
    });
    HTMLHelp help;

    // The tags must appear as typed: interpreted as rich text, they would vanish from what the
    // user reads. The line feed must survive too.
    const std::string text = "First line <b>not bold</b>\nSecond line";
    EXPECT_EQ(box.show(help, text), platform::IDOK);

    // Stops the test here when no box was recorded, because front() on an empty list is undefined.
    ASSERT_EQ(answerer.boxes().size(), 1u);
    const testing_support::SeenBox& seen = answerer.boxes().front();
    EXPECT_EQ(seen.title.toStdString(), "HTML Help Class");
    EXPECT_EQ(seen.text.toStdString(), text);
    EXPECT_EQ(seen.icon, box.icon);
    EXPECT_EQ(seen.buttons, QStringList{"OK"});
    EXPECT_FALSE(hadOwner);
    EXPECT_EQ(modality, Qt::NonModal);
    EXPECT_EQ(format, Qt::PlainText);
}

INSTANTIATE_TEST_SUITE_P(
    AllThree, HelpClassMessageBox,
    ::testing::Values(
        BoxCase{"Error", HTMLHelpTestAccess::ShowErrorMessage, QMessageBox::Critical},
        BoxCase{"Warning", HTMLHelpTestAccess::ShowWarningMessage, QMessageBox::Warning},
        BoxCase{"Info", HTMLHelpTestAccess::ShowInfoMessage, QMessageBox::Information}),
    [](const ::testing::TestParamInfo<BoxCase>& info) { return std::string(info.param.name); });

}  // namespace
