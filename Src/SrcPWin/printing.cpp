#include "SrcPWin/printing.h"

// No printer is offered until printing is built.
bool PrintSetupDialog(int, const char*, int) { return false; }
