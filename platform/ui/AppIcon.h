// The program's one icon, drawn in code: a few gas particles in a box.
#pragma once

#include <QIcon>

class QPainter;

namespace platform {

// Paints the icon into a square of side 'size' at the painter's origin. The
// windows' icon and the desktop's icon files (SVG and PNG) come from here.
void PaintApplicationIcon(QPainter& painter, double size);

// Needs a QGuiApplication. Every window of the program shows this icon.
QIcon ApplicationIcon();

}  // namespace platform
