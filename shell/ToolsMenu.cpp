// placeholder until mnuToolMem_Click and mnuAbout_Click land: their owner replaces this file.
#include "shell/frmTamrixMain.h"

void frmTamrixMain::mnuToolMem_Click() {}

void frmTamrixMain::mnuAbout_Click() {}
