// The restart request of the script command, the pause dialog and the sound
// device selection, and the restart flag it sets. The flag is only asked
// for: the frame ends early while it is set, and the main loop restarts the
// engine, which clears it.
#pragma once

// With ask non-zero the restart question comes first (ConfirmRestart); a yes,
// or no question, sets the restart flag. Then, when the flag is set, the
// system event script (variable 102) is told with (2, 1003). The second
// argument is not used.
void RequestRestart(int ask, int unused);

// The restart flag.
void SetRestartRequest();
bool RestartRequested();
void ClearRestartRequest();
