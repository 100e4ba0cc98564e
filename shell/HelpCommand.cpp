// The Help menu's "Tamrix Help" and the help part of the shut-down, both on the
// window's one help object, created when first needed.
#include <memory>

#include "helpclass/HTMLHelp.h"
#include "platform/paths/Paths.h"
#include "shell/frmTamrixMain.h"

namespace {

HTMLHelp& HelpObjectOf(MainWindowState& state) {
    if (!state.HelpObject) state.HelpObject = std::make_unique<HTMLHelp>();
    return *state.HelpObject;
}

}  // namespace

void frmTamrixMain::mnuTamrixHelp_Click() {
    HTMLHelp& help = HelpObjectOf(state_);
    help.CHMFile(platform::ApplicationFolder() + "\\Tamrix.chm");
    HTMLHelp::HWND noCallingWindow = 0;
    help.HHDisplayContents(noCallingWindow);
}

void frmTamrixMain::HelpShutDown() {
    HelpObjectOf(state_).HHClose();
    state_.HelpObject.reset();
}
