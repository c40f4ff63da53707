// The dialog sink used while a display is open: a modal message box over the
// main window with the dialog's buttons.
#pragma once

#include "platform/dialog_sink.h"

namespace platform {

int WindowedDialog(const DialogRequest& request);

}  // namespace platform
