/*
 * Switches the display between the game's 640 x 480 size and the desktop's size. It does this in
 * two separate ways that share one record. The first is an exclusive mode, taken up at start when
 * the build and the settings allow it. The second is a change of resolution, made only when the
 * window goes to full screen. A switch made while the game runs passes the new size to the window
 * through TakeInDisplaySize, while the two release calls leave the mode without it. LoadDirectDraw
 * and LoadVideoModeChange must run first, or every other call here does nothing.
 */
#include "devices/display_mode.h"

#include <cstdio>

#include "core/build_profile.h"
#include "devices/main_window.h"
#include "platform/display_mode_switch.h"
#include "platform/window.h"
#include "system/settings.h"

namespace {

struct DisplayModeState {
    bool active = false;
    int state = kModeSwitchUntouched;
    // The change of resolution: taken up, and the display at 640 x 480 now.
    bool videoModeChange = false;
    bool videoModeChanged = false;
};

DisplayModeState g_displayMode;

// The display now has another size: the window takes it in as after any
// change of the desktop's mode, without writing its style (unchanged).
void TakeInDisplaySize(int width, int height) {
    SetScreenSize(width, height);
    SendWindowModeRequest(WindowMode(), 0);
}

}  // namespace

void LoadDirectDraw() {
    if (!Build().hasModeSwitch) return;
    // NoDirectX defaults to 1 only when DirectX is 0. So DirectX=0 with no NoDirectX setting stops
    // here, and an explicit NoDirectX=0 overrides it.
    const int noDirectXDefault = GetIniInt("DirectX", 1) == 0 ? 1 : 0;
    if (GetIniInt("NoDirectX", noDirectXDefault) != 0) return;
    if (!platform::DisplayModeSwitchAvailable()) return;
    g_displayMode.active = true;
    DD_EnterFullScreen();
}

bool IsDirectDrawActive() {
    return g_displayMode.active;
}

void DD_EnterFullScreen() {
    if (!g_displayMode.active || g_displayMode.state == kModeSwitchExclusive) return;
    // The state is set before the platform call, so a refused switch still counts as exclusive and
    // the next call returns at once.
    g_displayMode.state = kModeSwitchExclusive;
    if (platform::EnterExclusiveDisplayMode(kGameWidth, kGameHeight))
        TakeInDisplaySize(kGameWidth, kGameHeight);
}

void DD_LeaveFullScreen() {
    if (!g_displayMode.active || g_displayMode.state == kModeSwitchNormal) return;
    g_displayMode.state = kModeSwitchNormal;
    if (platform::LeaveExclusiveDisplayMode()) {
        int width, height;
        platform::DesktopSize(&width, &height);
        TakeInDisplaySize(width, height);
    }
}

void ReleaseDirectDraw() {
    if (!g_displayMode.active) return;
    g_displayMode.active = false;
    // Any state but normal, even an exclusive one whose enter was refused, asks the platform to
    // leave.
    if (g_displayMode.state != kModeSwitchNormal) platform::LeaveExclusiveDisplayMode();
    g_displayMode.state = kModeSwitchUntouched;
}

void LoadVideoModeChange() {
    if (!Build().hasVideoModeChange || GetIniInt("ChangeVideoMode", 0) == 0) return;
    if (!platform::DisplayModeSwitchAvailable()) return;
    // Only the permission is taken up here; the resolution changes later, in
    // ChangeVideoModeForFullScreen.
    g_displayMode.videoModeChange = true;
}

bool IsVideoModeChanged() {
    return g_displayMode.videoModeChanged;
}

void ChangeVideoModeForFullScreen() {
    if (!g_displayMode.videoModeChange || g_displayMode.videoModeChanged) return;
    if (!platform::EnterExclusiveDisplayMode(kGameWidth, kGameHeight)) {
        // Asked again at every change to full screen it would be refused
        // again: the game keeps the desktop's resolution from now on.
        g_displayMode.videoModeChange = false;
        std::fprintf(stderr, "%s: the display cannot change to %d x %d; full screen keeps the desktop's resolution\n",
                     Build().name, kGameWidth, kGameHeight);
        return;
    }
    // Marked first: taking in the new size asks for full screen again.
    g_displayMode.videoModeChanged = true;
    TakeInDisplaySize(kGameWidth, kGameHeight);
}

void RestoreVideoModeForWindow() {
    if (!g_displayMode.videoModeChanged) return;
    g_displayMode.videoModeChanged = false;
    platform::LeaveExclusiveDisplayMode();
    int width, height;
    platform::DesktopSize(&width, &height);
    TakeInDisplaySize(width, height);
}

void ReleaseVideoModeChange() {
    // Cleared before the check, so no later change to full screen switches the resolution again.
    g_displayMode.videoModeChange = false;
    if (!g_displayMode.videoModeChanged) return;
    g_displayMode.videoModeChanged = false;
    platform::LeaveExclusiveDisplayMode();
}

void PrepareForDialogBox(int* saved) {
    *saved = kNoSavedWindowMode;
    if (!IsDirectDrawActive() || GetIniInt("ChangeResolutionDuringDialogs", 0) == 0) return;
    *saved = WindowMode();
    if (*saved != kWindowModeWindowed) SendWindowModeRequest(kSetWindowed, 1);
}

void RecoverFromDialogBox(int saved) {
    if (!IsDirectDrawActive() || GetIniInt("RestoreResolutionAfterDialogs", 0) == 0 ||
        saved == kNoSavedWindowMode)
        return;
    if (WindowMode() != saved) SendWindowModeRequest(saved, 1);
}

int DirectDrawModeState() {
    return g_displayMode.state;
}

void ResetDisplayModeSwitch() {
    g_displayMode = DisplayModeState{};
}
