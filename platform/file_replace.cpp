#include "platform/file_replace.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace platform {

namespace {

// Writes go out in pieces of at most this many bytes.
constexpr size_t kMaxWriteBytes = size_t{1} << 30;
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
// the chain of links that it starts.
std::string FollowLinks(std::string path) {
    for (int depth = 0; depth < kMaxLinkDepth; ++depth) {
        std::vector<char> target(PATH_MAX + 1);
        const ssize_t n = ::readlink(path.c_str(), target.data(), PATH_MAX);
        if (n < 0) return path;
        std::string next(target.data(), static_cast<size_t>(n));
        if (next.empty()) return path;
        path = next[0] == '/' ? next : FolderOf(path) + "/" + next;
    }
    return path;
}

// The permissions of a file created with open's usual 0666.
mode_t PlainCreateMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

bool WriteAll(int fd, const uint8_t* bytes, size_t size, int* error) {
    size_t done = 0;
    while (done < size) {
        size_t piece = std::min(size - done, kMaxWriteBytes);
        if (g_writeLimit >= 0) {
            if (static_cast<int64_t>(done) >= g_writeLimit) {
                *error = ENOSPC;
                return false;
            }
            piece = std::min(piece, static_cast<size_t>(g_writeLimit - static_cast<int64_t>(done)));
        }
        const ssize_t n = ::write(fd, bytes + done, piece);
        if (n < 0) {
            if (errno == EINTR) continue;
            *error = errno;
            return false;
        }
        if (n == 0) {
            *error = EIO;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

bool ReplaceFile(const std::string& hostPath, const void* data, size_t size, int* error) {
    int ignored = 0;
    if (error == nullptr) error = &ignored;
    *error = 0;
    const std::string target = FollowLinks(hostPath);
    const size_t slash = target.rfind('/');
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    const std::string folder = FolderOf(target);

    struct stat old;
    const mode_t mode = ::stat(target.c_str(), &old) == 0 ? (old.st_mode & 07777) : PlainCreateMode();

    std::string temporary = folder + "/." + name + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        *error = errno;
        return false;
    }
    bool ok = ::fchmod(fd, mode) == 0 || (*error = errno, false);
    ok = ok && WriteAll(fd, static_cast<const uint8_t*>(data), size, error);
    ok = ok && (::fsync(fd) == 0 || (*error = errno, false));
    ok = (::close(fd) == 0 || (*error = errno, false)) && ok;
    ok = ok && (::rename(temporary.c_str(), target.c_str()) == 0 || (*error = errno, false));
    if (!ok) {
        ::unlink(temporary.c_str());
        return false;
    }
    // The new name reaches the disk with the folder. Some file systems do
    // not sync folders; the file has its name by now either way.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

int64_t SetReplaceFileWriteLimit(int64_t bytes) {
    const int64_t previous = g_writeLimit;
    g_writeLimit = bytes;
    return previous;
}

}  // namespace platform
