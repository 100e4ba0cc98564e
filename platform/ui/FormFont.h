// The font of the program's windows: the face and size their layouts, given in
// twips, were drawn for. Every window of the program shows its texts in it.
#pragma once

#include <QFont>

namespace platform {

QFont FormFont();

}  // namespace platform
