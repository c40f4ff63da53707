// Numbered dialogs, message boxes and passing notices of the interpreter.
#pragma once

#include <vector>

#include "core/error_report.h"
#include "platform/dialog_sink.h"

struct DialogTemplate;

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

// The drive-speed test's progress window (dialog 4060 of the companion,
// modeless): placed like CenterDialog, its control 1000 a progress bar. Open
// returns false when the window cannot be opened.
bool OpenDriveTestDialog();
void SetDriveTestProgress(int percent);
void CloseDriveTestDialog();

// Formats into a 260-character buffer and shows a message box titled
// "Message" with an OK button.
void MessageBoxPrintf(const char* format, ...) BRELT_PRINTF(1, 2);

// A message box titled "Quick Info" with an OK button.
void QuickInfo(const char* text);

// Formats a passing notice into a 260-character buffer and shows it through
// the dialog sink's notices (the programs put it in the main window's title).
void NoticePrintf(const char* format, ...) BRELT_PRINTF(1, 2);

// Whether a numbered dialog's button is OK, Cancel or the other OK: the
// buttons that count its check box.
bool IsOkOrCancelButton(int control);

// The controls of a template as a dialog request shows them: icons left out,
// every other control visible, enabled and unticked, the lists empty.
std::vector<platform::DialogControlState> TemplateControls(const DialogTemplate& t);
// A template dialog's control by number. A companion file may lack it: a
// stand-in is answered then, which shows nothing and reads as empty.
platform::DialogControlState& DialogControlById(std::vector<platform::DialogControlState>& controls, int id);

// Where a dialog goes: centred across its owner (or the screen when it has
// none) and a quarter of the free height down; placed the same way on the
// screen instead when that would leave any of it off the screen.
platform::DialogPlace CenterDialog(const platform::DialogGeometry& g);
