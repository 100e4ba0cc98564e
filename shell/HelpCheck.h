// A check that an installed copy finds its help: with TAMRIX_CHECK_HELP set in
// the environment the program opens its help through the Help menu, reports
// what opened, and ends. Package and install tests run it on the offscreen
// platform, where no person can look at the screen.
#pragma once

class frmTamrixMain;

namespace shell {

inline constexpr const char* kCheckHelpVariable = "TAMRIX_CHECK_HELP";

// Chooses Help > "Tamrix Help" on the window, prints one line per help viewer
// that opened ("viewer: FILE TOPIC") and one per message box that came up
// instead ("box: TEXT", answered with OK), then shuts the window down as Exit
// does. The program's exit status is 0 when a viewer opened and no box came.
void CheckHelpAndExit(frmTamrixMain& window);

}  // namespace shell
