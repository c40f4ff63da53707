// Replacing a whole file without ever losing the one it replaces: the new
// contents go to a new file beside the old one, reach the disk, and only
// then take the old file's name. A full disk, a file-size limit or any other
// failure leaves the old file as it was and no new file behind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace platform {

// Writes size bytes as the file at hostPath: to a new file in the same
// folder (with the old file's permissions, or a plain create's when there is
// none), in large writes, synced, renamed over the name and the folder
// synced. A name that is a symbolic link replaces the file the link leads
// to. False, with *error set to the system's error code, when the bytes did
// not all reach the new file or it could not take the name, or when the
// name is held by something other than a plain file (EISDIR for a folder,
// else EINVAL).
bool ReplaceFile(const std::string& hostPath, const void* data, size_t size, int* error);

// One run of a file's bytes, held wherever they are.
struct FilePiece {
    const void* data;
    size_t size;
};
// The same with the file's bytes in pieces, one after the other (empty ones
// allowed): gathered into large writes rather than copied together first.
bool ReplaceFile(const std::string& hostPath, const FilePiece* pieces, size_t count, int* error);

// The new file of a replacement of target: ".<name>.XXXXXX" beside it,
// created empty and locked (an exclusive flock) for as long as the
// descriptor or a duplicate of it is open. Its writer keeps it open until
// the file has target's name. Descriptor, or -1 with *error set.
int CreateReplacementFile(const std::string& target, std::string* path, int* error);

// A writer killed between its new file and the rename leaves the new file
// behind. These remove the new files of replacements of the file at
// hostPath (links followed as a write follows them), or of every file in
// folder whose name isTarget accepts, whose writer is gone: each one's lock
// is taken without waiting, so that a file another running writer still
// holds is never touched. They return how many were removed. ReplaceFile
// does the first before it writes.
int RemoveStaleReplacements(const std::string& hostPath);
int RemoveStaleReplacementsIn(const std::string& folder,
                              const std::function<bool(std::string_view)>& isTarget);

// Tests: every write of ReplaceFile fails with ENOSPC once this many bytes
// have gone to the new file (-1: never). Returns the previous limit.
int64_t SetReplaceFileWriteLimit(int64_t bytes);

}  // namespace platform
