// Starting other programs: a Windows command line split into its arguments
// as the Windows C runtime splits it, started directly (never through a
// shell) and not waited for.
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

}  // namespace platform
