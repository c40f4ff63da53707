// What the four interpreter programs share: main selects the build and hands
// over to this.
#pragma once

#include "core/build_profile.h"

// Selects the build, records the program path (the game name is the name the
// program was started under) and the arguments, installs the programs' end
// handler and runs the program. Returns the process's exit status.
int ProgramMain(BuildId build, int argc, char** argv);
