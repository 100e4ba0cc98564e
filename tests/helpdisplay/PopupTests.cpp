// Text popups as the viewer receives them: the record, the font text, the
// colour pair, the file argument, and which properties a shown popup resets.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "helpclass/HTMLHelp.h"
#include "platform/helpviewer/HelpViewer.h"
#include "platform/paths/Paths.h"
#include "platform/ui/UserInterface.h"
#include "tests/helpdisplay/ViewerRecorder.h"
#include "tests/support/ModalBoxes.h"
#include "tests/support/TestEnvironment.h"

namespace {

using testing_support::ModalBoxAnswerer;
using HWND = HTMLHelp::HWND;

// Members are built top to bottom before SetUp runs and destroyed in reverse, so help goes away
// while the recorder is still installed at the viewer's entry point.
class PopupTest : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("TAMRIX_REGISTRY_NO_SEED", "1", 1);
        // The folder has two spellings: host() is what the platform layer is given, and program()
        // is the backslash form the tests expect back in file names.
        platform::SetApplicationFolderForTesting(appFolder.host());
    }

    // Shows a literal-text popup and returns what the viewer received.
    const testing_support::RecordedCall& showText(const std::string& text = "Hello") {
        // Type and text are set on every call, while font, styles and colours stay as the test
        // left them. The returned reference points into the recorder's vector, so another popup or
        // a clear() ends its use. The text must not be empty, or there is no call to return.
        help.HHPopupType(4);
        help.HHPopupText(text);
        HWND caller = 55;
        help.HHDisplayPopup(caller);
        EXPECT_FALSE(viewer.calls().empty());
        return viewer.calls().back();
    }

    testing_support::PrivateRegistry registry;
    testing_support::TempFolder appFolder;
    testing_support::ViewerRecorder viewer;
    HTMLHelp help;
};

TEST_F(PopupTest, LiteralTextPopupRecord) {
    platform::POINT before{};
    platform::GetCursorPos(&before);
    const auto& call = showText("Energy in kelvin");
    EXPECT_EQ(call.owner, 55u) << "owned by the calling window whatever HHShowOnTop holds";
    EXPECT_FALSE(call.file.has_value()) << "null file argument";
    EXPECT_EQ(call.command, platform::HH_DISPLAY_TEXT_POPUP);
    ASSERT_TRUE(call.popup.has_value());
    const auto& popup = *call.popup;
    EXPECT_EQ(popup.cbStruct, 52);
    EXPECT_EQ(popup.hinst, nullptr);
    // With a zero idString the viewer takes the popup's words from pszText instead of looking up a
    // numbered string.
    EXPECT_EQ(popup.idString, 0u);
    EXPECT_EQ(call.popupText, "Energy in kelvin");
    EXPECT_EQ(popup.pt.x, before.x);
    EXPECT_EQ(popup.pt.y, before.y);
    EXPECT_EQ(popup.clrForeground, 0u);
    EXPECT_EQ(popup.clrBackground, 0u);
    EXPECT_EQ(popup.rcMargins.left, -1);
    EXPECT_EQ(popup.rcMargins.top, -1);
    EXPECT_EQ(popup.rcMargins.right, -1);
    EXPECT_EQ(popup.rcMargins.bottom, -1);
    // The font text is face, size, character set and styles. With no style chosen the last
    // separator still stands, hence the trailing comma and space.
    EXPECT_EQ(call.popupFont, "Arial, 10, ascii, ");
}

