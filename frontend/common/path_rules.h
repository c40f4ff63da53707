// The path rules of the start menu ("launcher") and of "register": texts with
// the backslash as separator, drive ("X:"), rooted ("\") and network
// ("\\server\share") forms, and the settings file and install folder they
// share with the installer and the interpreter. The installer keeps a set of
// its own with slightly different rules (frontend/installer/installer_paths.h).
// Prefixes are compared without regard to letter case; every text is a
// std::string, and only JoinPath keeps the 260-character limit of a path.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace frontend {

// A path and its terminating zero fit in this many characters.
inline constexpr size_t kMaxPath = 260;

// The canonical form of input: "." and ".." components resolved, never above
// a root ("X:\", "\" or "\\server\"); every backslash kept once. An empty
// result is "\", "X:" becomes "X:\". Always 1.
int CanonicalizePath(std::string& output, std::string_view input);

// base and path joined and made canonical: a relative path goes below base, a
// path with one leading backslash below base's root ("X:\", "\\server\share"
// or "\"), a drive-qualified or network path replaces base; an empty path
// gives base, an empty base gives path. False, with output unchanged, when a
// relative path and base together have kMaxPath characters or more.
bool JoinPath(std::string& output, std::string_view base, std::string_view path);

// Removes the last component and the backslash before it: C:\dir\file
// becomes C:\dir, C:\file C:\, \name "\", and a plain file name empty. 0,
// with path unchanged, when nothing can be removed (C:\, C:, "\", "").
int StripToDirectory(std::string& path);

// Cuts path at its last "." (wherever it is); true when there was one.
bool RemoveExtension(std::string& path);

// Replaces the text from the last "." by extension, or appends extension
// when there is no "."; 1 when a "." was there.
int ReplaceExtension(std::string& path, std::string_view extension);

// The running program's folder with a trailing backslash ("\" when its path
// has no folder).
std::string GetProgramDirectory();

// JoinPath of base and path (a plain copy of path without a base); 1 when the
// result names an existing file or folder, 0 otherwise (output unchanged when
// the join gives none).
int JoinPathExists(std::string& output, std::optional<std::string_view> base, std::string_view path);

// The shared settings file "zvgames.ini" in the Windows folder: the very
// file the interpreter uses. 0 and an empty output when the Windows folder
// cannot be read.
int GetZvgamesIniPath(std::string& output);

// Appends a backslash unless path ends with one; "" becomes "\".
void AddTrailingBackslash(std::string& path);

// Appends path to base after a backslash (none when base is empty or ends
// with one), dropping one leading backslash of path. A path that starts with
// two backslashes or has ":\" at its second character is not appended: 0.
int AppendRelativePath(std::string& base, std::string_view path);

// -1, 0 or 1 as the last change of the first file lies before, at or after
// that of the second, to the nanosecond; -2 when either is no file that can
// be opened for reading (a folder is none).
int CompareFileTimes(std::string_view first, std::string_view second);

// 1 when the file or folder exists.
int FileExists(std::string_view path);

// The Windows folder's text: the host has no drive letters, so the Windows
// folder is taken to lie on drive C:, whose folder platform::DriveFolder
// gives.
inline constexpr std::string_view kWindowsFolderText = "C:\\WINDOWS";

// The root of windowsFolder's drive (or network share), then "ZVGames", then
// name, each after a backslash, and a trailing backslash: C:\WINDOWS and
// "game" give C:\ZVGames\game\. 0 and an empty output when windowsFolder has
// no root or name is not one plain folder name (absolute, or holding a
// separator, or "." or "..", which would place the folder elsewhere).
int DefaultInstallDirIn(std::string& output, std::string_view windowsFolder, std::string_view name);
// The same for the Windows folder kWindowsFolderText.
int DefaultInstallDir(std::string& output, std::string_view name);

// Whether name can stand as one folder name below another: not empty of
// meaning ("." or ".."), no separator, no drive.
bool IsPlainFolderName(std::string_view name);

}  // namespace frontend
