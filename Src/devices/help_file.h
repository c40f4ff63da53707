// The game's help file (setting HLPFile) in the desktop's viewer: F1 and the
// Help button of the print set-up dialog open it the same way.
#pragma once

// Hands the file that helpFile (a Windows-style path) names to "xdg-open" as
// its one argument, never through a shell. Without a help file, when no
// entry of that name exists, or when the opener cannot be started, nothing
// starts and the error beep sounds; the game goes on either way. The file is
// not opened here: a folder or a FIFO of that name is the opener's to refuse.
void OpenHelpFile(const char* helpFile);
