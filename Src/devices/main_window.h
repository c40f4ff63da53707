// The main window: its state (window mode, zoom, sizes, activation and
// focus), the window-mode request, the title, the quit question and the
// mapping of window points to game coordinates. The start-up
// (shell/startup.h) creates the window, the message loop
// (shell/message_loop.h) feeds it its events and the window procedure
// (shell/window_events.h) handles them.
#pragma once

#include "core/error_report.h"
#include "platform/window.h"

// Class name of the main window; a second copy of the game looks for it.
inline constexpr char kMainWindowClass[] = "Brelt7";
inline constexpr char kMainWindowTitle[] = "Vorlitane Entertainment";

// Size of the game picture before zooming.
inline constexpr int kGameWidth = 640;
inline constexpr int kGameHeight = 480;
// Largest zoom factor: 20480 x 15360, wider and taller than any screen.
inline constexpr int kMaxZoom = 32;

// Window modes.
inline constexpr int kWindowModeFullScreen = 1;
inline constexpr int kWindowModeWindowed = 3;

// Requests of WM_SETWINDOWMODE (private message 0x501 of the main window),
// the one way of changing the window mode or the zoom.
inline constexpr int WM_SETWINDOWMODE = 0x501;
enum WindowModeRequest : int {
    kSetFullScreen = 1,
    kSetWindowed = 3,
    kNextZoom = 4,
    kQueryLargestZoom = 5,
    kZoomOne = 6,
    kLargestZoom = 7,
};

// The kill-switch timer of the main window and its period.
inline constexpr int kKillSwitchTimer = 1;
inline constexpr unsigned kKillSwitchPeriodMs = 10000;

// Sends WM_SETWINDOWMODE: request as above (any value other than 3..7 means
// full screen); with writeSettings non-zero the resulting MainWindowZoom and
// MainWindowStyle are written to the settings. Returns the largest zoom for
// request 5, else 0.
int SendWindowModeRequest(int request, int writeSettings);

// Full screen to windowed and back, as Shift+F5 asks.
void ToggleWindowMode();
// The size of the screen, as the desktop (or the display-mode switch) has it.
void SetScreenSize(int width, int height);

// Ends the program in order: with ask non-zero the player is asked first and
// a "no" returns. Otherwise the program ends through the orderly exit
// (ExitGameWithStatus, core/program_end.h) with exit status 0.
void ExitGame(int ask);

// Sets the window title when it differs from the current one.
void SetWindowTitle(const char* text);
// Formats into the title buffer (259 characters at most), then as above.
void WindowTitlePrintf(const char* format, ...) BRELT_PRINTF(1, 2);
const char* WindowTitle();

// Turns a client-area point into game coordinates (0..639, 0..479): the
// picture is shown centred in the client area at the content size.
void MapClientToGame(int* x, int* y);

// Handles the window's waiting events from inside a frame, as the single
// step does while it waits for its key. The shell installs its event pump
// (which hands each event to the window's handlers) so that the key arrives;
// with none installed nothing is handled. SetMessagePump returns the
// previous pump.
using MessagePump = void (*)();
MessagePump SetMessagePump(MessagePump pump);
void PumpWaitingMessages();

// ---- The state the start-up and the loop use ----
// Start-up step 5: content and client 640 x 480, zoom 1, the screen size.
void SetDefaultGeometry();
// Start-up step 12: the zoom from the settings, each factor held within
// 1 .. kMaxZoom.
void SetZoom(int zoomX, int zoomY);
void SetAlwaysRun(int value);
int AlwaysRun();
void RefreshWindowRect();
bool IsAppActive();
bool HasGameFocus();
int WindowMode();
int ZoomX();
int ZoomY();
int ContentWidth();
int ContentHeight();
int ClientWidth();
int ClientHeight();
int ScreenWidthPixels();
int ScreenHeightPixels();
void StartKillSwitchTimer();
void StopKillSwitchTimer();
// What the window's event handlers change.
void SetAppActive(bool active);
void SetGameFocus(bool focus);
// Whether the orderly exit is under way; the shell's program end sets it
// before it closes the window.
bool IsExiting();
void SetExiting(bool exiting);

// Forgets the state (tests).
void ResetMainWindowState();
