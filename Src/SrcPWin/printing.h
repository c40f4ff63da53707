// Printing a picture and the printer set-up.
#pragma once

// The printer set-up dialog over the dialog ownerId (0: the main window);
// true when the player chose OK.
bool PrintSetupDialog(int ownerId, const char* helpFile, int helpContext);
