// Shows the main window and the plot window on the X server named by DISPLAY,
// once a window manager runs there, and reports one "name value..." line per
// finding: where the frames stand, the plot window's Motif hints, the actions
// the window manager allows on it, where it stands after being moved, and, for
// a gas run and an Ising run, the "Enter or OK to Begin" box (its owner, its
// width against its title's) and the windows' stacking order after it.
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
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
    const auto cookie = xcb_intern_atom(Connection(), 0,
                                        static_cast<std::uint16_t>(std::string(name).size()), name);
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

// Waits (up to 20 s: a loaded machine takes its time) for the window to be
// moved to the centre once framed; the caller reports where it ended.
void AwaitCentred(const QWidget* window) {
    Await(20, [window] {
        const QPoint offset = CentreOffset(window);
        return std::abs(offset.x()) <= 1 && std::abs(offset.y()) <= 1;
    });
}

bool Framed(const QWidget* window) {
    return window->frameGeometry() != window->geometry();
}

// The place of a window in the window manager's stacking order, bottom first;
// -1 when it is not listed.
int StackingPlace(xcb_window_t root, const QWidget* window) {
    const std::vector<std::uint32_t> stacking =
        Property(root, "_NET_CLIENT_LIST_STACKING", XCB_ATOM_WINDOW);
    const auto native = static_cast<std::uint32_t>(window->winId());
    for (std::size_t i = 0; i < stacking.size(); ++i)
        if (stacking[i] == native) return static_cast<int>(i);
    return -1;
}

// Answers the next "Enter or OK to Begin" box once the window manager has
// framed it, and reports on it under the given name: whether it is transient
// for the plot window, its frame's width, and the width of its title in the
// window manager's title font (openbox's default, sans bold 8 points) and in
// the program's own.
class BoxReporter : public QObject {
  public:
    BoxReporter(const char* name, const QWidget* plot) : name_(name), plot_(plot) {
        connect(&timer_, &QTimer::timeout, this, [this] { Poll(); });
        timer_.start(20);
    }
    bool answered() const { return answered_; }

  private:
    void Poll() {
        QMessageBox* box = nullptr;
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* found = qobject_cast<QMessageBox*>(window); found && found->isVisible())
                box = found;
        if (box == nullptr) return;
        // Framed once the window manager has said how wide its frame is.
        const std::vector<std::uint32_t> extents = Property(
            static_cast<xcb_window_t>(box->winId()), "_NET_FRAME_EXTENTS", XCB_ATOM_CARDINAL);
        if (extents.size() != 4 && ++waited_ < 250) return;
        const std::vector<std::uint32_t> transient =
            Property(static_cast<xcb_window_t>(box->winId()), "WM_TRANSIENT_FOR", XCB_ATOM_WINDOW);
        const bool ownedByPlot =
            transient.size() == 1 && transient[0] == static_cast<std::uint32_t>(plot_->winId());
        QFont managerFont(QStringLiteral("sans"));
        managerFont.setPointSize(8);
        managerFont.setBold(true);
        QFont programFont = QApplication::font("QMdiSubWindowTitleBar");
        programFont.setBold(true);
        // _NET_FRAME_EXTENTS: left, right, top (the title bar), bottom.
        const long left = extents.size() == 4 ? extents[0] : 0;
        const long right = extents.size() == 4 ? extents[1] : 0;
        const long top = extents.size() == 4 ? extents[2] : 0;
        std::printf(
            "%s-box owner-plot %d frame-width %ld title-width %d program-title-width %d "
            "title-height %ld\n",
            name_, ownedByPlot ? 1 : 0, box->width() + left + right,
            QFontMetrics(managerFont).horizontalAdvance(box->windowTitle()),
            QFontMetrics(programFont).horizontalAdvance(box->windowTitle()), top);
        timer_.stop();
        answered_ = true;
        box->button(QMessageBox::Ok)->click();
    }

    const char* name_;
    const QWidget* plot_;
    QTimer timer_;
    int waited_ = 0;
    bool answered_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(Connection())).data->root;
    const bool manager = Await(20, [root] {
        return !Property(root, "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW).empty();
    });
    std::printf("window-manager %d\n", manager ? 1 : 0);
    {
        // Openbox names itself on the root window before it has begun to frame
        // new windows: a window of no interest shown and framed first makes
        // sure it is managing before the program's windows appear.
        QWidget first;
        first.resize(100, 100);
        first.show();
        Await(20, [&first] { return Framed(&first); });
    }

    auto* main = new frmTamrixMain;
    main->show();
    std::printf("main-framed %d\n", Await(20, [main] { return Framed(main); }) ? 1 : 0);
    AwaitCentred(main);
    std::printf("main-offset %d %d\n", CentreOffset(main).x(), CentreOffset(main).y());

    frmPlotGas* plot = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->objectName() == "frmPlotGas") plot = qobject_cast<frmPlotGas*>(window);
    }
    if (plot == nullptr) return 2;
    plot->showWindow();
    std::printf("plot-framed %d\n", Await(20, [plot] { return Framed(plot); }) ? 1 : 0);
    AwaitCentred(plot);
    std::printf("plot-offset %d %d\n", CentreOffset(plot).x(), CentreOffset(plot).y());
    {
        // The plot window's fixed width against its caption in the window
        // manager's title font (reported, not tested: neither may change).
        QFont managerFont(QStringLiteral("sans"));
        managerFont.setPointSize(8);
        managerFont.setBold(true);
        std::printf("plot-caption client-width %d caption-width %d\n", plot->width(),
                    QFontMetrics(managerFont).horizontalAdvance(plot->windowTitle()));
    }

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

    // A short gas run and an Ising run from the main window, brought forward
    // first as a user who clicks its button would.
    main->findChild<QLineEdit*>(QStringLiteral("Text4"))->setText(QStringLiteral("2000"));
    for (const char* run : {"gas", "ising"}) {
        main->raise();
        main->activateWindow();
        Settle();
        std::printf("%s-before main %d plot %d\n", run, StackingPlace(root, main),
                    StackingPlace(root, plot));
        BoxReporter reporter(run, plot);
        if (std::string(run) == "gas")
            main->cmdCompute_Click();
        else
            main->Command1_Click();
        Settle();
        std::printf("%s-after answered %d main %d plot %d\n", run, reporter.answered() ? 1 : 0,
                    StackingPlace(root, main), StackingPlace(root, plot));
    }
    std::fflush(stdout);
    delete main;  // and with it the plot window it loaded
    return 0;
}
