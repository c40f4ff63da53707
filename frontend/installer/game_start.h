// Starting the installed game and waiting for it.
#pragma once

#include "frontend/installer/component_groups.h"
#include "frontend/installer/installer_view.h"

namespace installer {

// The exit status of the installer after a quit request ended the wait for
// the game (-1's).
inline constexpr int kQuitExitStatus = 255;

// Runs the start-up picture step, hides the install dialog, starts
// "<program folder><base name>.a32" with no arguments in this program's own
// working folder and waits for it in slices, handling events between them.
// 1 when the game was started and has ended; 0 when it could not start (not
// reported) or a quit request ended the wait (the game runs on, and the
// program ends with kQuitExitStatus).
int StartGameProgram(const InstallerContext& context, InstallerView& view);

}  // namespace installer
