// Frames of the program's windows. The layouts place a frame's controls in
// twips from the frame's outer top-left corner and expect its caption to sit
// on the top border, so that a control 240 twips down lies inside the frame.
#pragma once

class QGroupBox;

namespace platform {

// Puts the caption on the frame's top border, the border half a caption line
// below the frame's top edge, instead of the border below a caption line.
void PlaceCaptionOnBorder(QGroupBox* frame);

}  // namespace platform
