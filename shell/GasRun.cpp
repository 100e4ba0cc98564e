// placeholder until cmdCompute_Click lands: the run's owner replaces this file.
#include "shell/frmTamrixMain.h"

void frmTamrixMain::cmdCompute_Click() {}
