// Small user-interface services: beep, event yield, mouse pointer, the user's
// thousands separator, the cursor position and the end of the program.
#include <QApplication>
#include <QCursor>
#include <QLocale>
#include <QWidget>
#include <cstdio>
#include <cstdlib>

#include "platform/runtime/Runtime.h"
#include "platform/ui/UserInterface.h"

namespace platform {

namespace {

std::function<void()>& EndProgramAction() {
    static std::function<void()> action;
    return action;
}

}  // namespace

void Beep() {
    if (qApp != nullptr) QApplication::beep();
}

void YieldEvents() {
    if (QCoreApplication::instance() != nullptr) QCoreApplication::processEvents();
}

void SetMousePointer(QWidget* window, MousePointer pointer) {
    if (window == nullptr) return;
    window->setCursor(pointer == MousePointer::Hourglass ? Qt::WaitCursor : Qt::ArrowCursor);
}

std::string UserThousandsSeparator() {
    return QLocale::system().groupSeparator().toStdString();
}

std::string FormatPattern(std::int64_t value) {
    return FormatThousands(value, UserThousandsSeparator());
}

bool GetCursorPos(POINT* point) {
    if (point == nullptr || qGuiApp == nullptr) return false;
    const QPoint position = QCursor::pos();
    point->x = position.x();
    point->y = position.y();
    return true;
}

void EndProgram() {
    if (EndProgramAction()) {
        EndProgramAction()();
        return;
    }
    // At once: no handler, destructor or paused run gets to go on. The windows
    // have been unloaded already; only buffered output is worth keeping.
    std::fflush(nullptr);
    std::_Exit(0);
}

void SetEndProgramActionForTesting(std::function<void()> action) {
    EndProgramAction() = std::move(action);
}

}  // namespace platform
