// The test environment shared by every test program.
#pragma once

#include <string>
#include <vector>

#include "platform/dialog_sink.h"

namespace testkit {

// Installs the throwing program-end handler, the opcode families, the pause
// key's dialog and the debug keys, the recording dialog sinks and the
// programs' notice sink and message pump, and points the Windows directory
// at a fresh private folder.
void InstallTestEnvironment();

// The drive speed that the tests' settings file holds as measured, so that
// no engine start measures the drive unless a test asks for it (by removing
// the key).
inline constexpr int kPresetDriveSpeed = 150;
// Writes it into the settings file (ResetGameState does after each clean-up).
void PresetDriveSpeed();

// A dialog or message box that was shown.
struct ShownDialog {
    int id = 0;
    std::string title;
    std::string text;
    std::string checkBoxText;
    int closeAfterMs = 0;
    int ownerId = 0;
    // A template dialog's controls as it opened, and its place on a 1024 x
    // 768 screen with no owner rectangle when it is 300 x 200.
    std::vector<platform::DialogControlState> controls;
    platform::DialogPlace place;
    int answer = 0;  // what the dialog answered
    // Modeless dialogs: the progress messages in order, and whether the
    // dialog was closed.
    bool modeless = false;
    std::vector<int> progress;
    bool closed = false;
};

// What the player does in a dialog: ticks or unticks a box or radio button
// (ticking a radio button unticks the others), types a text into an edit
// field, selects the item of a list that reads text, or presses a button. In a plain message box the first press gives
// its control number as the answer.
struct DialogStep {
    enum Kind { kTick, kUntick, kType, kPress, kSelect } kind;
    int control;
    std::string text = {};
    bool shift = false;  // a press with Shift held
};

// The steps for the next dialog that opens; each dialog takes the next list
// queued. After its steps, or without any, a template dialog still open has
// its default button pressed, as the headless sink does.
void ScriptNextDialog(std::vector<DialogStep> steps);
void ClearDialogScripts();

// A press of control in the open modeless dialog id at the atPump-th pump of
// the modeless dialogs (counted from 1 since it opened), for the next
// dialog of that number that opens.
void ScriptModelessPress(int id, int control, int atPump);
// How often the modeless dialogs were pumped while dialog id was open, in its
// latest opening.
int ModelessPumps(int id);

// Dialogs shown since the last ClearDialogs().
const std::vector<ShownDialog>& Dialogs();
void ClearDialogs();

// A fresh, empty folder under the test's temporary area.
std::string MakeTempDir(const std::string& name);

// Host path of the shared settings file "zvgames.ini".
std::string SettingsFilePath();

}  // namespace testkit
