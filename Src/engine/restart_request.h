// The restart request of the script command, the pause dialog and the sound
// device selection.
#pragma once

// With ask non-zero the restart question comes first (ConfirmRestart); a yes,
// or no question, sets the restart flag. Then, when the flag is set, the
// system event script (variable 102) is told with (2, 1003). The second
// argument is not used.
void RequestRestart(int ask, int unused);
