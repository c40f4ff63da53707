// The start menu's program-wide paths, worked out once at its start from the
// program's own path (Windows-style texts, see frontend/common/host_paths.h).
#pragma once

#include <string>
#include <string_view>

namespace launcher {

struct LauncherPaths {
    std::string programPath;    // the program's full path
    std::string programFolder;  // its folder, without trailing backslash
    std::string baseName;       // file name without extension: names its section of the settings file
    std::string optionsFile;    // the program's path with the extension ".inf"
    std::string settingsFile;   // "zvgames.ini" in the Windows folder
    std::string defaultInstallDir;  // with a trailing backslash
};

// The paths for a program at programPath with the settings file given: the
// default install folder is the options file's [General] DefaultDir with a
// trailing backslash, or C:\ZVGames\<base name>\ without it (empty when the
// base name cannot stand as a folder name).
LauncherPaths MakeLauncherPaths(std::string_view programPath, std::string_view settingsFile);

// The program's section of the settings file.
inline constexpr std::string_view kResourcePathKey = "GameResourcePath";

}  // namespace launcher
