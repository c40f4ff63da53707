// The SDL window behind the main window, for the other SDL parts of the
// platform layer (the presenter). Not for the engine.
#pragma once

#include <SDL.h>

namespace platform {

// nullptr headless or without a window.
SDL_Window* MainSdlWindow();
// The window's surface, marked as the way the window is painted; nullptr
// when there is none.
SDL_Surface* MainWindowSurface();

// The script window with that SDL window id, or 0 (script_window.cpp).
int ScriptWindowOfSdl(uint32_t sdlWindowId);
// The window system reported the script window's client area at clientX,
// clientY: answers (and records) its frame position.
void ScriptWindowReportedMove(int window, int clientX, int clientY, int* frameX, int* frameY);
// Shows the window's surface again, as last painted (nothing before the
// first paint).
void ShowScriptWindowSurfaceAgain(int window);
// Destroys every script window (the window system closes).
void DestroyAllScriptWindows();
// The screen position of the script window's client area; false headless.
bool ScriptWindowClientOrigin(int window, int* x, int* y);

// The mouse capture (window.cpp): the window of ours whose press took it
// (kMainWindowId, a script window's id) or kNoWindow. Taking it for a window
// takes it from any other; giving it up for a window that does not hold it
// does nothing.
int MouseCaptureOwner();
void SetMouseCaptureOwner(int window, bool on);

}  // namespace platform
