// Starting other programs: a Windows command line split into its arguments
// as the Windows C runtime splits it, started directly (never through a
// shell), either left alone or kept to be waited for.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The program name runs to the first blank, or between double quotes when it
// begins with one (no escapes). The arguments follow the runtime's rules:
// blanks and tabs separate them outside double quotes; 2n backslashes before
// a double quote give n backslashes and the quote opens or closes a quoted
// part, 2n + 1 give n backslashes and a literal quote; other backslashes are
// kept; inside a quoted part, "" gives a literal quote.
std::vector<std::string> SplitWindowsCommandLine(std::string_view commandLine);

// Starts args[0] (looked up on PATH when it names no folder) with the
// arguments; returns its process id, or -1 when it could not start. The child
// is reaped when it ends; nobody waits for it.
int StartProgram(const std::vector<std::string>& args);

// Starts args[0] as StartProgram does, in workingFolder (a host folder; empty
// = this program's current folder), and keeps it to be waited for: returns
// its process id, or -1 when it could not start (a missing working folder
// among the causes). A program path with a folder is taken from this
// program's current folder, not from workingFolder. Whoever spawns a child
// waits for it with ChildEnded until it answers true, or leaves it with
// LeaveChild.
int SpawnProgram(const std::vector<std::string>& args, const std::string& workingFolder);

// Whether the child has ended, without waiting; when it has, status is its
// exit status (128 + the signal's number when a signal ended it) and the
// child is gone. A pid that is no child of this program counts as ended with
// status -1.
bool ChildEnded(int pid, int* status);

// Stops waiting for the child: it runs on and is reaped when it ends.
void LeaveChild(int pid);

}  // namespace platform
