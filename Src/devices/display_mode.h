// The display-mode switch: in full screen the display itself goes to
// 640 x 480, so that the game fills it at zoom 1, and back to the desktop's
// mode in windowed mode. Only builds with the mode switch have it; the
// setting NoDirectX (default 1 when DirectX is 0, else 0) turns it off.
// Every dialog and message box runs between PrepareForDialogBox and
// RecoverFromDialogBox, which can take the game out of full screen around
// the dialog (ChangeResolutionDuringDialogs) and back into it after
// (RestoreResolutionAfterDialogs).
#pragma once

// Called first by the display start: takes up the switch when allowed and
// available, and enters full screen.
void LoadDirectDraw();
// Whether the switch is in use.
bool IsDirectDrawActive();
// Full screen (state 2) and windowed mode (state 1); called by the window-mode
// request. Failures of the display are ignored.
void DD_EnterFullScreen();
void DD_LeaveFullScreen();
// Gives the switch up; called by the display shutdown.
void ReleaseDirectDraw();

// The older build's change of the display resolution instead (setting
// ChangeVideoMode, default 0): while the window is full screen the display
// runs at 640 x 480, and the desktop's own mode is back in windowed mode and
// when the display shuts down (the window closing, a fatal report, a stop
// signal). A display that refuses the mode leaves the game in the
// desktop-sized full screen; that is said once on standard error, and the
// change is given up for the run.
// Called by the display start after LoadDirectDraw: takes the change up where
// the build has it, the setting asks for it and a display can be switched.
void LoadVideoModeChange();
// Whether the display runs at 640 x 480 now.
bool IsVideoModeChanged();
// Full screen and windowed mode; called by the window-mode requests.
void ChangeVideoModeForFullScreen();
void RestoreVideoModeForWindow();
// Gives the desktop its mode back and the change up; called by the display
// shutdown.
void ReleaseVideoModeChange();

// Around a dialog: saved receives the window mode to come back to
// (kNoSavedWindowMode for none); the recovery goes back to it when the
// settings ask for that.
inline constexpr int kNoSavedWindowMode = 0;
void PrepareForDialogBox(int* saved);
void RecoverFromDialogBox(int saved);

// The switch's state: untouched, the normal mode (windowed) or the exclusive
// full screen.
inline constexpr int kModeSwitchUntouched = 0;
inline constexpr int kModeSwitchNormal = 1;
inline constexpr int kModeSwitchExclusive = 2;
// Tests: the switch's state.
int DirectDrawModeState();
void ResetDisplayModeSwitch();
