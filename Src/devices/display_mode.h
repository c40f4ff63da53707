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
