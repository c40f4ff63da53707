#include "shell/programs/program_main.h"

#include "core/program_end.h"
#include "platform/program_identity.h"
#include "platform/stop_signals.h"
#include "shell/startup.h"
#include "shell/window_events.h"
#include "system/command_line.h"

namespace {

// The stop signals are handled from the first code of the program that
// runs, once the loader has mapped the libraries and before their start-up
// and the program's own static objects: a stop that comes then is noted,
// and the game, once started, ends in order at its first pass of the
// message loop, never by the signal's default action.
void HandleStopSignalsFromTheStart(int, char**, char**) {
    platform::InstallStopSignalHandlers();
}

[[gnu::used, gnu::section(".preinit_array")]] void (*const kHandleStopSignalsFromTheStart)(int, char**, char**) =
    HandleStopSignalsFromTheStart;

}  // namespace

int ProgramMain(BuildId build, int argc, char** argv) {
    SelectBuild(build);
    platform::SetProgramPath(argc > 0 && argv[0] ? argv[0] : "");
    SetProcessArguments(argc, argv);
    SetProgramEndHandler(ProgramEnd);
    // Again, now with the window system told to keep its own handlers out.
    platform::InstallStopSignals();
    return WinMain(argc, argv);
}
