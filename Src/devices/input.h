// The input device: the keys typed, the mouse and its buttons, the arrow and
// modifier keys, and the joysticks. The window procedure fills it from the
// window's events; the frame reads it once per frame through ProcessHotKeys,
// which handles the hot keys (single step, screenshots, pause, override, stop
// talking, quick save and load) and, with the debug switch on, the debug
// keys. What is left becomes the input code of the input record
// (script/input_state.h) that the scheduler hands to the input script.
#pragma once

#include <cstdint>

#include "script/input_state.h"

// The mouse position of a game just reset.
inline constexpr int kResetMouseX = 104;
inline constexpr int kResetMouseY = 56;
// The quick save's file.
inline constexpr char kQuickSaveFile[] = "c:\\qsave.sg1";
inline constexpr char kDefaultScreenShotFormat[] = "C:\\SCRN%04d.PCX";
// Joystick rows.
inline constexpr int kMaxJoysticks = 8;

// ---- The frame's input ----
// Takes the key of this frame and the pending clicks: variables 17 and 18
// get the buttons' held state, and the input code a click (a left click wins
// over a right one); both clicks with variable 83 set give the override key
// instead. Returns the key.
int ReadInput();
// Once per frame: ReadInput, the room mouse position, then the hot keys and
// the debug keys; a key that none of them used becomes the input code.
void ProcessHotKeys();
// The debug keys (Ctrl with E, F, G, N, O), read while the debug switch
// (variable 1) is set: the handler answers 1 when the key was one of them,
// and the key then goes no further. The shell installs the handler, since
// the debug keys drive rooms, scripts and the engine above the input device;
// without one no key is a debug key. Returns the handler it replaces.
using DebugKeyHandler = int (*)(int key);
DebugKeyHandler SetDebugKeyHandler(DebugKeyHandler handler);

// The pause key (variable 43) calls this handler where the hot keys find it;
// the buttons are then cleared, so that the click that ended the pause is no
// click for the game, and the key goes no further. The shell installs the
// handler that shows the pause dialog, so that the input device needs
// nothing of the program's dialogs; without one the key is only used up.
// Returns the handler it replaces.
using PauseKeyHandler = void (*)();
PauseKeyHandler SetPauseKeyHandler(PauseKeyHandler handler);

// The key of this frame (0: none).
int CurrentKey();

// ---- Mouse and keys as the frame copies them to variables ----
int GetMouseX();
int GetMouseY();
// Mouse position in room coordinates: x plus the visible area's offset, y
// from the top of screen 0's band; y is -1 outside the band.
int GetRoomMouseX();
int GetRoomMouseY();
// Left arrow 1, right arrow 2, up arrow 4, down arrow 8, Shift 16, Ctrl 32,
// each while the key is down.
int GetArrowKeyState();
// The game reset puts the mouse at (104, 56).
void SetMousePosition(int x, int y);

// ---- From the window procedure and the message loop ----
// A typed character goes to KeyBufferPush. A key going down or up, the
// mouse moving, a button pressed or released (1 left, 2 middle, 3 right;
// points in client coordinates).
void InputOnKey(int key, bool down);
void InputOnMouseMove(int clientX, int clientY);
void InputOnButton(int button, bool down, int clicks, int clientX, int clientY);
// The keyboard focus left the game: no key counts as held any more.
void InputOnFocusLost();
// The idle pass: a cursor outside the client area is taken as the mouse
// position (inside it the mouse-move events keep it).
void TrackMouseOutsideClient();

// Shows (1) or hides (0) the game's cursor at once (the cursors' own
// PC_SetCursorVisible).
void SetCursorVisible(int shown);

// ---- Joysticks ----
// Finds the joysticks (platform start): up to 8 connected devices not
// disabled by the settings. Always true.
bool InitJoysticks();
// Closes the devices (platform shutdown).
void DeinitJoysticks();
// Variables 122 (directions) and 123 (buttons), unless variable 128 is set.
void PollJoysticks();
// (1 << number of joysticks) - 1.
int GetJoystickMask();

// Forgets the whole input state with the input record (tests and the module
// reset); the pause key's handler stays installed.
void ResetInput();
