// Window placement on Qt: centring that waits for the window manager's frame,
// and the Motif hints of X11 windows, written through the xcb connection that
// Qt's own X11 platform uses.
#include "platform/ui/WindowPlacement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMargins>
#include <QScreen>
#include <QWidget>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>

// TAMRIX_HAS_XCB comes from the build when the xcb library is there.
#ifdef TAMRIX_HAS_XCB
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#endif

namespace platform {
namespace {

// Centres the window's frame again whenever the frame's margins change, until
// someone else places the window: the window manager adds its frame some time
// after the window is shown, and no single event says when, so every event
// that follows a change is a chance to see it. A move by the user (the margins
// unchanged, the window not where it was put), or maximizing, ends the watch.
class CentreWhenFramed : public QObject {
  public:
    static constexpr const char* kName = "frameCentring";
    explicit CentreWhenFramed(QWidget* window) : QObject(window), window_(window) {
        setObjectName(QLatin1String(kName));
        placed_ = window->pos();
        window->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::Show:
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::Paint:
            case QEvent::ActivationChange:
            case QEvent::WindowStateChange:
                break;
            default:
                return false;
        }
        if (watched != window_ || !window_->isVisible()) return false;
        if (window_->windowState() &
            (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)) {
            return Stop();
        }
        const QRect frame = window_->frameGeometry();
        const QRect client = window_->geometry();
        const QMargins margins(client.left() - frame.left(), client.top() - frame.top(),
                               frame.right() - client.right(), frame.bottom() - client.bottom());
        if (margins != margins_) {
            margins_ = margins;
            placed_ = CentredFramePosition(window_);
            if (window_->pos() != placed_) window_->move(placed_);
        } else if (event->type() == QEvent::Move && window_->pos() != placed_) {
            return Stop();
        }
        return false;
    }

  private:
    bool Stop() {
        window_->removeEventFilter(this);
        deleteLater();
        return false;
    }

    QWidget* window_;
    QMargins margins_;
    QPoint placed_;
};

#ifdef TAMRIX_HAS_XCB
constexpr std::uint32_t kMwmHintsFunctions = 1u << 0;
constexpr std::uint32_t kMwmFunctionAll = 1u << 0;
constexpr std::uint32_t kMwmFunctionResize = 1u << 1;
constexpr std::uint32_t kMwmFunctionMove = 1u << 2;
constexpr std::uint32_t kMwmEveryFunction = 0x3Eu;  // resize, move, minimize, maximize, close

xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(
        connection, 0, static_cast<std::uint16_t>(std::char_traits<char>::length(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    xcb_atom_t atom = XCB_ATOM_NONE;
    if (reply != nullptr) atom = reply->atom;
    std::free(reply);
    return atom;
}
#endif

}  // namespace

QPoint CentredFramePosition(const QWidget* window) {
    const QScreen* screen = window->screen();
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return window->pos();
    QRect frame = window->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    return frame.topLeft();
}

void CentreOnScreen(QWidget* window) {
    if (window == nullptr) return;
    window->move(CentredFramePosition(window));
    if (window->findChild<QObject*>(QLatin1String(CentreWhenFramed::kName),
                                    Qt::FindDirectChildrenOnly) == nullptr) {
        new CentreWhenFramed(window);
    }
}

void WithdrawMoveFromWindowManager(QWidget* window) {
#ifdef TAMRIX_HAS_XCB
    if (window == nullptr || qGuiApp == nullptr) return;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || x11->connection() == nullptr) return;
    xcb_connection_t* connection = x11->connection();
    const auto native = static_cast<xcb_window_t>(window->winId());
    const xcb_atom_t hintsAtom = Atom(connection, "_MOTIF_WM_HINTS");
    if (hintsAtom == XCB_ATOM_NONE) return;

    // flags, functions, decorations, input mode, status: keep what Qt wrote.
    std::array<std::uint32_t, 5> hints{};
    const xcb_get_property_cookie_t cookie =
        xcb_get_property(connection, 0, native, hintsAtom, hintsAtom, 0, 5);
    if (xcb_get_property_reply_t* reply = xcb_get_property_reply(connection, cookie, nullptr)) {
        const int words = xcb_get_property_value_length(reply) / 4;
        const auto* value = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
        for (int i = 0; i < words && i < 5; ++i) hints[static_cast<std::size_t>(i)] = value[i];
        std::free(reply);
    }
    std::uint32_t functions = (hints[0] & kMwmHintsFunctions) ? hints[1] : kMwmEveryFunction;
    // With the "all" bit the listed functions are the ones withheld.
    if (functions & kMwmFunctionAll) functions = kMwmEveryFunction & ~functions;
    hints[0] |= kMwmHintsFunctions;
    hints[1] = functions & ~(kMwmFunctionMove | kMwmFunctionResize);
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, native, hintsAtom, hintsAtom, 32, 5,
                        hints.data());
    xcb_flush(connection);
#else
    (void)window;
#endif
}

}  // namespace platform
