// Windows-style paths on the host file system. Games and settings name their
// files the way the original platform did: "\" and "/" both separate, "X:"
// names a drive, and letter case does not matter. HostPath turns such a name
// into a host path:
//  - a drive "X:" maps to a folder of its own, $BRELT_DRIVES/<x> when that
//    variable is set, else <Windows directory>/drive_<x> (x in lower case);
//  - a path that starts with a separator starts at the host's root, any other
//    path at the current folder;
//  - each component that exists is found without regard to letter case (an
//    exact match is preferred; among several others the first in byte order
//    wins); from the first component that exists in no spelling on, the rest
//    is used as given, so new files and folders are created as named.
#pragma once

#include <string>
#include <string_view>

namespace platform {

std::string HostPath(std::string_view windowsPath);
// The host path of windowsPath with every component kept as given: what
// HostPath gives when each component exists as spelled (an exact spelling is
// preferred), found without searching any folder (a drive letter's folder is
// still made when missing, as HostPath makes it). A caller that only opens an
// existing file can try it first and search only when that fails.
std::string HostPathAsSpelled(std::string_view windowsPath);

// Host folder that stands in for drive letter (case ignored); created when
// missing. Empty for a character that is no letter.
std::string DriveFolder(char letter);

// True for "\" and "/".
inline bool IsPathSeparator(char c) {
    return c == '\\' || c == '/';
}

}  // namespace platform
