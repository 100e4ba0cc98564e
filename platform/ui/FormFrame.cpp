// The frame's caption on its border, through a style sheet on that frame only,
// so that every other control keeps the style's own look.
#include "platform/ui/FormFrame.h"

#include <QFontMetrics>
#include <QGroupBox>
#include <QString>

namespace platform {

void PlaceCaptionOnBorder(QGroupBox* frame) {
    if (frame == nullptr) return;
    const int line = QFontMetrics(frame->font()).height();
    // A style sheet that moves the frame's border takes over drawing it, so the
    // border is given too: one line in the palette's frame colour.
    frame->setStyleSheet(QStringLiteral("QGroupBox { border: 1px solid palette(mid);"
                                        " margin-top: %1px; }"
                                        "QGroupBox::title { subcontrol-origin: margin;"
                                        " subcontrol-position: top left; left: %2px;"
                                        " padding: 0 2px; }")
                             .arg(line / 2)
                             .arg(line / 2));
}

}  // namespace platform
