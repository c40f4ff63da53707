// Where the engine's dialogs and message boxes go. The headless sink writes
// the text to standard error and answers with the default at once; the window
// system installs its own sink when a display is present.
#pragma once

#include <string_view>

namespace platform {

struct DialogRequest {
    int id;                 // the dialog's number, 0 for a plain message box
    std::string_view title;
    std::string_view text;
    int defaultAnswer;      // returned by the headless sink
};

using DialogSink = int (*)(const DialogRequest& request);

// Shows a dialog through the installed sink and returns its answer.
int ShowDialog(const DialogRequest& request);

// Replaces the sink; nullptr restores the headless one. Returns the previous.
DialogSink SetDialogSink(DialogSink sink);

// The headless sink itself.
int HeadlessDialog(const DialogRequest& request);

}  // namespace platform
