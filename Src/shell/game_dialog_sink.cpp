/*
 * Puts each platform dialog through GameDialog, which runs the installed target sink (headless
 * until one is given) between the display mode's prepare and recover calls; notices go to the
 * window title.
 */
#include "shell/game_dialog_sink.h"

#include <string>

#include "devices/display_mode.h"
#include "devices/main_window.h"
#include "devices/sound_out/mixer.h"
#include "system/dialogs.h"

namespace {

platform::DialogSink g_target = platform::HeadlessDialog;

}  // namespace

int GameDialog(const platform::DialogRequest& request) {
    platform::DialogRequest shown = request;
    // The copy keeps the caller's own button callback, run first, and adds the Shift mixer dump
    // after it.
    shown.onButtonEnd = [&request](int control, bool shift) {
        if (request.onButtonEnd) request.onButtonEnd(control, shift);
        if (shift && IsOkOrCancelButton(control)) DumpMixer();
    };
    int saved;
    PrepareForDialogBox(&saved);
    const int answer = g_target(shown);
    RecoverFromDialogBox(saved);
    return answer;
}

platform::DialogSink InstallGameDialogSink(platform::DialogSink target) {
    platform::DialogSink old = g_target;
    g_target = target ? target : platform::HeadlessDialog;
    platform::SetDialogSink(GameDialog);
    return old;
}

void ShowNoticeInTitle(std::string_view text) {
    SetWindowTitle(std::string(text).c_str());
}
