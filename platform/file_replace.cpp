#include "platform/file_replace.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace platform {

namespace {

// Each write takes at most this many bytes, gathered from at most this many
// pieces (within the system's limit of 1024).
constexpr size_t kMaxWriteBytes = size_t{1} << 30;
constexpr int kMaxPiecesPerWrite = 256;
// Links followed before the name is taken as it stands.
constexpr int kMaxLinkDepth = 40;

int64_t g_writeLimit = -1;

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// The file that a write through the name reaches: the name, or the end of
// the chain of links that it starts. A chain longer than an open would
// follow (a loop, say) has no such file: false.
bool FollowLinks(std::string& path) {
    for (int depth = 0; depth <= kMaxLinkDepth; ++depth) {
        std::vector<char> target(PATH_MAX + 1);
        const ssize_t n = ::readlink(path.c_str(), target.data(), PATH_MAX);
        if (n < 0) return true;
        std::string next(target.data(), static_cast<size_t>(n));
        if (next.empty()) return true;
        path = next[0] == '/' ? next : FolderOf(path) + "/" + next;
    }
    return false;
}

// The characters mkstemp puts in place of its six X.
bool IsTemporaryNameChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// The name of the file whose replacement entry is (".<name>.XXXXXX"), or
// nothing when entry is not such a file's name.
std::string_view ReplacedName(std::string_view entry) {
    constexpr size_t kSuffix = 7;  // ".XXXXXX"
    if (entry.size() < 1 + 1 + kSuffix || entry[0] != '.' || entry[entry.size() - kSuffix] != '.') return {};
    for (size_t i = entry.size() - kSuffix + 1; i < entry.size(); ++i)
        if (!IsTemporaryNameChar(entry[i])) return {};
    return entry.substr(1, entry.size() - 1 - kSuffix);
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Removes the file at path when no writer holds it: its lock is taken
// without waiting, and the name must still lead to the file locked (a
// writer may have renamed it, and another may have made a new one of the
// same name since). True when it was removed.
bool RemoveIfWriterGone(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat held, named;
    bool removed = false;
    if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::lstat(path.c_str(), &named) == 0 && SameFile(held, named))
        removed = ::unlink(path.c_str()) == 0;
    ::close(fd);
    return removed;
}

// The permissions of a file created with open's usual 0666.
mode_t PlainCreateMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// Writes every piece in order, gathering up to kMaxPiecesPerWrite of them
// and kMaxWriteBytes bytes into each write.
bool WriteAll(int fd, const FilePiece* pieces, size_t count, int* error) {
    size_t piece = 0;  // the next byte to write: pieces[piece], at within
    size_t within = 0;
    int64_t done = 0;
    for (;;) {
        while (piece < count && within == pieces[piece].size) {
            ++piece;
            within = 0;
        }
        if (piece == count) return true;
        size_t allowed = kMaxWriteBytes;
        if (g_writeLimit >= 0) {
            if (done >= g_writeLimit) {
                *error = ENOSPC;
                return false;
            }
            allowed = std::min(allowed, static_cast<size_t>(g_writeLimit - done));
        }
        iovec runs[kMaxPiecesPerWrite];
        int runCount = 0;
        size_t bytes = 0;
        for (size_t k = piece, from = within; k < count && runCount < kMaxPiecesPerWrite && bytes < allowed;
             ++k, from = 0) {
            const size_t size = std::min(pieces[k].size - from, allowed - bytes);
            if (size == 0) continue;
            runs[runCount++] = {const_cast<uint8_t*>(static_cast<const uint8_t*>(pieces[k].data)) + from,
                                size};
            bytes += size;
        }
        const ssize_t n = ::writev(fd, runs, runCount);
        if (n < 0) {
            if (errno == EINTR) continue;
            *error = errno;
            return false;
        }
        if (n == 0) {
            *error = EIO;
            return false;
        }
        done += n;
        // Past the bytes written, a write that stopped short included.
        for (size_t left = static_cast<size_t>(n); left > 0;) {
            const size_t rest = pieces[piece].size - within;
            if (left < rest) {
                within += left;
                left = 0;
            } else {
                left -= rest;
                ++piece;
                within = 0;
            }
        }
    }
}

}  // namespace

