/*
 * Builds the pause and options dialogs from their companion templates, fills control text from the
 * game's defaults file, and tells the system event script about the pause dialog's buttons from
 * inside the handlers that ShowDialog calls. The options dialog works in two steps over one
 * OptionsState. StartOptions sets each control's text, tick and visibility, and records each game
 * option's starting tick as the options script reports it. ApplyOptions runs only on OK: it
 * changes window mode and zoom where the ticks differ from the current state, tells the script
 * only about options whose tick changed, and applies the chosen sound option. The pause dialog's
 * Options button opens the options dialog on top and then centres the pause dialog again.
 */
#include "shell/pause_dialog.h"

#include <cstdio>
#include <string>
#include <vector>

#include "devices/input.h"
#include "devices/main_window.h"
#include "devices/printing.h"
#include "devices/sound_out/mixer.h"
#include "platform/window.h"
#include "script/restart_request.h"
#include "script/scheduler.h"
#include "script/system_vars.h"
#include "script/variables.h"
#include "shell/system_info.h"
#include "system/data_file_names.h"
#include "system/dialog_resources.h"
#include "system/dialogs.h"
#include "system/settings.h"

namespace {

using platform::DialogCommand;
using platform::DialogControlState;

constexpr char kGameOptions[] = "GameOptions";
constexpr char kSoundCardWindowInfo[] = "SoundCardWindowInfo";

// Template ids passed to CompanionDialog; the same numbers serve as the requests' ids and as the
// owner of the dialogs opened from them.
constexpr int kPauseDialog = 4040;
constexpr int kOptionsDialog = 4080;

// The pause dialog's controls.
constexpr int kPlay = 1;
constexpr int kCancel = 2;
constexpr int kPauseText = 2030;
constexpr int kQuit = 2020;
constexpr int kRestart = 2021;
constexpr int kOptions = 2050;

// The events the system event script hears from the pause dialog.
constexpr int kEventOpened = 1;
constexpr int kEventButton = 2;
constexpr int kEventPlay = 1000;
constexpr int kEventCancel = 1001;
constexpr int kEventQuit = 1002;

// The options dialog's controls.
constexpr int kOk = 1;
constexpr int kWindowed = 1100;
constexpr int kExpand = 1090;
constexpr int kFirstGameOption = 1110;
constexpr int kGameOptionCount = 5;
constexpr int kSoundGroup = 1170;
constexpr int kSoundMessage = 1180;
constexpr int kFirstSoundOption = 1160;
constexpr int kSoundOptionCount = 6;
constexpr int kPrintSetup = 1050;
constexpr int kSystemInfo = 1011;

// What the options script hears: (1, n) asks for option n's state, (0, n,
// ticked) tells it that the player changed it.
constexpr int kOptionQuery = 1;
constexpr int kOptionChanged = 0;

// A key of the game's defaults file, kept (the lookup's buffer is shared).
std::string DefaultsText(const char* section, const char* key, const char* defaultText) {
    // A null result from the lookup gives an empty string.
    const char* text = ReadProfileString(DefaultsFileName(), section, key, defaultText);
    return text ? text : "";
}

void TellEventScript(int a, int b) {
    // Starts the script named by the system event variable with the arguments (a, b, 0, 0).
    StartScriptWithArgs(GetGlobalVar(kVarSystemEventScript), a, b, 0, 0);
}

void HideAndDisable(DialogControlState& c) {
    c.hidden = true;
    c.disabled = true;
}

// The state of the options dialog between its start and OK.
struct OptionsState {
    std::vector<DialogControlState> controls;
    // Indexed 1 to 5 by option number, so slot 0 stays unused; an option the script does not
    // answer stays 0.
    int remembered[kGameOptionCount + 1] = {};  // the tick each game option started with
};

void StartOptions(OptionsState* s) {
    auto control = [s](int id) -> DialogControlState& { return DialogControlById(s->controls, id); };
    control(kSoundGroup).text = DefaultsText(kSoundCardWindowInfo, "Title", "[Sound Card Options]");
    control(kSoundMessage).text =
        DefaultsText(kSoundCardWindowInfo, "Message", "[Please choose an option that sounds best to you.]");
    control(kWindowed).checked = WindowMode() == kWindowModeWindowed;
    const int largest = SendWindowModeRequest(kQueryLargestZoom, 0);
    // With a largest zoom of 1 or less the box cannot be changed; it shows ticked when the current
    // horizontal zoom already equals the largest.
    control(kExpand).disabled = largest <= 1;
    control(kExpand).checked = ZoomX() == largest;
    // Print setup shows only when the PrintSetup key begins with something other than '0'; a
    // missing key takes the default "0" and hides it.
    if (DefaultsText(kGameOptions, "PrintSetup", "0").starts_with('0')) HideAndDisable(control(kPrintSetup));

    const int script = GetGlobalVar(kVarOptionsScript);
    for (int n = 1; n <= kGameOptionCount; ++n) {
        DialogControlState& box = control(kFirstGameOption + n - 1);
        if (script != 0) {
            // A script that answers pushes one value, and the depth check tells an answer from
            // none; with no answer the box keeps the template's tick.
            const int depth = GetStackDepth();
            StartScriptWithArgs(script, kOptionQuery, n, 0, 0);
            if (GetStackDepth() > depth) {
                box.checked = PopValue() != 0;
                s->remembered[n] = box.checked ? 1 : 0;
            }
        }
        char key[16];
        std::snprintf(key, sizeof key, "Option%d", n);
        box.text = DefaultsText(kGameOptions, key, "");
        // Labels come from Option1 to Option5; an empty label or one starting with '!' hides the
        // box, although the script was still asked for its state.
        if (box.text.empty() || box.text[0] == '!') HideAndDisable(box);
    }
    for (int k = 0; k < kSoundOptionCount; ++k) {
        char section[32];
        std::snprintf(section, sizeof section, "SoundCardOption%d", k);
        DialogControlState& radio = control(kFirstSoundOption + k);
        radio.text = DefaultsText(section, "Text", "");
        // A SoundCardOption section with no Text hides its radio button.
        if (radio.text.empty()) HideAndDisable(radio);
    }
    const int chosen = GetIniInt("LastSoundCardOption", 0);
    // A stored choice outside 0 to 5 leaves every radio button clear.
    if (chosen >= 0 && chosen < kSoundOptionCount) control(kFirstSoundOption + chosen).checked = true;
}

void ApplyOptions(OptionsState* s) {
    auto ticked = [s](int id) { return DialogControlById(s->controls, id).checked; };
    const int mode = WindowMode();
    // The mode changes only where the tick and the current mode disagree; a mode that is neither
    // windowed nor full screen is left as it is.
    if (mode == kWindowModeFullScreen && ticked(kWindowed)) SendWindowModeRequest(kSetWindowed, 1);
    if (mode == kWindowModeWindowed && !ticked(kWindowed)) SendWindowModeRequest(kSetFullScreen, 1);
    const int largest = SendWindowModeRequest(kQueryLargestZoom, 0);
    const bool atLargest = ZoomX() == largest;
    // Zoom goes to the largest only when the box is ticked and the zoom is not there yet, and back
    // to 1 only when the box is cleared while at the largest.
    if (!atLargest && ticked(kExpand)) SendWindowModeRequest(kLargestZoom, 1);
    if (atLargest && !ticked(kExpand)) SendWindowModeRequest(kZoomOne, 1);

    const int script = GetGlobalVar(kVarOptionsScript);
    if (script != 0) {
        for (int n = 1; n <= kGameOptionCount; ++n) {
            const int tick = ticked(kFirstGameOption + n - 1) ? 1 : 0;
            // Only changes are told: option 3, which started clear and is now ticked, gives (0, 3,
            // 1), and untouched options send nothing.
            if (tick != s->remembered[n]) StartScriptWithArgs(script, kOptionChanged, n, tick, 0);
        }
    }
    int option = 1;  // when no radio button is ticked
    for (int k = 0; k < kSoundOptionCount; ++k)
        if (ticked(kFirstSoundOption + k)) option = k;
    ApplySoundCardOption(option);
}

}  // namespace

