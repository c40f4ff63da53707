// The folder that stands in for the Windows directory, where the shared
// settings file "zvgames.ini" lives: $BRELT_WINDIR, else $XDG_CONFIG_HOME/brelt,
// else ~/.config/brelt. The folder is created on first use.
#pragma once

#include <string>

namespace platform {

// Host path of the folder, without a trailing separator.
std::string WindowsDirectory();

// The name of the shared settings file that the interpreter and the disc
// programs all use: the Windows directory, a backslash unless it ends with a
// separator, and "zvgames.ini". A Windows-style name (platform/win_path.h):
// HostPath gives the file itself. Empty when the Windows directory is.
std::string SharedSettingsFileName();

}  // namespace platform
