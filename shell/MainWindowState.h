// The main window's state record: the gas run's data and the window's help object.
#pragma once

#include <memory>

#include "gas/GasState.h"
#include "helpclass/HTMLHelp.h"

struct MainWindowState : gas::GasState {
    std::unique_ptr<HTMLHelp> HelpObject;  // empty until first used
};
