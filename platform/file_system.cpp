#include "platform/file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>

#include "platform/win_path.h"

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

namespace {

bool IsBareDrive(const std::string& path) {
    return path.size() == 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
}

void MakeDirectoryPathText(const std::string& path) {
    if (IsBareDrive(path)) return;
    if (MakeDirectory(HostPath(path))) return;
    // The parent: the drive and the folders before the last component,
    // without a trailing separator.
    size_t cut = path.find_last_of("\\/");
    std::string parent;
    if (cut != std::string::npos)
        parent = path.substr(0, cut);
    else if (path.size() > 2 && path[1] == ':')
        parent = path.substr(0, 2);
    // Each step must shorten the path, so that a path with no parent left
    // (empty, a root, a bare name) ends the climb.
    if (parent.empty() || parent.size() >= path.size()) return;
    MakeDirectoryPathText(parent);
    MakeDirectory(HostPath(path));
}

}  // namespace

void MakeDirectoryPath(const char* path) {
    MakeDirectoryPathText(path ? path : "");
}

}  // namespace platform
