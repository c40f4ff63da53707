// Clearing everything a loaded game sets up, between tests that load games.
#pragma once

namespace testkit {

// Resets every module of the engine (ResetAllModules), removes the settings
// file and forgets the dialogs shown.
void ResetGameState();

}  // namespace testkit
