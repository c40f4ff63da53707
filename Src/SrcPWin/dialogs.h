// Numbered dialogs and message boxes of the interpreter.
#pragma once

#include "core/error_report.h"

// Shows numbered dialog id of the resource companion with text substituted
// into its format (none = empty text). Returns 1 for Yes, or for OK with its
// check box ticked; else 0; -1 when the companion has no such dialog.
int ShowErrorDialog(int id, const char* text);

// The quit and restart questions (dialogs 123 and 4084 with the texts QuitMsg
// and RestartMsg of section "GameOptions" of the defaults file); true = go
// ahead. DisableQuitMessage / DisableRestartMessage skip the question.
bool ConfirmQuit();
bool ConfirmRestart();

// The play-test notice (dialog 4085 of the program's own resources).
void ShowExitNotice();

// Formats into a 260-character buffer and shows a message box titled
// "Message" with an OK button.
void MessageBoxPrintf(const char* format, ...) BRELT_PRINTF(1, 2);

// Creates the folder a Windows-style path names, creating missing parents
// first. A bare drive ("C:") is there already; failures are not reported.
void MakeDirectoryPath(const char* path);
