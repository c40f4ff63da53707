// The main window and its events, over SDL2. The interpreter has one
// top-level window; this layer creates it, moves and sizes it, fills it and
// turns SDL's events into the few kinds the window procedure handles. Window
// timers are kept here as well and arrive as events, on the one thread.
//
// The windows that scripts create (script_window.h) get their events from
// here as well: every event names the window it is for.
//
// Headless: when SDL_VIDEODRIVER is "dummy" or "offscreen", or no display can
// be opened, no SDL window exists. The window is then a record of its title,
// place and size only, it counts as active and focused, and the only events
// are the timers and the quit that the program posts itself, and those that
// tests post for any window.
#pragma once

#include <cstdint>

namespace platform {

enum class WindowEventKind {
    kNone,
    kQuit,           // posted by PostQuitEvent: the message loop ends
    kClose,          // the close box or the window manager asks the window to close
    kActivateApp,    // active: the application became active (1) or inactive (0)
    kSetFocus,       // the keyboard focus came to the main window from another window of ours
    kKillFocus,      // the keyboard focus left the main window; focusTo: the window of ours that has it now
    kMove,           // the window moved; a script window's: x, y its frame's new position
    kDisplayChange,  // the main window is on another screen now: x, y the desktop size there
    kMaximised,      // the window was maximised
    kPaint,          // part of the window must be painted again
    kKeyDown,        // key: one of the kKey values, 0 for any other key; shift
    kKeyUp,          // key as for kKeyDown
    kChar,  // character: one typed character (Latin-1); Escape, Enter, Backspace, Tab and Ctrl with a letter
            // give control codes
    kMouseMove,   // x, y in client coordinates; shift, ctrl
    kButtonDown,  // button (1 left, 2 middle, 3 right), x, y, clicks (2 for a double click); shift, ctrl
    kButtonUp,    // button, x, y; shift, ctrl
    kTimer,       // timer: the id given to StartWindowTimer
    kSetCursor,   // the pointer came into the client area: the cursor there is to be set
};

// Keys the window procedure and the input state look at.
inline constexpr int kKeyShift = 0x10;
inline constexpr int kKeyControl = 0x11;
inline constexpr int kKeyArrowLeft = 0x25;
inline constexpr int kKeyArrowUp = 0x26;
inline constexpr int kKeyArrowRight = 0x27;
inline constexpr int kKeyArrowDown = 0x28;
inline constexpr int kKeyF1 = 0x70;
inline constexpr int kKeyF5 = 0x74;
inline constexpr int kKeyF7 = 0x76;
inline constexpr int kKeyF8 = 0x77;

// Which window an event is for: the main window, a script window's id
// (1, 2, ...), or none.
inline constexpr int kMainWindowId = 0;
inline constexpr int kNoWindow = -1;

// Script windows' mouse moves are merged: a move for a script window whose
// last event still waiting is a move replaces that one's place and keys. A
// drag delivers as many moves as frames take events, and every one of them
// would otherwise cost the game a deferred script start.
struct WindowEvent {
    WindowEventKind kind = WindowEventKind::kNone;
    int window = kMainWindowId;
    int focusTo = kNoWindow;
    int active = 0;
    int key = 0;
    bool shift = false;
    bool ctrl = false;
    int character = 0;
    int x = 0, y = 0;
    int button = 0;
    int clicks = 0;
    int timer = 0;
};

struct WindowRect {
    int left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive
};

// Opens the window system. Returns true with a display or headless; false
// only when SDL itself cannot start its event system.
bool OpenWindowSystem();
void CloseWindowSystem();
bool Headless();

// The size of the desktop (headless: 1024 x 768).
void DesktopSize(int* width, int* height);

// Creates the main window hidden, without frame, at 0, 0 with no size.
bool CreateMainWindow(const char* title);
bool MainWindowExists();
void DestroyMainWindow();
void SetMainWindowTitle(const char* title);
// The title the window was last given (headless too).
const char* MainWindowTitle();
// Shows the window and raises it above the others.
void ShowMainWindow();
// Raises the window and gives it the keyboard focus.
void RaiseMainWindow();

// Frame (caption and borders) or none. The frame's extents on each side, as
// the window manager reports them (0 when it does not say).
void SetMainWindowFramed(bool framed);
void FrameExtents(int* left, int* top, int* right, int* bottom);
// Places the client area at x, y with the given size (screen coordinates).
void PlaceMainWindow(int x, int y, int width, int height);
// The window's rectangle, frame included, and the client size.
WindowRect MainWindowRectangle();
void ClientSize(int* width, int* height);
bool MainWindowMinimised();
// Whether the main window holds the keyboard focus (headless: unless a test
// gave it to a script window).
bool MainWindowHasFocus();
// Which of our windows holds the keyboard focus: kMainWindowId, a script
// window's id, or kNoWindow.
int FocusWindow();
// Tests: the window that holds the focus headless (the main window at first).
void SetHeadlessFocus(int window);
// The X11 id of the window that holds the keyboard focus when it is none of
// ours (another program's, or one a plug-in made); 0 when ours has it, or
// none does, or the display is not X11.
unsigned long ForeignFocusX11Id();
// Tests: that id headless, reported while the focus is kNoWindow.
void SetHeadlessForeignFocus(unsigned long x11Id);

// The main window's X11 window id, for dialogs that stay above it; 0 when
// there is none or the display is not X11.
unsigned long MainWindowX11Id();

// The mouse in client coordinates (may lie outside the client area).
void MouseInClient(int* x, int* y);
// Keeps mouse events coming while a button is held outside the window.
void CaptureMouse(bool on);

// Events. PollWindowEvent returns false when none waits; WaitWindowEvent
// blocks until one comes (a due timer included) and returns false only when
// the window system is closed or a stop signal has come (stop_signals.h).
bool PollWindowEvent(WindowEvent* event);
bool WaitWindowEvent(WindowEvent* event);
// Waits for an event until ClockMs() reaches deadline: true with the event as
// soon as one comes, false once the deadline has come, never before it. The
// wait sleeps (on the window's events where a display is open) and spins on
// the clock only for the last fraction of a millisecond, where a sleep could
// wake late: on an idle machine it returns within a few tens of microseconds
// of the deadline.
bool WaitWindowEventUntil(WindowEvent* event, uint32_t deadline);
// Puts a kQuit event at the end of the queue.
void PostQuitEvent();
// Puts a kClose event at the end of the queue, as the close box does.
void PostCloseEvent();
// Puts any event at the end of the queue (tests stand in for the user so),
// a script window's mouse move merged as described above.
void PostWindowEvent(const WindowEvent& event);

// Window timers: every period milliseconds a kTimer event with the id.
// Starting a running id restarts it.
void StartWindowTimer(int id, uint32_t periodMs);
void StopWindowTimer(int id);

// Shows a message box with the buttons given (labels and results) over the
// main window; returns the result of the button pressed. Used by the dialog
// sink while a display is open.
struct MessageButton {
    const char* label;
    int result;
    bool isDefault;
};
int ShowMessageBox(const char* title, const char* text, const MessageButton* buttons, int count);

// While a modal dialog of our own is open over the main window: takes in the
// window's events, shows its last picture again where the window server asks
// for it, and drops the rest (the game's input waits, as under any modal
// dialog). The dialog's loop calls it every few milliseconds.
void PumpMainWindowWhileModal();
// After a modal dialog: the focus changes it caused are no pause of the game,
// and the window procedure is asked to paint what the dialog covered.
void EndModalDialog();

// Error beep.
void Beep();
// How many beeps there were since the program started (tests).
int BeepCount();

}  // namespace platform
