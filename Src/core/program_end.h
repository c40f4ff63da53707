// How the program ends: the orderly exit and the end after a fatal report
// both go through one replaceable handler. The programs' handler (installed
// by the shell) shows the fatal dialog when there is a message, closes the
// main window in order and ends the process; the tests' handler throws
// FatalError, so that a test sees the end.
#pragma once

#include <stdexcept>
#include <string>

// Exit status of the process after a fatal report.
inline constexpr int kFatalExitStatus = 3;

// Ends the program with status. message is the full text of a fatal report
// ("[room,script] ..."), empty for the orderly exit. A handler that returns
// is followed by abort().
using ProgramEndHandler = void (*)(int status, const std::string& message);
// Replaces the handler; nullptr restores the default, which writes the
// message (if any) to standard error and ends the process with status.
// Returns the previous one.
ProgramEndHandler SetProgramEndHandler(ProgramEndHandler handler);

// Ends the program through the handler.
[[noreturn]] void EndProgram(int status, const std::string& message);

// The orderly exit with the given exit status: the handler with no message.
[[noreturn]] void ExitGameWithStatus(int status);

// What the tests' handler throws: the full message of a fatal report with its
// prefix, or "ExitGame" for the orderly exit.
struct FatalError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
