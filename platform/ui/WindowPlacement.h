// Where the program's windows stand on the screen: centred with the window
// manager's frame counted, and, for a window that must stay put, kept there.
#pragma once

#include <QPoint>

class QWidget;

namespace platform {

// The position (of the frame's top-left corner, as QWidget::move takes it) at
// which the window's frame is centred on the available area of its screen.
QPoint CentredFramePosition(const QWidget* window);

// Centres the window's frame now, and again whenever the window manager's
// frame changes (as when it is first added, after the window is shown): a
// window centred before its frame exists ends up off centre by the frame.
void CentreOnScreen(QWidget* window);

// Asks the window manager not to let the user move or resize the window
// through its frame: the window's Motif hints (_MOTIF_WM_HINTS) keep their
// decorations but lose the move and resize functions. Creates the native
// window if need be. Nothing happens on a window system without such hints.
void WithdrawMoveFromWindowManager(QWidget* window);

}  // namespace platform
