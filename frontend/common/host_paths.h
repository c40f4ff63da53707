// Where the disc programs' Windows-style path texts meet the host's file
// system. Their helpers work on texts with the backslash as separator; a host
// path enters them with each "/" turned into "\" (the host's paths are
// rooted: /media/disc becomes \media\disc), and so does every path text read
// from an options file or the settings file, so that "data/pic.lbm" and
// "data\pic.lbm" name the same file. A text reaches the file system only
// through platform::HostPath: drive letters map to their folders and existing
// components are found without regard to letter case.
#pragma once

#include <string>
#include <string_view>

namespace frontend {

// path with every "/" turned into "\".
std::string WindowsText(std::string_view path);

// The host path of a Windows-style text; empty for a text that names no
// host path (an empty one, or one holding a zero byte).
std::string HostPathOf(std::string_view windowsPath);

// Whether the text names an existing file or folder (links are followed: a
// dangling link does not exist), and whether it names an existing folder.
bool PathExists(std::string_view windowsPath);
bool FolderExists(std::string_view windowsPath);

// The running program's path (platform::ProgramPath) as a Windows-style text.
std::string ProgramWindowsPath();

}  // namespace frontend
