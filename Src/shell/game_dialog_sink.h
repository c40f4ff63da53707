// The dialog and notice sinks the programs install over the platform's own.
#pragma once

#include <string_view>

#include "platform/dialog_sink.h"

// Shows each dialog through the sink given to InstallGameDialogSink between
// the display mode's PrepareForDialogBox and RecoverFromDialogBox, so that a
// full-screen game can leave its display mode for the dialog and come back
// after it. When OK, Cancel or the other OK of a numbered dialog ends it with
// Shift held, the mixer writes its state to its dump file, so that a player
// can send it in with the report.
int GameDialog(const platform::DialogRequest& request);

// Installs GameDialog as the dialog sink, showing its dialogs through target
// (the windowed or the headless sink; the tests' recording one). Returns the
// target it had before.
platform::DialogSink InstallGameDialogSink(platform::DialogSink target);

// The notice sink of the programs: a notice goes to the main window's title.
void ShowNoticeInTitle(std::string_view text);
