// The help class's three message boxes. Every message of the class goes through
// one of them, so they all carry the class's caption and an OK button.
#include "helpclass/HTMLHelp.h"

namespace {

constexpr const char* kCaption = "HTML Help Class";

// The record holds only the caption, the text and the icon bits: no owner
// window, so no window of the program is disabled while the box shows.
std::int32_t ShowClassBox(const std::string& message, std::uint32_t iconStyle) {
    platform::MSGBOXPARAMS params{};
    params.cbSize = platform::MSGBOXPARAMS_SIZE;
    params.lpszText = message.c_str();
    params.lpszCaption = kCaption;
    params.dwStyle = iconStyle;
    return platform::MessageBoxIndirect(&params);
}

}  // namespace

std::int32_t HTMLHelp::ShowErrorMessage(const std::string& Message) {
    return ShowClassBox(Message, platform::MB_ICONHAND);
}

std::int32_t HTMLHelp::ShowWarningMessage(const std::string& Message) {
    return ShowClassBox(Message, platform::MB_ICONEXCLAMATION);
}

std::int32_t HTMLHelp::ShowInfoMessage(const std::string& Message) {
    return ShowClassBox(Message, platform::MB_ICONASTERISK);
}
