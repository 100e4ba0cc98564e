// The Tools menu's memory estimate and the Help menu's About box.
#include <QLineEdit>

#include "platform/ui/UserInterface.h"
#include "shell/frmTamrixMain.h"
#include "tools/MemoryEstimator.h"
#include "tools/frmAbout.h"

void frmTamrixMain::mnuToolMem_Click() {
    const tools::MemoryEstimate estimate =
        tools::EstimateMemory(Text2->text().toStdString(), platform::UserThousandsSeparator());
    platform::MessageBox(estimate.message, tools::MemoryEstimateTitle);
}

void frmTamrixMain::mnuAbout_Click() {
    if (shuttingDown_) {
        return;
    }
    // Already open: brought to the front, not loaded again.
    if (!about_.isNull()) {
        about_->show();
        about_->raise();
        about_->activateWindow();
        return;
    }
    auto* about = new frmAbout;
    about_ = about;
    windowLoaded(about);
    about->show();
}
