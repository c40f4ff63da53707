// Dialogs drawn with FLTK: a modal window with the caption, the text, an
// optional check box and the push buttons of a dialog request. While it is
// open the main window keeps being repainted. FLTK opens its own connection to
// the display the first time a dialog is shown, never before.
#pragma once

#include "platform/dialog_sink.h"

namespace platform {

// Opens FLTK's display connection once; false when the display cannot be
// opened (the caller then uses another way to show the dialog).
bool OpenFltkDisplay();

// Shows the request and returns its answer. OpenFltkDisplay must have
// succeeded.
int ShowFltkDialog(const DialogRequest& request);

}  // namespace platform
