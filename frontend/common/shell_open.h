// Opening a document, an address or a program, as the disc programs' options
// files ask: a target that is an executable file is started directly with
// the parameters; anything else (a document, an http, https or mailto
// address) is handed to "xdg-open" as its one argument. Never through a
// shell. Waiting for the child waits for the program itself, or for
// xdg-open, which ends once the document's program has been asked to start.
#pragma once

#include <string_view>

namespace frontend {

// Starts the opening of target (a Windows-style path, or an address) with
// parameters (for a program). The child's process id, or -1 when nothing
// could be started (a document that does not exist among the causes).
int ShellOpen(std::string_view target, std::string_view parameters);

// How long an opening has to fail in to count as failed.
inline constexpr unsigned kOpenCheckMs = 2000;

// Whether an opening succeeded: the child started and did not end with a
// failure status within kOpenCheckMs (platform::ClockMs). still tells
// whether it is running on; the caller then waits for it or leaves it.
bool OpenedWithoutFailure(int pid, bool* stillRunning);

}  // namespace frontend
