// The main window's events: the window procedure and the hand-over of a
// script window's events, the focus, activation, key, cursor, timer and
// desktop-size handlers, the close (with the exit script) and the end of the
// process. The state they change is the main window's (devices/main_window.h).
#pragma once

#include "platform/window.h"

// The window procedure: handles one event of the main window.
void MainWndProc(const platform::WindowEvent& event);
// Hands an event to the window it is for: a script window's to the script
// windows' handler, never to MainWndProc.
void DispatchWindowEvent(const platform::WindowEvent& event);

// WM_CLOSE: with noQuestion 0 the quit question comes first. Runs the exit
// script while a game runs and destroys the window (which shuts the platform
// down and posts the quit event).
void CloseMainWindow(int noQuestion);
// WM_DISPLAYCHANGE: the desktop has a new size.
void OnDisplayChange(int width, int height);

// Ends the process with the exit status. The tests' fatal handler takes the
// end instead, so that a test sees it.
[[noreturn]] void EndProcess(int status);
