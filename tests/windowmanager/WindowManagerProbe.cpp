// Shows the main window and the plot window on the X server named by DISPLAY,
// once a window manager runs there, and reports one "name value..." line per
// finding: where the frames stand, the plot window's Motif hints, the actions
// the window manager allows on it, and where it stands after being moved.
#include <xcb/xcb.h>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QtGui/qguiapplication_platform.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "shell/frmPlotGas.h"
#include "shell/frmTamrixMain.h"

namespace {

xcb_connection_t* Connection() {
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

xcb_atom_t Atom(const char* name) {
    const auto cookie =
        xcb_intern_atom(Connection(), 0, static_cast<std::uint16_t>(std::string(name).size()), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(Connection(), cookie, nullptr);
    xcb_atom_t atom = XCB_ATOM_NONE;
    if (reply != nullptr) atom = reply->atom;
    std::free(reply);
    return atom;
}

std::vector<std::uint32_t> Property(xcb_window_t window, const char* name, xcb_atom_t type) {
    std::vector<std::uint32_t> words;
    const auto cookie = xcb_get_property(Connection(), 0, window, Atom(name), type, 0, 64);
    if (xcb_get_property_reply_t* reply = xcb_get_property_reply(Connection(), cookie, nullptr)) {
        const auto* value = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
        words.assign(value, value + xcb_get_property_value_length(reply) / 4);
        std::free(reply);
    }
    return words;
}

// Lets events in for up to `seconds`, until `done` holds.
bool Await(double seconds, const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        QApplication::processEvents();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

void Settle() {
    Await(0.5, [] { return false; });
}

QPoint CentreOffset(const QWidget* window) {
    return window->frameGeometry().center() -
           QGuiApplication::primaryScreen()->availableGeometry().center();
}

bool Framed(const QWidget* window) {
    return window->frameGeometry() != window->geometry();
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(Connection())).data->root;
    const bool manager = Await(10, [root] {
        return !Property(root, "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW).empty();
    });
    std::printf("window-manager %d\n", manager ? 1 : 0);

    auto* main = new frmTamrixMain;
    main->show();
    std::printf("main-framed %d\n", Await(5, [main] { return Framed(main); }) ? 1 : 0);
    Settle();
    std::printf("main-offset %d %d\n", CentreOffset(main).x(), CentreOffset(main).y());

    frmPlotGas* plot = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->objectName() == "frmPlotGas") plot = qobject_cast<frmPlotGas*>(window);
    }
    if (plot == nullptr) return 2;
    plot->showWindow();
    std::printf("plot-framed %d\n", Await(5, [plot] { return Framed(plot); }) ? 1 : 0);
    Settle();
    std::printf("plot-offset %d %d\n", CentreOffset(plot).x(), CentreOffset(plot).y());

    const auto native = static_cast<xcb_window_t>(plot->winId());
    const std::vector<std::uint32_t> hints =
        Property(native, "_MOTIF_WM_HINTS", Atom("_MOTIF_WM_HINTS"));
    std::printf("motif-hints");
    for (std::uint32_t word : hints) std::printf(" %u", word);
    std::printf("\n");
    const std::vector<std::uint32_t> allowed =
        Property(native, "_NET_WM_ALLOWED_ACTIONS", XCB_ATOM_ATOM);
    auto allows = [&allowed](const char* action) {
        const xcb_atom_t atom = Atom(action);
        for (std::uint32_t a : allowed) {
            if (a == atom) return 1;
        }
        return 0;
    };
    std::printf("allowed-actions %zu move %d resize %d close %d\n", allowed.size(),
                allows("_NET_WM_ACTION_MOVE"), allows("_NET_WM_ACTION_RESIZE"),
                allows("_NET_WM_ACTION_CLOSE"));

    // Moved anyway, as a program that moves other programs' windows would.
    const QPoint before = plot->pos();
    const std::uint32_t place[] = {static_cast<std::uint32_t>(before.x() + 60),
                                   static_cast<std::uint32_t>(before.y() + 40)};
    xcb_configure_window(Connection(), native, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, place);
    xcb_flush(Connection());
    bool moved = Await(2, [plot, before] { return plot->pos() != before; });
    Settle();
    std::printf("forced-move %d offset %d %d\n", moved ? 1 : 0, CentreOffset(plot).x(),
                CentreOffset(plot).y());
    std::fflush(stdout);
    delete main;  // and with it the plot window it loaded
    return 0;
}
