// The folder that stands in for the Windows directory, where the shared
// settings file "zvgames.ini" lives: $BRELT_WINDIR, else $XDG_CONFIG_HOME/brelt,
// else ~/.config/brelt. The folder is created on first use.
#pragma once

#include <string>

namespace platform {

// Host path of the folder, without a trailing separator.
std::string WindowsDirectory();

}  // namespace platform
