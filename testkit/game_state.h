// Clearing everything a loaded game sets up, between tests that load games.
#pragma once

namespace testkit {

// Closes the files and frees the tables a game load makes (arrays,
// variables, object states, the index, the globs and the heap), resets the
// room, the scheduler, the command line, the data-file names and the
// settings, removes the settings file and forgets the dialogs shown.
void ResetGameState();

}  // namespace testkit
