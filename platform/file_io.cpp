/*
 * Opens, reads, writes, seeks and measures plain files through POSIX descriptors. FileOpen turns a
 * mode into open flags, opens without blocking and keeps the descriptor only for a regular file.
 * FileRead and FileWrite loop over partial transfers and EINTR, and FileRead tells an optional
 * test observer where each read began and how much it got.
 */
#include "platform/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

int FileOpen(const std::string& hostPath, FileOpenMode mode) {
    int flags = O_CLOEXEC;
    switch (mode) {
        case FileOpenMode::kRead:
            flags |= O_RDONLY;
            break;
        case FileOpenMode::kReadWrite:
            flags |= O_RDWR;
            break;
        case FileOpenMode::kCreateReadWrite:
            flags |= O_RDWR | O_CREAT;
            break;
        case FileOpenMode::kCreateTruncate:
            flags |= O_RDWR | O_CREAT | O_TRUNC;
            break;
        case FileOpenMode::kCreateNew:
            flags |= O_RDWR | O_CREAT | O_EXCL;
            break;
    }
    // Without blocking: a FIFO's open would otherwise wait for a writer
    // that never comes. Only a plain file is taken; the descriptor then
    // blocks again as usual.
    int fd;
    // The open is retried while a signal interrupts it.
    do {
        fd = ::open(hostPath.c_str(), flags | O_NONBLOCK, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        // st starts zeroed, so a failed fstat also gives EINVAL; errno is set after close so that
        // close cannot overwrite the reason.
        const int error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        errno = error;
        return -1;
    }
    const int status = ::fcntl(fd, F_GETFL);
    // Clearing O_NONBLOCK restores ordinary blocking reads and writes; if that fails the
    // descriptor is closed with fcntl's errno kept.
    if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

bool IsOtherThanFile(const std::string& hostPath) {
    struct stat st;
    return ::stat(hostPath.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
}

void FileClose(int fd) {
    if (fd >= 0) ::close(fd);
}

namespace {

FileReadObserver g_readObserver = nullptr;

int64_t ReadAll(int fd, void* buffer, size_t size, int* error) {
    size_t done = 0;
    auto* out = static_cast<unsigned char*>(buffer);
    while (done < size) {
        ssize_t n = ::read(fd, out + done, size - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (error) *error = errno;
            return -1;
        }
        // A zero-byte read is the end of the file, so a short count is returned, not an error.
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    return static_cast<int64_t>(done);
}

}  // namespace

FileReadObserver SetFileReadObserver(FileReadObserver observer) {
    FileReadObserver previous = g_readObserver;
    g_readObserver = observer;
    return previous;
}

int64_t FileRead(int fd, void* buffer, size_t size, int* error) {
    // The starting position is only asked for when an observer is set.
    const int64_t at = g_readObserver ? ::lseek(fd, 0, SEEK_CUR) : 0;
    const int64_t got = ReadAll(fd, buffer, size, error);
    if (g_readObserver && got >= 0) g_readObserver(fd, at, got);
    return got;
}

int64_t FileWrite(int fd, const void* buffer, size_t size) {
    size_t done = 0;
    const auto* in = static_cast<const unsigned char*>(buffer);
    while (done < size) {
        ssize_t n = ::write(fd, in + done, size - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            // A write error ends the loop, and a short count is the only sign of it.
            break;
        }
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    return static_cast<int64_t>(done);
}

int64_t FileSeek(int fd, int64_t offset, int origin) {
    // An origin outside 0 to 2, such as 3, returns -1 without seeking.
    int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : -1;
    if (whence < 0) return -1;
    off_t r = ::lseek(fd, static_cast<off_t>(offset), whence);
    return r < 0 ? -1 : static_cast<int64_t>(r);
}

int64_t FileLength(int fd) {
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) return static_cast<int64_t>(st.st_size);
    // The length comes from seeking to the end; the position is then put back, or set to 0 when it
    // was unknown.
    const int64_t here = FileSeek(fd, 0, 1);
    const int64_t end = FileSeek(fd, 0, 2);
    FileSeek(fd, here < 0 ? 0 : here, 0);
    return end;
}

}  // namespace platform