TEST_F(PopupTest, FontTextForms) {
    struct Case {
        const char* font;
        const char* size;
        bool bold, italic, underline;
        const char* expected;
    };
    // Empty font and size fall back to Arial and 10. Bold and Italic each bring a trailing space
    // and Underline does not, so bold with underline gives "Bold Underline" while italic alone
    // ends in a space.
    const std::vector<Case> cases = {
        {"", "", false, false, false, "Arial, 10, ascii, "},
        {"", "", true, true, true, "Arial, 10, ascii, Bold Italic Underline"},
        {"", "", true, false, true, "Arial, 10, ascii, Bold Underline"},
        {"", "", false, true, false, "Arial, 10, ascii, Italic "},
        {"Courier New", "12", true, false, false, "Courier New, 12, ascii, Bold "},
    };
    // A shown popup resets the look, so each case sets all five properties again and does not
    // depend on the case before it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        help.HHPopupTextFont(c.font);
        help.HHPopupTextSize(c.size);
        help.HHPopupTextBold(c.bold);
        help.HHPopupTextItalic(c.italic);
        help.HHPopupTextUnderline(c.underline);
        EXPECT_EQ(showText().popupFont, c.expected);
    }
}

TEST_F(PopupTest, ColourPairFollowsCustomColoursAndIsResetAfterShowing) {
    // The four colours differ, so a swapped pair or a swapped foreground and background would show
    // in the record.
    help.HHPopupTextColor(0x000000FF);
    help.HHPopupBackColor(0x0000FF00);
    help.HHPopupCustomTextColor(0x00FF0000);
    help.HHPopupCustomBackColor(0x00123456);

    help.HHPopupCustomColors(true);
    // The record is copied out, because the next showText() adds to the vector and may move its
    // elements.
    const auto custom = *showText().popup;
    EXPECT_EQ(custom.clrForeground, 0x00FF0000u);
    EXPECT_EQ(custom.clrBackground, 0x00123456u);
    EXPECT_TRUE(help.HHPopupCustomColors()) << "the choice itself is kept";

    // The custom choice is still on here, so the zeros show that the custom pair itself was
    // cleared.
    const auto afterReset = *showText().popup;
    EXPECT_EQ(afterReset.clrForeground, 0u);
    EXPECT_EQ(afterReset.clrBackground, 0u);

    help.HHPopupCustomColors(false);
    // The plain colours are set afresh after the earlier popups. The custom text colour is set as
    // well, so that 0x000000FF in the record proves the switch, not an empty custom value, picked
    // the plain pair.
    help.HHPopupTextColor(0x000000FF);
    help.HHPopupBackColor(0x0000FF00);
    help.HHPopupCustomTextColor(0x00FF0000);
    const auto plain = *showText().popup;
    EXPECT_EQ(plain.clrForeground, 0x000000FFu);
    EXPECT_EQ(plain.clrBackground, 0x0000FF00u);
}

TEST_F(PopupTest, ShownPopupResetsTheLook) {
    help.HHPopupTextFont("Courier New");
    help.HHPopupTextSize("14");
    help.HHPopupTextBold(true);
    help.HHPopupTextItalic(true);
    help.HHPopupTextUnderline(true);
    // This popup still carries the chosen look, so the reset comes after the record is filled; the
    // next one shows the defaults.
    EXPECT_EQ(showText().popupFont, "Courier New, 14, ascii, Bold Italic Underline");
    EXPECT_EQ(showText().popupFont, "Arial, 10, ascii, ");
}

TEST_F(PopupTest, TypesThatShowNothingCallNothingAndResetNothing) {
    for (std::int32_t type : {0, 3, 4, 7, -1}) {
        SCOPED_TRACE(type);
        viewer.clear();
        help.HHPopupTextBold(true);
        help.HHPopupType(type);
        help.HHPopupText("");  // type 4 with empty text shows nothing
        HWND caller = 1;
        // It must exist before the popup call, so that a message box raised there would be
        // counted.
        ModalBoxAnswerer boxes;
        help.HHDisplayPopup(caller);
        EXPECT_TRUE(viewer.calls().empty());
        EXPECT_TRUE(boxes.boxes().empty());
    }
    // showText() sets only type and text, so the bold seen here can only come from the loop.
    EXPECT_EQ(showText().popupFont, "Arial, 10, ascii, Bold ")
        << "bold survived the skipped popups";
}

