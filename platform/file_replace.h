// Replacing a whole file without ever losing the one it replaces: the new
// contents go to a new file beside the old one, reach the disk, and only
// then take the old file's name. A full disk, a file-size limit or any other
// failure leaves the old file as it was and no new file behind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// Writes size bytes as the file at hostPath: to a new file in the same
// folder (with the old file's permissions, or a plain create's when there is
// none), in large writes, synced, renamed over the name and the folder
// synced. A name that is a symbolic link replaces the file the link leads
// to. False, with *error set to the system's error code, when the bytes did
// not all reach the new file or it could not take the name.
bool ReplaceFile(const std::string& hostPath, const void* data, size_t size, int* error);

// One run of a file's bytes, held wherever they are.
struct FilePiece {
    const void* data;
    size_t size;
};
// The same with the file's bytes in pieces, one after the other (empty ones
// allowed): gathered into large writes rather than copied together first.
bool ReplaceFile(const std::string& hostPath, const FilePiece* pieces, size_t count, int* error);

// Tests: every write of ReplaceFile fails with ENOSPC once this many bytes
// have gone to the new file (-1: never). Returns the previous limit.
int64_t SetReplaceFileWriteLimit(int64_t bytes);

}  // namespace platform
