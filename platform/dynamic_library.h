// Shared libraries loaded at run time (the game's plug-in). A library is
// opened by a path that names its folder, never by a bare name, so that no
// search path chooses what is loaded; every symbol it needs is bound at
// load, so that a library that cannot run fails there and not at its first
// call in the middle of a game.
#pragma once

#include <string>

namespace platform {

// The library at path, or null; when null, *why (if given) holds the
// loader's reason. A path without a "/" is refused (as "./name" it would be
// taken from the current folder, which is never what a caller means).
void* OpenLibrary(const std::string& path, std::string* why = nullptr);
// The address of the exported symbol name, or null when there is none.
void* LibrarySymbol(void* library, const char* name);
void CloseLibrary(void* library);

}  // namespace platform
