#include "shell/programs/program_main.h"

#include "core/program_end.h"
#include "platform/program_identity.h"
#include "platform/stop_signals.h"
#include "shell/startup.h"
#include "shell/window_events.h"
#include "system/command_line.h"

int ProgramMain(BuildId build, int argc, char** argv) {
    SelectBuild(build);
    platform::SetProgramPath(argc > 0 && argv[0] ? argv[0] : "");
    SetProcessArguments(argc, argv);
    SetProgramEndHandler(ProgramEnd);
    // Before the window system starts: its own handlers stay out.
    platform::InstallStopSignals();
    return WinMain(argc, argv);
}