bool ReplaceFile(const std::string& hostPath, const void* data, size_t size, int* error) {
    const FilePiece whole{data, size};
    return ReplaceFile(hostPath, &whole, 1, error);
}

bool ReplaceFile(const std::string& hostPath, const FilePiece* pieces, size_t count, int* error) {
    int ignored = 0;
    if (error == nullptr) error = &ignored;
    *error = 0;
    std::string target = hostPath;
    if (!FollowLinks(target)) {
        *error = ELOOP;
        return false;
    }
    const size_t slash = target.rfind('/');
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    const std::string folder = FolderOf(target);

    struct stat old;
    const bool exists = ::stat(target.c_str(), &old) == 0;
    // Only a plain file is replaced: a folder, a FIFO or a device that has
    // the name is left alone.
    if (exists && !S_ISREG(old.st_mode)) {
        *error = S_ISDIR(old.st_mode) ? EISDIR : EINVAL;
        return false;
    }
    const mode_t mode = exists ? (old.st_mode & 01777) : PlainCreateMode();

    // Leftovers of earlier writes of this file that were killed before
    // their rename go first.
    RemoveStaleReplacements(target);
    std::string temporary;
    const int fd = CreateReplacementFile(target, &temporary, error);
    if (fd < 0) return false;
    // The lock stays held through a second descriptor until the new file has
    // its name, so that no cleaner takes it for a leftover before then.
    const int lockFd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    bool ok = lockFd >= 0 || (*error = errno, false);
    ok = ok && (::fchmod(fd, mode) == 0 || (*error = errno, false));
    ok = ok && WriteAll(fd, pieces, count, error);
    ok = ok && (::fsync(fd) == 0 || (*error = errno, false));
    // A failed close counts, but the first failure's code is the one given.
    if (::close(fd) != 0 && ok) {
        *error = errno;
        ok = false;
    }
    ok = ok && (::rename(temporary.c_str(), target.c_str()) == 0 || (*error = errno, false));
    if (!ok) ::unlink(temporary.c_str());
    if (lockFd >= 0) ::close(lockFd);
    if (!ok) return false;
    // The new name reaches the disk with the folder. Some file systems do
    // not sync folders; the file has its name by now either way.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

int CreateReplacementFile(const std::string& target, std::string* path, int* error) {
    int ignored = 0;
    if (error == nullptr) error = &ignored;
    const size_t slash = target.rfind('/');
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    const std::string pattern = FolderOf(target) + "/." + name + ".XXXXXX";
    // A cleaner may take a new file for a leftover between its creation and
    // its lock, and remove it: then another is made. A file system without
    // locks still takes the write, unguarded.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        std::string temporary = pattern;
        const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
        if (fd < 0) {
            *error = errno;
            return -1;
        }
        const bool cleanerHoldsIt = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        struct stat held, named;
        if (!cleanerHoldsIt && ::fstat(fd, &held) == 0 && ::lstat(temporary.c_str(), &named) == 0 &&
            SameFile(held, named)) {
            *path = std::move(temporary);
            return fd;
        }
        // The cleaner that holds it or has removed it is done with it.
        ::close(fd);
    }
    *error = EAGAIN;
    return -1;
}

int RemoveStaleReplacements(const std::string& hostPath) {
    std::string target = hostPath;
    if (!FollowLinks(target)) return 0;
    const size_t slash = target.rfind('/');
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    return RemoveStaleReplacementsIn(FolderOf(target), [&name](std::string_view of) { return of == name; });
}

int RemoveStaleReplacementsIn(const std::string& folder,
                              const std::function<bool(std::string_view)>& isTarget) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return 0;
    // The names are gathered first: removing entries while the folder is
    // read may make the read skip or repeat some.
    std::vector<std::string> leftovers;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view replaced = ReplacedName(entry->d_name);
        if (!replaced.empty() && isTarget(replaced)) leftovers.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    int removed = 0;
    for (const std::string& leftover : leftovers) removed += RemoveIfWriterGone(folder + "/" + leftover);
    return removed;
}

int64_t SetReplaceFileWriteLimit(int64_t bytes) {
    const int64_t previous = g_writeLimit;
    g_writeLimit = bytes;
    return previous;
}

}  // namespace platform
