#include "SrcPWin/pending_dialogs.h"

// Every prompt is cancelled and the pause dialog shows nothing until the
// dialogs module offers them.
int InputDialog(const char*, const char*, char*) {
    return 0;
}
std::string DebugInputString(const char*, ...) {
    return {};
}
int DebugInputNumber(const char*, ...) {
    return 4660;
}
void QuickInfo(const char*) {}
int ShowPauseDialog() {
    return 1;
}
