#include "shell/window_events.h"

#include <cstdio>
#include <cstdlib>

#include "core/error_report.h"
#include "core/time_base.h"
#include "devices/cursors.h"
#include "devices/display.h"
#include "devices/display_mode.h"
#include "devices/help_file.h"
#include "devices/input.h"
#include "devices/main_window.h"
#include "devices/script_windows.h"
#include "devices/sound_out/mixer.h"
#include "devices/video.h"
#include "engine/engine.h"
#include "platform/dialog_sink.h"
#include "platform/window.h"
#include "script/plugin_host.h"
#include "script/scheduler.h"
#include "script/system_vars.h"
#include "script/variables.h"
#include "shell/message_loop.h"
#include "shell/startup.h"
#include "system/data_file_names.h"
#include "system/dialogs.h"

namespace {

// The fatal report's dialog of the resource companion.
constexpr int kFatalDialog = 112;

// Pauses (1) or resumes (0) what runs on the clock: the sound output first,
// then the game clock, then the plug-in is told.
void PauseGame(int flag) {
    PauseSound(flag);
    PauseClock(flag);
    CallPauseUserCode(flag);
}

void Paint() {
    RepaintWindow();
}

void OnSetFocus() {
    PauseGame(0);
    SetGameFocus(true);
    Paint();
    PSWNDWIN_RealizePalettes();
}

// The focus left the main window. Keys released elsewhere send no event
// here, so none counts as held any more, wherever the focus went. A script
// window or a window of the plug-in that takes it is one of the game's own:
// the game keeps running. Anywhere else (the message boxes do not take the
// focus from the main window) the game pauses.
void OnKillFocus(int focusTo) {
    InputOnFocusLost();
    if (PSWNDWIN_IsScriptWindow(focusTo)) return;
    if (focusTo == platform::kNoWindow) {
        const unsigned long foreign = platform::ForeignFocusX11Id();
        if (foreign != 0 && CallIsUserCodeWindow(foreign) != 0) return;
    }
    PauseGame(1);
    SetGameFocus(false);
}

void OnActivateApp(int active) {
    if (AlwaysRun() == 0) {
        SetAppActive(active != 0);
        PauseGame(active ? 0 : 1);
    } else {
        SetAppActive(true);
    }
    // Activation gives the main window the keyboard focus.
    if (active && !HasGameFocus()) OnSetFocus();
}

void OnDestroy() {
    StopKillSwitchTimer();
    WriteWindowPictureOnRequest();
    PlatformShutdown();
    platform::PostQuitEvent();
}

void OnKeyDown(const platform::WindowEvent& e) {
    // F1, with or without Shift: the game's help file in the desktop's
    // viewer. Without a display there is nobody to read it.
    if (e.key == platform::kKeyF1) {
        if (!platform::Headless()) OpenHelpFile(HelpFileName());
        return;
    }
    if (!e.shift) return;
    if (e.key == platform::kKeyF5) {
        ToggleWindowMode();
    } else if (e.key == platform::kKeyF7) {
        SendWindowModeRequest(kNextZoom, 1);
    } else if (e.key == platform::kKeyF8 && IsDirectDrawActive()) {
        ToggleWindowMode();
    }
}

// The pointer came into the client area: the game's cursor while the main
// window has the focus, the arrow while another window of ours has it.
void OnSetCursor() {
    if (platform::MainWindowHasFocus()) {
        PC_UpdateCursor();
    } else {
        platform::SetCursor(platform::ArrowCursor());
    }
}

void OnTimer(int id) {
    if (id != kKillSwitchTimer) return;
    if (PlayTestFileExists("diedie.die")) EndForPlayTest();
}

}  // namespace

void PumpMessages() {
    // The modeless dialogs' own input first: a Cancel pressed meanwhile.
    platform::PumpModelessDialogs();
    platform::WindowEvent e;
    while (platform::PollWindowEvent(&e)) {
        if (e.kind == platform::WindowEventKind::kQuit) {
            CloseMainWindow(0);
            return;
        }
        DispatchWindowEvent(e);
    }
}

void ProgramEnd(int status, const std::string& message) {
    // The report shows at the desktop's own resolution.
    ReleaseVideoModeChange();
    if (!message.empty()) ShowErrorDialog(kFatalDialog, message.c_str());
    if (!IsExiting()) {
        SetExiting(true);
        CloseMainWindow(1);
    }
    EndProcess(status);
}

void EndProcess(int status) {
    std::fflush(nullptr);
    std::exit(status);
}

void MainWndProc(const platform::WindowEvent& e) {
    using K = platform::WindowEventKind;
    switch (e.kind) {
        case K::kClose:
            CloseMainWindow(0);
            break;
        case K::kActivateApp:
            OnActivateApp(e.active);
            break;
        case K::kSetFocus:
            OnSetFocus();
            break;
        case K::kKillFocus:
            OnKillFocus(e.focusTo);
            break;
        case K::kMove:
            RefreshWindowRect();
            break;
        case K::kDisplayChange:
            OnDisplayChange(e.x, e.y);
            break;
        case K::kMaximised:
            SendWindowModeRequest(kSetFullScreen, 1);
            break;
        case K::kPaint:
            Paint();
            break;
        case K::kKeyDown:
            InputOnKey(e.key, true);
            OnKeyDown(e);
            break;
        case K::kKeyUp:
            InputOnKey(e.key, false);
            break;
        case K::kChar:
            KeyBufferPush(e.character);
            break;
        case K::kMouseMove:
            InputOnMouseMove(e.x, e.y);
            break;
        case K::kButtonDown:
        case K::kButtonUp:
            InputOnButton(e.button, e.kind == K::kButtonDown, e.clicks, e.x, e.y);
            break;
        case K::kTimer:
            OnTimer(e.timer);
            break;
        case K::kSetCursor:
            OnSetCursor();
            break;
        default:
            break;
    }
}

void DispatchWindowEvent(const platform::WindowEvent& e) {
    if (e.window != platform::kMainWindowId)
        ScriptWndProc(e);
    else
        MainWndProc(e);
}

void CloseMainWindow(int noQuestion) {
    if (!platform::MainWindowExists()) return;
    if (noQuestion == 0 && !ConfirmQuit()) return;
    if (IsGameRunning()) StartScriptWithArgs(GetGlobalVar(kVarExitScript), 0, 0, 0, 0);
    CloseVideo();
    if (!platform::MainWindowExists()) return;  // the exit script ended the program already
    StopAllChannels();
    OnDestroy();
    platform::DestroyMainWindow();
    // Closed from an event handled inside a frame: the platform is shut down
    // and the frame on the stack must never resume, so the program ends here
    // as ExitGame ends it.
    if (IsFrameRunning() && !IsExiting()) ExitGameWithStatus(0);
}

void OnDisplayChange(int width, int height) {
    SetScreenSize(width, height);
    SendWindowModeRequest(WindowMode(), 1);
}
