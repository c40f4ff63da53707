// Waiting for a started program while the disc program's windows keep
// repainting: the wait looks at the child in slices and lets FLTK handle its
// events between them. A quit request of the program (SIGTERM, SIGINT or SIGHUP)
// ends the wait early; the child runs on.
#pragma once

namespace frontend {

// The slices the programs wait in.
inline constexpr int kMenuWaitSliceMs = 250;       // the start menu and registration
inline constexpr int kInstallerWaitSliceMs = 500;  // the installer
// How often a dialog's event loop looks for a quit request: a signal that
// comes between its check and its wait is seen within this time.
inline constexpr double kQuitCheckSeconds = 0.25;

// Takes SIGTERM, SIGINT and SIGHUP as quit requests from now on.
void InstallQuitHandlers();
// Whether a quit was requested (it stays requested).
bool QuitRequested();
// Forgets a quit request (tests).
void ClearQuitRequest();

enum class WaitEnd {
    kChildEnded,  // status holds its exit status
    kQuit,        // a quit was requested; the child runs on
};

// Waits for child pid in slices of sliceMs, handling FLTK's events between
// them. A child that is no child of this program counts as ended (status -1).
WaitEnd WaitForChild(int pid, int sliceMs, int* status);

}  // namespace frontend
