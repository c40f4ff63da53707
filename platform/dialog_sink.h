// Where the engine's dialogs and message boxes go. The headless sink writes
// the text to standard error and answers with the default at once; the window
// system installs its own sink when a display is present.
#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace platform {

// A push button of a dialog and the answer it gives: result, or
// checkedResult when the dialog's check box is ticked.
struct DialogButton {
    std::string_view label;
    int result;
    int checkedResult = result;
};

struct DialogRequest {
    int id;                 // the dialog's number, 0 for a plain message box
    std::string_view title;
    std::string_view text;
    int defaultAnswer;      // returned by the headless sink
    std::span<const DialogButton> buttons = {};  // none: one OK button giving defaultAnswer
    std::string_view checkBoxText = {};           // a check box, unticked at first; empty: none
    int closeAfterMs = 0;                         // ends itself after this long, as closed; 0: never
    // What closing the window (close box, Escape) answers, as if this button
    // were pressed; none: defaultAnswer.
    std::optional<DialogButton> closeButton = std::nullopt;
};

using DialogSink = int (*)(const DialogRequest& request);

// Shows a dialog through the installed sink and returns its answer.
int ShowDialog(const DialogRequest& request);

// Replaces the sink; nullptr restores the headless one. Returns the previous.
DialogSink SetDialogSink(DialogSink sink);

// The headless sink itself.
int HeadlessDialog(const DialogRequest& request);

}  // namespace platform
