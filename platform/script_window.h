// Windows that scripts create, over SDL2: small top-level windows beside the
// main window, one SDL window each, that show an 8-bit picture of their own
// converted through 256 colours into the window's surface. Each window is
// owned by the main window (an X11 transient-for hint), has a caption and a
// frame, cannot be resized by the user and carries a pointer of its owner's.
//
// Positions are those of the window's outer frame, as the window manager
// draws it: SDL places client areas, and the frame's extents
// (SDL_GetWindowBordersSize; 0 without a window manager) are added and taken
// off here.
//
// Their events come out of the main window's event source (window.h), with
// the window's id in WindowEvent::window.
//
// Headless: a window is a record of its place, title, size and an in-memory
// surface that paints as a real one does, so that it exists for the game;
// tests push its events with PostWindowEvent and read what it shows.
#pragma once

#include <cstdint>

namespace platform {

// Ids of live script windows are 1, 2, ...; 0 is the main window's id in
// events (kMainWindowId, window.h) and never a script window's.
using ScriptWindowId = int;

// Creates a window, hidden, whose frame's top-left corner lies at x, y and
// whose client area is width x height (at least 1 x 1), marks it as owned by
// the main window, then shows it. 0 when SDL refuses the window.
ScriptWindowId CreateScriptWindow(int x, int y, int width, int height, void* owner);
// Unknown ids are ignored.
void DestroyScriptWindow(ScriptWindowId window);
bool ScriptWindowExists(ScriptWindowId window);
// The owner's pointer given at creation; nullptr for an unknown id.
void* ScriptWindowOwner(ScriptWindowId window);

void SetScriptWindowTitle(ScriptWindowId window, const char* title);
const char* ScriptWindowTitle(ScriptWindowId window);
void ShowScriptWindow(ScriptWindowId window, bool shown);
bool ScriptWindowShown(ScriptWindowId window);
// Moves the frame's top-left corner to x, y; size and stacking unchanged.
void MoveScriptWindow(ScriptWindowId window, int x, int y);
// The frame position as last set or reported by the window system.
void ScriptWindowPosition(ScriptWindowId window, int* x, int* y);
// Sets the client size (at least 1 x 1), the frame staying where it is.
void SizeScriptWindow(ScriptWindowId window, int width, int height);
void ScriptWindowClientSize(ScriptWindowId window, int* width, int* height);

// Shows width x height 8-bit pixels (rows pitch bytes apart) in the client
// area from its top-left corner, each converted through colours (256 RGB
// triples); what lies outside the client area is cut off.
void PaintScriptWindow(ScriptWindowId window, const uint8_t* pixels, int width, int height, int pitch,
                       const uint8_t* colours);
// The colour shown at client point x, y as 0xRRGGBB; -1 outside the window
// or for an unknown id.
int32_t ScriptWindowPixel(ScriptWindowId window, int x, int y);

// The mouse capture: while a window holds it, the mouse's events keep coming
// to that window when the pointer leaves it. Taking it for one window takes
// it from any other of ours.
void CaptureScriptWindowMouse(ScriptWindowId window, bool on);
bool ScriptWindowHoldsCapture(ScriptWindowId window);

// The script window's X11 window id (tests find it by it); 0 headless.
unsigned long ScriptWindowX11Id(ScriptWindowId window);

}  // namespace platform
