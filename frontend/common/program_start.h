// Starting the programs that the disc programs' options files name. A
// command text is split as the Windows runtime splits a command line; its
// program part, a Windows-style path, is mapped onto the host (host_paths.h),
// and a bare name without a folder is looked up on PATH. The arguments go to
// the program as they stand: no text ever reaches a shell.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace frontend {

// The host program and its arguments for a command text; empty for a text
// with no program in it.
std::vector<std::string> CommandArguments(std::string_view command);

// Parameters text split into arguments by the same rules.
std::vector<std::string> ParameterArguments(std::string_view parameters);

// Starts the command in workingFolder (a Windows-style folder; empty = this
// program's own); the child's process id, or -1 when it could not start (a
// missing working folder among the causes). The caller waits for the child
// (platform::ChildEnded, WaitForChild) or leaves it (platform::LeaveChild).
int StartCommand(std::string_view command, std::string_view workingFolder);

}  // namespace frontend
