// The signals with which a service manager, a terminal or a logout ask a
// program to end: SIGTERM, SIGINT and SIGHUP. Their handler only notes that
// one came; the message loop reads the note and ends the game the orderly
// way, so that nothing the game keeps is lost.
#pragma once

namespace platform {

// Handles the three signals from now on (and keeps the window system from
// turning them into a close of the window, which would ask whether to quit).
void InstallStopSignals();

// The handlers alone, with nothing of any library called: for the moment a
// program starts, before the libraries' own start-up has run. Both also
// unblock the three signals, should the program have been started with
// them blocked.
void InstallStopSignalHandlers();

// Whether one of them has come since the handlers were installed.
bool StopSignalled();

// Tests: forgets that one came.
void ClearStopSignal();

}  // namespace platform
