// The installer's path rules. They differ on purpose from the start menu's
// (frontend/common/path_rules.h): an empty path gets no trailing backslash
// here, and the installer builds folders, finds the part of a path that
// exists and names a folder's drive. Texts use the backslash as separator.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace installer {

// 1 when the file or folder exists.
int FileExists(std::string_view path);

// 1 when the folder part of path (FolderOfPath) exists as a folder.
int FileFolderExists(std::string_view path);

// Creates every folder along path from its first component on, each one that
// does not exist yet, as it is named; every component, the last one too, is a
// folder. 0 at the first that neither exists as a folder nor can be made (a
// file in the way among them), and for a path that is empty or climbs with a
// ".." component, which would build outside the path given; else 1.
int CreateFolderTree(std::string_view folder);

// The folder that holds target (a file's path below destination), opened
// for making files in it (a descriptor to close, or -1 with errno set).
// The destination is taken as its path names it, links on that path
// followed: the user chose it. Below it each folder is opened without
// following a link, from its parent's descriptor, so that nothing written
// through the answer can land outside the destination, even when a folder
// on the way is swapped for a link meanwhile: a link (to anywhere) or a
// file among them refuses the whole path (ELOOP or ENOTDIR). With make a
// missing folder below the destination is made, as it is named; a target
// outside the destination, or one that climbs with "..", is refused (EXDEV).
int OpenFolderBelow(std::string_view destination, std::string_view target, bool make);

// -1, 0 or 1 as the first file's last change lies before, at or after the
// second's, to the nanosecond; -2 when either is no file that can be
// opened for reading.
int CompareFileTimes(std::string_view first, std::string_view second);

// Appends a backslash unless path ends with one; an empty path stays empty
// and gives 0.
int AddTrailingBackslash(std::string& path);

// The drive and folder part of path, the file name dropped: the text up to
// its last backslash, that included; a bare drive "X:" without one; else
// empty.
void FolderOfPath(std::string& output, std::string_view path);

// Removes one final backslash; 0 for an empty path.
int RemoveTrailingBackslash(std::string& path);

// The longest run of leading components of path that exist as folders, each
// followed by a backslash; empty when even the first does not exist.
void LongestExistingFolder(std::string& output, std::string_view path);

// The shared settings file "zvgames.ini" in the Windows folder; 0 when the
// Windows folder is empty.
int GetZvgamesIniPath(std::string& output);

// The Windows folder's drive: the host has no drive letters, so it is C:,
// whose folder platform::DriveFolder gives.
inline constexpr std::string_view kWindowsDrive = "C:";

// The Windows folder's drive, "\ZVGames\", then name with a trailing
// backslash: "game" gives C:\ZVGames\game\, no name C:\ZVGames\. 0 and an
// empty output for a name that is not one plain folder name.
int DefaultInstallDir(std::string& output, std::optional<std::string_view> name);

}  // namespace installer
