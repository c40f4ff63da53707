// The program's start: the start-up checks, the resource companion, the main
// window, the platform initialisation and shutdown, the engine start and the
// restart loop around the message loop.
#pragma once

#include <string>

// The program entry after main has selected the build, recorded the program
// path and the arguments and installed the program-end handler. Returns 0
// after the message loop ends or when a start check ends the program, -1
// when the platform initialisation fails.
int WinMain(int argc, const char* const* argv);

// The initialisation steps in order; false at the first essential step that
// fails.
bool PlatformInit();
// The platform layer's entry for the background loader's set-up, which the
// start-up calls once just before the engine start (it may measure the data
// drive). True.
bool PlatformStartLoader();
// The shutdown steps in order, once; a second call does nothing.
void PlatformShutdown();

// Whether a file of that name can be opened for reading in the current folder
// (the play-test files "diedie.die" and "runrun.run").
bool PlayTestFileExists(const char* name);
// Shows the play-test notice, sounds the error beep and ends the process with
// exit status 0.
[[noreturn]] void EndForPlayTest();

// The message box of a missing or unreadable resource companion.
inline constexpr char kNoCompanionText[] = "Unable to find resource dll.\n\nPlease contact Product Support.";

// The companion's path: the program's path with its extension (if any)
// replaced by ".d32".
std::string CompanionPath(const std::string& programPath);

// Removes what saves and settings writes killed before their rename left
// beside the settings file and the save slots' files (a copy of the game
// that is still writing one keeps it).
void RemoveStaleReplacements();

// Forgets the shutdown flag (tests).
void ResetStartupState();
