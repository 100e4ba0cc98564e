// Twips, the layout unit of the program's window designs: 1440 to the inch,
// turned into the window system's logical pixels at the screen's logical DPI.
#pragma once

namespace platform {

// At `dotsPerInch` (96 gives 15 twips per pixel), rounded to the nearest pixel.
int TwipsToPixels(int twips, double dotsPerInch);
// At the logical DPI of the primary screen (96 when there is no screen).
int TwipsToPixels(int twips);
double ScreenLogicalDpi();

}  // namespace platform