int ShowOptionsDialog(int ownerId) {
    const DialogTemplate* t = CompanionDialog(kOptionsDialog);
    // Without the template no dialog is shown and the script is not asked.
    if (!t) return -1;
    OptionsState state;
    state.controls = TemplateControls(*t);
    const std::string caption =
        DefaultsText(kGameOptions, "OptionCaption", "[Vorlitane Entertainment Options]");
    StartOptions(&state);
    platform::DialogRequest request{
        .id = kOptionsDialog, .title = caption, .text = {}, .defaultAnswer = kCancel};
    request.controls = state.controls;
    request.headlessPress = kCancel;
    request.ownerId = ownerId;
    request.place = CenterDialog;
    // The handler holds state by reference, so it may only run while ShowDialog is on this frame.
    request.onCommand = [&state](int control) -> DialogCommand {
        switch (control) {
            case kOk:
                ApplyOptions(&state);
                return {.end = true, .answer = kOk};
            case kCancel:
                return {.end = true, .answer = kCancel};
            case kSystemInfo:
                ShowSystemInfo(kOptionsDialog);
                // An empty command keeps the dialog open.
                return {};
            case kPrintSetup:
                // The game's help file, opened at its index.
                PrintSetupDialog(kOptionsDialog, HelpFileName(), 0);
                return {};
            default:
                return {};  // the boxes act only on OK
        }
    };
    return platform::ShowDialog(request);
}

int ShowPauseDialog() {
    const DialogTemplate* t = CompanionDialog(kPauseDialog);
    if (!t) return -1;
    std::vector<DialogControlState> controls = TemplateControls(*t);
    const std::string caption = DefaultsText(kGameOptions, "PauseCaption", "[Vorlitane Entertainment]");
    DialogControlState& message = DialogControlById(controls, kPauseText);
    message.text = DefaultsText(kGameOptions, "PauseMsg", "[Press play to continue.]");
    const std::string text = message.text;
    // The script hears the opening before the dialog is shown.
    TellEventScript(kEventOpened, 0);

    platform::DialogRequest request{
        .id = kPauseDialog, .title = caption, .text = text, .defaultAnswer = kPlay};
    request.controls = controls;
    request.headlessPress = kPlay;
    request.closeControl = kCancel;
    request.place = CenterDialog;
    request.onCommand = [](int control) -> DialogCommand {
        switch (control) {
            case kPlay:
            case kCancel:
                TellEventScript(kEventButton, control == kPlay ? kEventPlay : kEventCancel);
                return {.end = true, .answer = control};
            case kQuit:
                TellEventScript(kEventButton, kEventQuit);
                // The close comes with the quit question, after the dialog.
                platform::PostCloseEvent();
                return {.end = true, .answer = kQuit};
            case kRestart:
                // The dialog ends as soon as the restart is requested; the message loop acts on
                // the request afterwards.
                RequestRestart(1, 0);
                return {.end = true, .answer = kRestart};
            case kOptions:
                ShowOptionsDialog(kPauseDialog);
                // The options dialog runs to its end inside this handler; the pause dialog then
                // stays open and is centred again.
                return {.centreAgain = true};
            default:
                return {};
        }
    };
    return platform::ShowDialog(request);
}

void InstallPauseKey() {
    // The button that ended the dialog is dropped.
    SetPauseKeyHandler([] { ShowPauseDialog(); });
}
