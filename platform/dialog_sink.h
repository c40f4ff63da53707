// Where the engine's dialogs, message boxes and notices go. The headless sink
// writes a dialog's text to standard error and answers with the default at
// once; the program installs its own sinks.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A push button of a dialog and the answer it gives: result, or
// checkedResult when the dialog's check box is ticked.
struct DialogButton {
    std::string_view label;
    int result;
    int checkedResult = result;
    int control = 0;  // the template's control number, for onButtonEnd
};

// The controls of a template dialog. Each has the template's control number;
// the sink draws them in order, the push buttons in a row below the rest.
enum class DialogControlKind {
    kText,    // a static text
    kGroup,   // a group's heading over the controls that follow
    kButton,  // a push button: pressing it is a command of the dialog
    kCheck,   // a check box
    kRadio,   // a radio button; the radio buttons of a dialog are one group
    kEdit,    // a one-line edit field
    kReport,  // a read-only multi-line text, selectable and scrolled
    // A progress bar: a black frame, filled from the left in blue to its
    // percentage inside a 2-pixel border. Modeless dialogs only.
    kProgress,
    // A list of texts (items) of which one may be selected.
    kList,
};

struct DialogControlState {
    DialogControlKind kind = DialogControlKind::kText;
    int id = 0;
    std::string text;  // the label, or the content of an edit field or report
    bool checked = false;
    bool hidden = false;
    bool disabled = false;
    bool isDefault = false;  // the button Enter presses
    // A list's texts and the one selected (-1: none).
    std::vector<std::string> items = {};
    int selected = -1;
    // An edit field whose every change is a command (its id with
    // kDialogEditChanged).
    bool notifyChange = false;
};

// Commands that are not presses: the control's id with one of these added.
// A double click on a list's item; a change of an edit field's text.
inline constexpr int kDialogListDoubleClick = 0x10000;
inline constexpr int kDialogEditChanged = 0x20000;

// What a command (a button pressed, or the close box) does to the dialog.
struct DialogCommand {
    bool end = false;  // the dialog ends with answer
    int answer = 0;
    bool centreAgain = false;  // it stays open and is placed again
};

// Where a dialog goes: its size, its owner's rectangle (right and bottom
// exclusive; all 0 for none) and the screen's size.
struct DialogGeometry {
    int width = 0, height = 0;
    int ownerLeft = 0, ownerTop = 0, ownerRight = 0, ownerBottom = 0;
    int screenWidth = 0, screenHeight = 0;
};
struct DialogPlace {
    int x = 0, y = 0;
};

// The icon a plain message box shows beside its text.
enum class DialogIcon {
    kNone,
    kError,
    kQuestion,
};

struct DialogRequest {
    int id;  // the dialog's number, 0 for a plain message box
    std::string_view title;
    std::string_view text;
    int defaultAnswer;                           // returned by the headless sink
    std::span<const DialogButton> buttons = {};  // none: one OK button giving defaultAnswer
    std::string_view checkBoxText = {};          // a check box, unticked at first; empty: none
    int closeAfterMs = 0;                        // ends itself after this long, as closed; 0: never
    // What closing the window (close box, Escape) answers, as if this button
    // were pressed; none: defaultAnswer.
    std::optional<DialogButton> closeButton = std::nullopt;
    // Told which button ended the dialog (its control number; closing the
    // window counts as closeButton) and whether Shift was held as it did.
    std::function<void(int control, bool shift)> onButtonEnd = {};

    // ---- Template dialogs ----
    // With controls, the dialog shows them instead of text and buttons. The
    // sink keeps the ticks and the edited texts in them, and hands every
    // command to onCommand, which may change the controls' texts, ticks and
    // states; the dialog ends only when a command says so.
    std::span<DialogControlState> controls = {};
    std::function<DialogCommand(int control)> onCommand = {};
    int closeControl = 2;   // the command of the close box and Escape
    int headlessPress = 0;  // the button the headless sink presses (0: none)
    // The open dialog that owns this one (its id), 0 for the main window.
    int ownerId = 0;
    // Places the dialog; none: over the middle of its owner.
    std::function<DialogPlace(const DialogGeometry&)> place = {};
    // A plain message box's icon, left of its text.
    DialogIcon icon = DialogIcon::kNone;
};

using DialogSink = int (*)(const DialogRequest& request);

// Shows a dialog through the installed sink and returns its answer.
int ShowDialog(const DialogRequest& request);

// Replaces the sink; nullptr restores the headless one. Returns the previous.
DialogSink SetDialogSink(DialogSink sink);

// The headless sink itself. A template dialog has its headlessPress button
// pressed; when that ends it, its answer is returned, else defaultAnswer.
int HeadlessDialog(const DialogRequest& request);

// ---- Modeless dialogs ----
// A modeless dialog opens, stays on the screen while its caller goes on
// working, takes progress messages for its progress bars and closes when the
// caller says so. One dialog of a number is open at a time.
struct ModelessSink {
    // Opens the request's template dialog (its controls and place); false
    // when it cannot be opened. A press of one of its buttons, or of its
    // close box (as closeControl), goes to the request's onCommand; the
    // dialog stays open until its caller closes it.
    bool (*open)(const DialogRequest& request);
    // Sets the progress bar control of open dialog id to percent.
    void (*progress)(int id, int control, int percent);
    void (*close)(int id);
    // Lets the open dialogs handle the input that came for them.
    void (*pump)();
};

bool OpenModelessDialog(const DialogRequest& request);
void SetModelessDialogProgress(int id, int control, int percent);
void CloseModelessDialog(int id);
void PumpModelessDialogs();

// Replaces the modeless sink; nullptr restores the headless one, which
// writes the text to standard error, opens nothing and always succeeds.
// Returns the previous.
const ModelessSink* SetModelessSink(const ModelessSink* sink);

// ---- Notices ----
// A passing notice for whoever watches the game (which resource is being
// loaded, say), shown until the next one and needing no answer. The headless
// sink shows nothing.
using NoticeSink = void (*)(std::string_view text);
void ShowNotice(std::string_view text);

// Replaces the notice sink; nullptr restores the headless one. Returns the
// previous.
NoticeSink SetNoticeSink(NoticeSink sink);

// A template dialog's control by number, or nullptr.
DialogControlState* FindDialogControl(std::span<DialogControlState> controls, int id);

}  // namespace platform