TEST_F(PopupTest, HelpFilePopupUsesTheCompletedHelpFile) {
    appFolder.write("guide.chm");
    help.CHMFile("guide.chm");
    // Type and ID are set once, outside the loop: the second pass expects 12 again, so a shown
    // popup keeps both.
    help.HHPopupType(1);
    help.HHPopupID(12);
    help.HHPopupText("ignored for type 1");
    for (const char* popupFile : {"popups.txt", "POPUPS.TXT"}) {
        SCOPED_TRACE(popupFile);
        viewer.clear();
        help.HHPopupFile(popupFile);
        HWND caller = 9;
        help.HHDisplayPopup(caller);
        ASSERT_EQ(viewer.calls().size(), 1u);
        const auto& call = viewer.calls()[0];
        // The ending is accepted in either case and the name is passed on as typed: guide.chm in
        // the application folder, then "::/", then popups.txt or POPUPS.TXT.
        EXPECT_EQ(call.file, appFolder.program() + "\\guide.chm::/" + popupFile);
        EXPECT_EQ(call.popup->idString, 12u);
        EXPECT_FALSE(call.popupText.has_value());
        EXPECT_EQ(call.owner, 9u);
    }
    EXPECT_EQ(help.CHMFile(), appFolder.program() + "\\guide.chm");
}

TEST_F(PopupTest, HelpFilePopupRefusesOtherEndings) {
    appFolder.write("guide.chm");
    help.CHMFile(appFolder.program() + "\\guide.chm");
    help.HHPopupType(1);
    help.HHPopupFile("popups.htm");
    help.HHPopupTextBold(true);
    HWND caller = 9;
    ModalBoxAnswerer boxes;
    help.HHDisplayPopup(caller);
    EXPECT_TRUE(viewer.calls().empty());
    // Stops the test when there is no box, since the next checks index the first one.
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text.toStdString(),
              "The file specified as the text popup source, 'popups.htm', is not a valid popup "
              "file.");
    EXPECT_EQ(boxes.boxes()[0].title, "HTML Help Class");
    EXPECT_EQ(showText().popupFont, "Arial, 10, ascii, Bold ") << "a refused popup resets nothing";
}

TEST_F(PopupTest, StringResourcePopupFailsToTheCallerWithoutReset) {
    help.HHPopupType(2);
    help.HHPopupID(101);
    help.HHPopupTextItalic(true);
    HWND caller = 3;
    // The error leaves HHDisplayPopup as an exception, before any viewer call, and the italic
    // setting is still there for the next popup.
    EXPECT_THROW(help.HHDisplayPopup(caller), HTMLHelpError);
    EXPECT_TRUE(viewer.calls().empty());
    EXPECT_EQ(showText().popupFont, "Arial, 10, ascii, Italic ");
}

TEST_F(PopupTest, PopupLeavesTheWindowHandleAlone) {
    appFolder.write("guide.chm");
    help.CHMFile(appFolder.program() + "\\guide.chm");
    HWND caller = 0;
    help.HHDisplayContents(caller);
    // Read before the popup, which is answered with the next higher handle; lastHandle() would
    // then return the popup's own.
    const HWND opened = viewer.lastHandle();
    showText();
    EXPECT_EQ(help.HHWndHandle(), opened);
}

// Number 1 gives a full path in the application folder and 2 a bare name. Other numbers give an
// empty string, tried on both sides of the valid pair and at the 16-bit maximum.
TEST(HelpFileNames, FixedNamesByNumber) {
    testing_support::TempFolder folder;
    platform::SetApplicationFolderForTesting(folder.host());
    HTMLHelp help;
    EXPECT_EQ(help.HHSetHelpFile(1), folder.program() + "\\Library.chm");
    EXPECT_EQ(help.HHSetHelpFile(2), "Library.txt");
    for (std::int16_t other : {0, 3, -1, 32767}) EXPECT_EQ(help.HHSetHelpFile(other), "");
    EXPECT_EQ(help.CHMFile(), "") << "no property is set";
}

}  // namespace
