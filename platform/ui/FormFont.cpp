// The windows' font: a small, narrow sans-serif face, since a wide default face
// would clip captions placed in twips.
#include "platform/ui/FormFont.h"

#include <QStringList>

namespace platform {

QFont FormFont() {
    QFont font;
    font.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                      QStringLiteral("Nimbus Sans"), QStringLiteral("Helvetica"),
                      QStringLiteral("DejaVu Sans Condensed")});
    font.setPointSizeF(7.5);
    return font;
}

}  // namespace platform
