// Who the running program is: its path as started (made absolute, links not
// resolved), from which the game name is taken.
#pragma once

#include <string>

namespace platform {

// Records argv[0]; called first thing in main.
void SetProgramPath(const char* argv0);

// Absolute host path of the program as it was started.
const std::string& ProgramPath();

// The program's file name without its extension (the game name).
std::string ProgramBaseName();

// A file beside the program named like it: programPath with its extension
// (if its file name has one) replaced by extension, e.g. ".d32".
std::string ProgramSiblingPath(const std::string& programPath, const char* extension);

}  // namespace platform
