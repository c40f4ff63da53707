// Numbered dialogs and message boxes of the interpreter.
#pragma once

#include "core/error_report.h"

// Shows numbered dialog id with text substituted into its format (none =
// empty text). Returns 1 for Yes, or for OK with its check box ticked; else 0.
int ShowErrorDialog(int id, const char* text);

// Formats into a 260-character buffer and shows a message box titled
// "Message" with an OK button.
void MessageBoxPrintf(const char* format, ...) BRELT_PRINTF(1, 2);

// Creates the folder a Windows-style path names, creating missing parents
// first. A bare drive ("C:") is there already; failures are not reported.
void MakeDirectoryPath(const char* path);
