// Window menus and the context-help entry of the default window procedure. A
// window menu is a list of items per window handle; a window that never had
// items gets an empty menu on request, as every titled window has one.
#include "platform/ui/SystemMenu.h"

#include <QObject>
#include <QPointer>
#include <QWhatsThis>
#include <QWidget>
#include <algorithm>
#include <map>

#include "platform/ui/UserInterface.h"

namespace platform {

namespace {

inline constexpr std::uint32_t kByPosition = 0x0400;

struct Menu {
    std::vector<SystemMenuItem> original;
    std::vector<SystemMenuItem> items;
};

// Keyed by window handle; the menu handle is the window handle itself.
std::map<HWND, Menu>& Menus() {
    static std::map<HWND, Menu> menus;
    return menus;
}

void ForgetWhenDestroyed(QWidget* window, HWND handle) {
    QObject::connect(window, &QObject::destroyed, [handle] { Menus().erase(handle); });
}

}  // namespace

void SetSystemMenuItems(QWidget* window, std::vector<SystemMenuItem> items) {
    if (!window) return;
    HWND handle = WindowHandle(window);
    if (!handle) return;
    bool known = Menus().count(handle) > 0;
    Menus()[handle] = Menu{items, items};
    if (!known) ForgetWhenDestroyed(window->window(), handle);
}

std::vector<SystemMenuItem> SystemMenuItems(QWidget* window) {
    if (!window) return {};
    auto found = Menus().find(WindowHandle(window));
    return found == Menus().end() ? std::vector<SystemMenuItem>{} : found->second.items;
}

HMENU GetSystemMenu(HWND window, bool revert) {
    QWidget* widget = WindowFromHandle(window);
    if (!widget) return 0;
    auto found = Menus().find(window);
    if (found == Menus().end()) {
        found = Menus().emplace(window, Menu{}).first;
        ForgetWhenDestroyed(widget->window(), window);
    }
    if (revert) {
        // Back to the window's own items; the caller gets no menu, as documented for a reset.
        found->second.items = found->second.original;
        return 0;
    }
    return window;
}

bool DeleteMenu(HMENU menu, std::uint32_t position, std::uint32_t flags) {
    auto found = Menus().find(menu);
    if (!menu || found == Menus().end()) return false;
    auto& items = found->second.items;
    if (flags & kByPosition) {
        if (position >= items.size()) return false;
        items.erase(items.begin() + position);
        return true;
    }
    auto item = std::find_if(items.begin(), items.end(), [&](const SystemMenuItem& candidate) {
        return candidate.command == position;
    });
    if (item == items.end()) return false;
    items.erase(item);
    return true;
}

std::intptr_t DefWindowProc(HWND window, std::uint32_t message, std::uintptr_t wParam,
                            std::intptr_t) {
    // The low four bits of a system command are the system's own; only the rest names the command.
    if (message == WM_SYSCOMMAND && (wParam & 0xFFF0) == SC_CONTEXTHELP &&
        WindowFromHandle(window) && !QWhatsThis::inWhatsThisMode())
        QWhatsThis::enterWhatsThisMode();
    return 0;
}

}  // namespace platform
