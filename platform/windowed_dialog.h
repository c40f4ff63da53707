// The dialog sink used while a display is open: a modal FLTK dialog over the
// main window with the request's text, check box and buttons. Where FLTK
// cannot open the display, a plain message box with the buttons stands in
// (no check box, no closing by itself).
#pragma once

#include "platform/dialog_sink.h"

namespace platform {

int WindowedDialog(const DialogRequest& request);

}  // namespace platform
