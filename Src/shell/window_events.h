// The main window's events: the window procedure and the hand-over of a
// script window's events, the event pump, the focus, activation, key,
// cursor, timer and desktop-size handlers, the close (with the exit script),
// the programs' end and the end of the process. The state they change is the
// main window's (devices/main_window.h).
#pragma once

#include <string>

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

// Removes and handles every waiting event; a quit event met here becomes a
// close with the question. Installed as the main window's message pump
// (devices/main_window.h), so that a wait inside a frame handles events too.
void PumpMessages();

// The programs' program-end handler (core/program_end.h): shows the fatal
// dialog when there is a message, closes the main window without a question
// (the exit script runs) unless the exit is under way already, and ends the
// process with status.
[[noreturn]] void ProgramEnd(int status, const std::string& message);

// Ends the process with the exit status.
[[noreturn]] void EndProcess(int status);
