// The orderly exit until the main window exists; the main-window module takes
// this file over. There is no window to close and no question to ask yet, so
// the program ends through the fatal handler when one is installed (the tests'
// handler throws, so that a test sees the end), else with exit status 0.
#include "SrcPWin/main_window.h"

#include <cstdlib>

#include "core/error_report.h"

void ExitGame(int ask) {
    FatalHandler handler = SetFatalHandler(nullptr);
    SetFatalHandler(handler);
    if (handler) handler("ExitGame");
    std::exit(0);
}
