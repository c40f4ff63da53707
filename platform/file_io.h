// Plain file access over POSIX descriptors, for the engine's file-handle
// layer. Paths are host paths (see win_path.h for turning Windows-style names
// into them).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

enum class FileOpenMode {
    kRead,             // existing file, read only
    kReadWrite,        // existing file, read and write
    kCreateReadWrite,  // created when missing, kept otherwise
    kCreateTruncate,   // created, or emptied when it exists; read and write
    kCreateNew,        // created; fails (EEXIST) when the name is taken
};

// Descriptor, or -1. Only a plain file opens: a folder, a FIFO, a device
// or a socket is refused (errno EISDIR for a folder, else EINVAL), and the
// open never waits for one. Every file that comes from outside (a game's,
// a disc's, the settings folder's, an installation's) is opened through
// here.
int FileOpen(const std::string& hostPath, FileOpenMode mode);
// Whether something other than a plain file has the name (a folder, a
// FIFO, ...); false when nothing has it.
bool IsOtherThanFile(const std::string& hostPath);
void FileClose(int fd);

// Reads up to size bytes, retrying after partial transfers until the end of
// the file. Returns the bytes read, or -1 with *error set to the system's
// error code.
int64_t FileRead(int fd, void* buffer, size_t size, int* error);

// Tests: a function told of every read after it is made, with the
// descriptor, the position the read began at and the bytes read (a test's
// slow drive takes its time there). Returns the previous one.
using FileReadObserver = void (*)(int fd, int64_t at, int64_t bytes);
FileReadObserver SetFileReadObserver(FileReadObserver observer);

// Writes up to size bytes; returns the bytes written (short on failure).
int64_t FileWrite(int fd, const void* buffer, size_t size);

// origin 0 start, 1 current, 2 end. New position, or -1 when the seek fails.
int64_t FileSeek(int fd, int64_t offset, int origin);

// The file's length, or -1 when it has none: a plain file's from its status
// (one call, the position left alone), anything else's from a seek to its
// end and back.
int64_t FileLength(int fd);

}  // namespace platform
