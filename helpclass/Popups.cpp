// HTMLHelp: text popups at the mouse pointer, context-help mode, and the two
// fixed help-file names.
#include <cstdint>
#include <string>

#include "helpclass/HTMLHelp.h"
#include "helpclass/TextRules.h"
#include "platform/helpviewer/HelpViewer.h"
#include "platform/paths/Paths.h"
#include "platform/ui/UserInterface.h"

namespace {

// Any other value, such as 3, gets through the setup in HHDisplayPopup but reaches no viewer call,
// so nothing is shown.
constexpr std::int32_t kPopupNone = 0;
constexpr std::int32_t kPopupFromHelpFile = 1;
constexpr std::int32_t kPopupFromStringResource = 2;
constexpr std::int32_t kPopupLiteralText = 4;

}  // namespace

// Warns the user itself, so a caller only has to stop on false. The test covers the last three
// characters without regard to case and needs no dot: "notes.TXT" passes, "notes.text" does not.
bool HTMLHelp::ValidatePopupFile(const std::string& FileName) {
    if (!helpclass::HasEnding(FileName, "txt")) {
        ShowWarningMessage("The file specified as the text popup source, '" + FileName +
                           "', is not a valid popup file.");
        return false;
    }
    return true;
}

// Fills one HH_POPUP record from the m_HHPopup fields and hands it to the viewer. Every early
// return, and the throw for a missing string resource, comes before the reset at the end, so the
// colours and font set by the caller stay in place for the next attempt.
void HTMLHelp::HHDisplayPopup(HWND& CallingForm) {
    if (m_HHPopupType == kPopupNone) return;
    if (m_HHPopupType == kPopupFromHelpFile) {
        if (!ValidateChmFile(m_CHMFile)) return;
        if (!EnsureFileExists(m_CHMFile)) return;
    }

    platform::POINT cursor{0, 0};
    platform::GetCursorPos(&cursor);

    platform::HH_POPUP popup{};
    popup.cbStruct = platform::HH_POPUP_SIZE;
    // A margin of -1 leaves that side at the viewer's default.
    popup.rcMargins = {-1, -1, -1, -1};
    popup.clrForeground = 0;
    popup.clrBackground = 0;

    std::string text;  // owns the popup text while the viewer reads it
    if (m_HHPopupType == kPopupFromStringResource) {
        if (!platform::LoadStringResource(static_cast<std::uint32_t>(m_HHPopupID), text)) {
            throw HTMLHelpError("No string resource with the identifier " +
                                std::to_string(m_HHPopupID) + ".");
        }
        popup.pszText = text.c_str();
    } else if (m_HHPopupType == kPopupLiteralText) {
        if (m_HHPopupText.empty()) return;
        text = m_HHPopupText;
        popup.pszText = text.c_str();
    } else {
        // With no text pointer the viewer looks the text up by this number in the popup file. The
        // other two kinds leave idString at the 0 set by popup{}.
        popup.idString = static_cast<std::uint32_t>(m_HHPopupID);
        popup.pszText = nullptr;
    }

    popup.pt = cursor;
    popup.clrForeground = m_HHPopupCustomColors ? m_HHPopupCustomTextColor : m_HHPopupTextColor;
    popup.clrBackground = m_HHPopupCustomColors ? m_HHPopupCustomBackColor : m_HHPopupBackColor;

    if (m_HHPopupTextFont.empty()) m_HHPopupTextFont = "Arial";
    if (m_HHPopupTextSize.empty()) m_HHPopupTextSize = "10";
    // Bold and underline at the defaults give "Arial, 10, ascii, Bold Underline". The string must
    // outlive the HtmlHelp call, because the record only points into it.
    const std::string font = m_HHPopupTextFont + ", " + m_HHPopupTextSize + ", ascii, " +
                             (m_HHPopupTextBold ? "Bold " : "") +
                             (m_HHPopupTextItalic ? "Italic " : "") +
                             (m_HHPopupTextUnderline ? "Underline" : "");
    popup.pszFont = font.c_str();

    const auto record = reinterpret_cast<std::uintptr_t>(&popup);
    if (m_HHPopupType == kPopupFromHelpFile) {
        if (!ValidatePopupFile(m_HHPopupFile)) return;
        // For example, "Library.chm" and "Library.txt" give "Library.chm::/Library.txt", a text
        // file inside the compiled help file.
        const std::string file = m_CHMFile + "::/" + m_HHPopupFile;
        platform::HtmlHelp(CallingForm, file.c_str(), platform::HH_DISPLAY_TEXT_POPUP, record);
    } else if (m_HHPopupType == kPopupFromStringResource || m_HHPopupType == kPopupLiteralText) {
        // No file is named, since the record already carries the text.
        platform::HtmlHelp(CallingForm, nullptr, platform::HH_DISPLAY_TEXT_POPUP, record);
    } else {
        return;
    }

    // A shown popup leaves the next one at the plain look unless the caller sets it again.
    m_HHPopupCustomTextColor = 0;
    m_HHPopupCustomBackColor = 0;
    m_HHPopupTextColor = 0;
    m_HHPopupBackColor = 0;
    m_HHPopupTextFont = "Arial";
    m_HHPopupTextSize = "10";
    m_HHPopupTextBold = false;
    m_HHPopupTextItalic = false;
    m_HHPopupTextUnderline = false;
}

void HTMLHelp::HHInvokeWhatsThisHelp(HWND& CallingForm) {
    // The default handling of SC_CONTEXTHELP turns the pointer into a question mark; the next
    // click on a control then asks for its help.
    platform::DefWindowProc(CallingForm, platform::WM_SYSCOMMAND, platform::SC_CONTEXTHELP, 0);
}

// Choice 1 is a full path, while choice 2 is a bare name that can follow "::/" in a popup address.
// Any other number gives an empty string.
std::string HTMLHelp::HHSetHelpFile(std::int16_t intSelHelpFile) {
    switch (intSelHelpFile) {
        case 1:
            return platform::ApplicationFolder() + "\\Library.chm";
        case 2:
            return "Library.txt";
        default:
            return std::string();
    }
}
