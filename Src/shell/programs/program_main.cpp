#include "shell/programs/program_main.h"

#include "core/error_report.h"
#include "devices/main_window.h"
#include "platform/program_identity.h"
#include "shell/startup.h"
#include "system/command_line.h"

int ProgramMain(BuildId build, int argc, char** argv) {
    SelectBuild(build);
    platform::SetProgramPath(argc > 0 && argv[0] ? argv[0] : "");
    SetProcessArguments(argc, argv);
    SetFatalHandler(ProgramFatalHandler);
    return WinMain(argc, argv);
}
