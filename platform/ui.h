// User-interface services of the program's platform: window handles, message
// boxes, beep, event yield, mouse pointer, cursor position, system menus and
// context-help mode. Implemented on Qt Widgets.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class QWidget;

namespace platform {

// A 32-bit window handle, as the program's Windows heritage expects. 0 is "no window".
using HWND = std::uint32_t;

// The handle of a widget's top-level window (assigned on first request, stable
// for the widget's life), and the widget behind a handle (null once destroyed).
HWND WindowHandle(QWidget* widget);
QWidget* WindowFromHandle(HWND handle);

// The plain message box: modal, OK only, no icon. Carriage returns and line
// feeds both break lines. An empty title gives the application title. The box
// belongs to the active window, or to owner when one is given: a window that
// has just been shown is the active one, though the window system may not have
// said so yet. Every box is wide enough to show its whole title.
int MessageBox(const std::string& prompt, const std::string& title = std::string());
int MessageBox(const std::string& prompt, const std::string& title, QWidget* owner);

inline constexpr int IDOK = 1;

inline constexpr std::uint32_t MB_OK = 0x00;
inline constexpr std::uint32_t MB_ICONHAND = 0x10;
inline constexpr std::uint32_t MB_ICONQUESTION = 0x20;
inline constexpr std::uint32_t MB_ICONEXCLAMATION = 0x30;
inline constexpr std::uint32_t MB_ICONASTERISK = 0x40;

// The message-box record of MessageBoxIndirect, fields in the published order.
// cbSize holds 40, the size of the published 32-bit layout, which this platform
// takes as the record's version tag.
struct MSGBOXPARAMS {
    std::uint32_t cbSize;
    HWND hwndOwner;
    void* hInstance;
    const char* lpszText;
    const char* lpszCaption;
    std::uint32_t dwStyle;
    const char* lpszIcon;
    std::uintptr_t dwContextHelpId;
    void* lpfnMsgBoxCallback;
    std::uint32_t dwLanguageId;
};
inline constexpr std::uint32_t MSGBOXPARAMS_SIZE = 40;

// Shows the box the record describes (icon from the style's icon bits, OK
// button) and returns IDOK, or 0 when the record is not valid. The call waits
// for OK; meanwhile a box without an owner window disables no window, and one
// with an owner disables that window only.
int MessageBoxIndirect(const MSGBOXPARAMS* params);

void Beep();
// Handles pending window events, then returns.
void YieldEvents();

enum class MousePointer { Arrow, Hourglass };
void SetMousePointer(QWidget* window, MousePointer pointer);

// The user's thousands separator (QLocale of the system).
std::string UserThousandsSeparator();
// "#,###" with the user's separator.
std::string FormatPattern(std::int64_t value);

struct POINT {
    std::int32_t x;
    std::int32_t y;
};
bool GetCursorPos(POINT* point);

// System menus: each top-level window of the program may have a window menu
// (the help viewer's holds "Jump to URL..." with command 0xEFFF).
using HMENU = std::uint32_t;
inline constexpr std::uint32_t MF_BYCOMMAND = 0x0000;
HMENU GetSystemMenu(HWND window, bool revert);
bool DeleteMenu(HMENU menu, std::uint32_t position, std::uint32_t flags);

inline constexpr std::uint32_t WM_SYSCOMMAND = 0x0112;
inline constexpr std::uint32_t SC_CONTEXTHELP = 0xF180;
// Only WM_SYSCOMMAND with SC_CONTEXTHELP has an effect: What's This mode.
std::intptr_t DefWindowProc(HWND window, std::uint32_t message, std::uintptr_t wParam,
                            std::intptr_t lParam);

// Ends the program at once (the process exits; nothing after the call runs).
// Tests replace the action to observe it, and then the call returns.
void EndProgram();
void SetEndProgramActionForTesting(std::function<void()> action);

}  // namespace platform
