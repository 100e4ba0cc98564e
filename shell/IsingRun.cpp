// placeholder until Command1_Click lands: the run's owner replaces this file.
#include "shell/frmTamrixMain.h"

void frmTamrixMain::Command1_Click() {}
