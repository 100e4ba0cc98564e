// The program's one icon, drawn in code: a few gas particles in a box.
#pragma once

#include <QIcon>

namespace platform {

// Needs a QGuiApplication. Every window of the program shows this icon.
QIcon ApplicationIcon();

}  // namespace platform
