// Draws the application icon at the sizes window managers ask for: a box
// holding a few circles, the picture the plot window shows during a gas run.
#include "platform/ui/AppIcon.h"

#include <QPainter>
#include <QPixmap>

namespace platform {

void PaintApplicationIcon(QPainter& painter, double size) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / 64.0, size / 64.0);

    // The box.
    painter.setPen(QPen(QColor(40, 52, 80), 3));
    painter.setBrush(QColor(236, 242, 250));
    painter.drawRoundedRect(QRectF(3.5, 3.5, 57, 57), 5, 5);

    // Particles, as the circles of a run, some of them touching.
    struct Particle {
        double x, y, r;
        QColor colour;
    };
    const Particle particles[] = {
        {19, 20, 9, QColor(214, 72, 56)},  {40, 16, 8, QColor(232, 150, 40)},
        {46, 38, 9, QColor(214, 72, 56)},  {22, 44, 9, QColor(52, 120, 200)},
        {33, 31, 5, QColor(52, 120, 200)},
    };
    for (const Particle& p : particles) {
        painter.setPen(QPen(p.colour.darker(150), 2));
        painter.setBrush(p.colour);
        painter.drawEllipse(QPointF(p.x, p.y), p.r, p.r);
    }
    painter.restore();
}

namespace {

QPixmap DrawIcon(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    PaintApplicationIcon(painter, size);
    return pixmap;
}

}  // namespace

QIcon ApplicationIcon() {
    static const QIcon icon = [] {
        QIcon drawn;
        for (int size : {16, 24, 32, 48, 64, 128}) drawn.addPixmap(DrawIcon(size));
        return drawn;
    }();
    return icon;
}

}  // namespace platform
