// Deleting, renaming and creating entries of the host file system, with the
// semantics of the Windows calls the system was written against. Paths are
// host paths (see win_path.h); nothing here goes through a shell.
#pragma once

#include <string>

namespace platform {

// Deletes a file (never a folder); false when it cannot.
bool RemoveFile(const std::string& hostPath);

// Whether an entry of that name exists (a dangling link counts).
bool PathExists(const std::string& hostPath);

// Renames or moves a file or folder; an existing destination is never
// replaced (the rename fails instead).
bool RenameFile(const std::string& fromHostPath, const std::string& toHostPath);

// Creates one folder; false when it exists already or its parent is missing.
bool MakeDirectory(const std::string& hostPath);

// Creates the folder a Windows-style path names, creating missing parents
// first. A bare drive ("C:") is there already; failures are not reported.
void MakeDirectoryPath(const char* path);

}  // namespace platform
