// Writes the program's icon for the desktop's icon theme: a scalable SVG and
// PNGs in the hicolor sizes, painted by the same code that draws the windows'
// icon, so the menu shows what the title bars show.
// Usage: tamrix-paint-icon OUTPUT_FOLDER ICON_NAME
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>
#include <cstdio>
#include <cstdlib>

#include "platform/ui/AppIcon.h"

namespace {

// The sizes the hicolor theme lists for applications' icons.
constexpr int kSizes[] = {16, 22, 24, 32, 48, 64, 128, 256, 512};

bool WriteSvg(const QString& path, const QString& name) {
    QSvgGenerator svg;
    svg.setFileName(path);
    svg.setSize(QSize(64, 64));
    svg.setViewBox(QRect(0, 0, 64, 64));
    svg.setTitle(name);
    svg.setDescription(QStringLiteral("Gas particles in a box"));
    QPainter painter;
    if (!painter.begin(&svg)) return false;
    platform::PaintApplicationIcon(painter, 64);
    return painter.end();
}

bool WritePng(const QString& path, int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        platform::PaintApplicationIcon(painter, size);
    }
    return image.save(path, "PNG");
}

}  // namespace

int main(int argc, char** argv) {
    // Runs during the build, where there may be no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER ICON_NAME\n", argv[0]);
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    const QString name = QString::fromLocal8Bit(argv[2]);

    const QString scalable = QStringLiteral("scalable/apps");
    if (!out.mkpath(scalable) || !WriteSvg(out.filePath(scalable + "/" + name + ".svg"), name)) {
        std::fprintf(stderr, "could not write the SVG icon into %s\n", argv[1]);
        return 1;
    }
    for (int size : kSizes) {
        const QString folder = QStringLiteral("%1x%1/apps").arg(size);
        if (!out.mkpath(folder) || !WritePng(out.filePath(folder + "/" + name + ".png"), size)) {
            std::fprintf(stderr, "could not write the %dx%d icon into %s\n", size, size, argv[1]);
            return 1;
        }
    }
    return 0;
}
