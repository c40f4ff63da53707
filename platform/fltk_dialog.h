// Dialogs drawn with FLTK: a modal window with the caption, the text, an
// optional check box and the push buttons of a dialog request. While it is
// open the main window keeps being repainted. FLTK opens its own connection to
// the display the first time a dialog is shown, never before.
#pragma once

#include <string>
#include <vector>

#include "platform/dialog_sink.h"

namespace platform {

// Opens FLTK's display connection once; false when the display cannot be
// opened (the caller then uses another way to show the dialog).
bool OpenFltkDisplay();

// Makes the dialogs' font the one FLTK draws and measures with.
void UseDialogFont();

// Shows the request and returns its answer. OpenFltkDisplay must have
// succeeded. Dialogs may open inside each other's commands; each is modal
// over the one that owns it.
int ShowFltkDialog(const DialogRequest& request);

// The modeless dialogs: FLTK windows above the main window, drawn at once
// and again at each progress message. Opening fails without a display.
const ModelessSink* FltkModelessSink();

// ---- Tests under a real display ----
// Runs fn(data) after ms, inside the loop of whatever dialog is open then.
void RunInDialogLoopAfter(int ms, void (*fn)(void*), void* data);
// The innermost open dialog's number and X11 window id (0 when none).
int InnermostDialogId();
unsigned long InnermostDialogX11Id();
// A list of the innermost open template dialog as drawn: its lines (UTF-8),
// the selected one (-1: none) and its place in the dialog's window; false
// when that dialog has no such list.
struct DialogListView {
    std::vector<std::string> items;
    int selected = -1;
    int x = 0, y = 0, width = 0, height = 0;
};
bool InnermostDialogList(int control, DialogListView* out);
// Presses a button of the innermost open dialog, as a click does (in a
// template dialog the control's number, in a plain one the button's answer);
// false when it has no such visible, enabled button.
bool PressInnermostDialogButton(int control);
// The X11 window id of open modeless dialog id (0 when none).
unsigned long ModelessDialogX11Id(int id);
// Lets FLTK handle its events for ms milliseconds.
void PumpFltk(int ms);

}  // namespace platform
