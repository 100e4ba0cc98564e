// Twips to logical pixels at the primary screen's logical DPI.
#include "platform/ui/Twips.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>

namespace platform {

int TwipsToPixels(int twips, double dotsPerInch) {
    // An inch has 1440 twips: 240 twips at 96 dpi give 16 pixels. Halves round away from zero, so
    // 15 twips there give 1.
    return static_cast<int>(std::lround(twips * dotsPerInch / 1440.0));
}

double ScreenLogicalDpi() {
    if (qGuiApp != nullptr) {
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            const double dpi = screen->logicalDotsPerInchY();
            if (dpi > 0) return dpi;
        }
    }
    // Used without an application, a primary screen or a positive DPI.
    return 96.0;
}

int TwipsToPixels(int twips) {
    return TwipsToPixels(twips, ScreenLogicalDpi());
}

}  // namespace platform
