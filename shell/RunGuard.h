// Refuses a second run while one is in progress. A run's event yields let the
// user press a run button again; the guard turns that click into nothing:
//     RunGuard guard(*this);
//     if (!guard.started()) return;
#pragma once

#include "shell/frmTamrixMain.h"

class RunGuard {
  public:
    explicit RunGuard(frmTamrixMain& window)
        : window_(window), started_(!window.runInProgress_ && !window.shuttingDown_) {
        if (started_) window_.runInProgress_ = true;
    }
    ~RunGuard() {
        if (started_) window_.runInProgress_ = false;
    }
    RunGuard(const RunGuard&) = delete;
    RunGuard& operator=(const RunGuard&) = delete;

    bool started() const { return started_; }

  private:
    frmTamrixMain& window_;
    bool started_;
};
