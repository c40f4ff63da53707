#include "platform/file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace platform {

bool RemoveFile(const std::string& hostPath) {
    return ::unlink(hostPath.c_str()) == 0;
}

bool PathExists(const std::string& hostPath) {
    struct stat st;
    return ::lstat(hostPath.c_str(), &st) == 0;
}

bool RenameFile(const std::string& fromHostPath, const std::string& toHostPath) {
    if (::renameat2(AT_FDCWD, fromHostPath.c_str(), AT_FDCWD, toHostPath.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without the no-replace flag: test for the destination
    // first.
    struct stat st;
    if (::lstat(toHostPath.c_str(), &st) == 0) return false;
    return std::rename(fromHostPath.c_str(), toHostPath.c_str()) == 0;
}

bool MakeDirectory(const std::string& hostPath) {
    return ::mkdir(hostPath.c_str(), 0777) == 0;
}

}  // namespace platform
