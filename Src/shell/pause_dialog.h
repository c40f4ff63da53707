// The pause dialog (4040) and the options dialog (4080) it opens, with the
// script events they send.
#pragma once

// Shows the pause dialog over the main window. The system event script
// (variable 102) hears (1) as it opens and (2, 1000) for Play, (2, 1001) for
// Cancel, (2, 1002) for Quit, which then asks the main window to close with
// the quit question; Restart goes through the restart request with its
// question. Options opens the options dialog. Returns the button that ended
// it, or -1 without a template.
int ShowPauseDialog();

// Makes the pause key (variable 43) show the pause dialog: installs it as the
// input device's pause-key handler. The program's start-up calls this, so
// that the device that reads the key needs nothing of the program's dialogs.
void InstallPauseKey();

// The options dialog, owned by the open dialog ownerId: window mode, zoom,
// the game's five options (told to the options script, variable 41) and the
// sound card options of the defaults file, applied on OK. Returns 1 for OK,
// 2 for Cancel, -1 without a template.
int ShowOptionsDialog(int ownerId);
