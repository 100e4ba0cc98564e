// 32-bit window handles for the program's top-level windows: each window gets
// one on first request, keeps it for its life, and the handle then finds nothing.
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <unordered_map>

#include "platform/ui/UserInterface.h"

namespace platform {

namespace {

constexpr const char* kHandleProperty = "tamrixWindowHandle";

struct HandleTable {
    std::unordered_map<HWND, QPointer<QWidget>> windows;
    // Handles are never reused, so a stale handle can never find a newer window.
    HWND next = 0x00010010;
};

HandleTable& Table() {
    static HandleTable table;
    return table;
}

}  // namespace

HWND WindowHandle(QWidget* widget) {
    if (widget == nullptr) return 0;
    QWidget* window = widget->window();
    const QVariant existing = window->property(kHandleProperty);
    if (existing.isValid()) return existing.value<HWND>();

    HandleTable& table = Table();
    const HWND handle = table.next;
    table.next += 4;  // Windows hands out handles with the low bits clear
    table.windows.emplace(handle, QPointer<QWidget>(window));
    window->setProperty(kHandleProperty, QVariant::fromValue(handle));
    QObject::connect(window, &QObject::destroyed, [handle] { Table().windows.erase(handle); });
    return handle;
}

QWidget* WindowFromHandle(HWND handle) {
    auto& windows = Table().windows;
    const auto it = windows.find(handle);
    if (it == windows.end()) return nullptr;
    return it->second.data();
}

}  // namespace platform
