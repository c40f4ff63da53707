/*
 * Selects the build, records the program path and arguments, and installs the fatal handler before
 * WinMain runs, then returns WinMain's result.
 */
#include "SrcPWin/programs/program_main.h"

#include "SrcPWin/main_window.h"
#include "SrcPWin/startup.h"
#include "SrcPWin/sys/command_line.h"
#include "core/error_report.h"
#include "platform/program_identity.h"

int ProgramMain(BuildId build, int argc, char** argv) {
    SelectBuild(build);
    // With argc 0 or a null argv[0], the program path is set empty.
    platform::SetProgramPath(argc > 0 && argv[0] ? argv[0] : "");
    SetProcessArguments(argc, argv);
    SetFatalHandler(ProgramFatalHandler);
    return WinMain(argc, argv);
}
