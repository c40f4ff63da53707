/*
 * Implements the installer's backslash-separated path rules over host paths: existence checks,
 * folder building, the existing prefix of a path and the default install folder. It also walks
 * descriptor by descriptor to open a target's folder below the destination. Windows-style texts go
 * through frontend::HostPathOf before any system call, and an empty mapping is a failure.
 */
#include "frontend/installer/installer_paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "frontend/common/host_paths.h"
#include "frontend/common/path_rules.h"

namespace installer {
namespace {

constexpr char kSep = '\\';

// Makes the folder unless it exists as one.
bool MakeFolder(const std::string& windowsPath) {
    if (frontend::FolderExists(windowsPath)) return true;
    const std::string host = frontend::HostPathOf(windowsPath);
    if (host.empty()) return false;
    // Mode 0777 is narrowed by the process umask.
    if (::mkdir(host.c_str(), 0777) == 0) return true;
    // Another program may have made it meanwhile; a file in the way fails.
    return errno == EEXIST && frontend::FolderExists(windowsPath);
}

// The folder part of path: up to and with its last backslash, else its drive
// ("C:"), else nothing.
std::string_view FolderPart(std::string_view path) {
    const size_t sep = path.rfind(kSep);
    if (sep != std::string_view::npos) return path.substr(0, sep + 1);
    // Example: "D:game.exe" gives "D:", while "game.exe" gives an empty view.
    if (path.size() >= 2 && path[1] == ':') return path.substr(0, 2);
    return {};
}

}  // namespace

int FileExists(std::string_view path) {
    return frontend::FileExists(path);
}

int FileFolderExists(std::string_view path) {
    return frontend::FolderExists(FolderPart(path)) ? 1 : 0;
}

int CreateFolderTree(std::string_view folder) {
    if (folder.empty()) return 0;
    // This first pass refuses any ".." before a single folder is made, so a refused path leaves
    // the disk untouched.
    for (size_t start = 0; start <= folder.size();) {
        size_t end = folder.find(kSep, start);
        if (end == std::string_view::npos) end = folder.size();
        if (folder.substr(start, end - start) == "..") return 0;
        start = end + 1;
    }
    // The root of a rooted path exists; from the first component on each
    // one is made as needed.
    size_t i = folder.find_first_not_of(kSep);
    // For "\\a\b" the prefix starts as "\\" and building starts at "a"; a path of only backslashes
    // makes nothing and gives 1.
    std::string prefix(folder.substr(0, i == std::string_view::npos ? folder.size() : i));
    while (i != std::string_view::npos && i < folder.size()) {
        size_t end = folder.find(kSep, i);
        if (end == std::string_view::npos) end = folder.size();
        const std::string_view part = folder.substr(i, end - i);
        if (part != ".") {
            prefix.append(part);
            if (!MakeFolder(prefix)) return 0;
            prefix += kSep;
        }
        i = folder.find_first_not_of(kSep, end);
    }
    return 1;
}

int OpenFolderBelow(std::string_view destination, std::string_view target, bool make) {
    std::string root = frontend::HostPathOf(destination);
    const std::string file = frontend::HostPathOf(target);
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    if (root.empty() || file.size() <= root.size() + 1 || file.compare(0, root.size(), root) != 0 ||
        (root != "/" && file[root.size()] != '/')) {
        errno = EXDEV;
        return -1;
    }
    // The root is opened following links, as the chosen destination may itself be one.
    int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -1;
    // Every component but the last (the file's name).
    std::string_view rest = std::string_view(file).substr(root == "/" ? 1 : root.size() + 1);
    for (size_t slash; (slash = rest.find('/')) != std::string_view::npos;) {
        const std::string part(rest.substr(0, slash));
        rest.remove_prefix(slash + 1);
        if (part.empty() || part == ".") continue;
        int next = -1;
        if (part != "..") {
            next = ::openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            // Made here, the new folder is opened the same way: whatever
            // took its name meanwhile is refused as a link would be.
            if (next < 0 && errno == ENOENT && make &&
                (::mkdirat(fd, part.c_str(), 0777) == 0 || errno == EEXIST))
                next = ::openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        } else {
            // ".." is refused rather than followed, so the walk never rises above the opened root.
            errno = EXDEV;
        }
        // errno is saved before close can change it, so the caller sees the open's error.
        const int error = errno;
        ::close(fd);
        if (next < 0) {
            errno = error;
            return -1;
        }
        fd = next;
    }
    // The caller owns this descriptor; for a target directly in the destination it is the root's
    // own.
    return fd;
}

int CompareFileTimes(std::string_view first, std::string_view second) {
    return frontend::CompareFileTimes(first, second);
}

int AddTrailingBackslash(std::string& path) {
    if (path.empty()) return 0;
    if (path.back() != kSep) path += kSep;
    return 1;
}

void FolderOfPath(std::string& output, std::string_view path) {
    output.assign(FolderPart(path));
}

int RemoveTrailingBackslash(std::string& path) {
    if (path.empty()) return 0;
    if (path.back() == kSep) path.pop_back();
    return 1;
}

void LongestExistingFolder(std::string& output, std::string_view path) {
    output.clear();
    std::string prefix;
    // The first candidate that is not a folder stops the walk: "C:\ZVGames\new\x" with only
    // C:\ZVGames existing gives "C:\ZVGames\".
    for (size_t start = 0; start < path.size();) {
        size_t end = path.find(kSep, start);
        if (end == std::string_view::npos) end = path.size();
        std::string candidate = prefix;
        candidate.append(path.substr(start, end - start)).push_back(kSep);
        if (!frontend::FolderExists(candidate)) break;
        prefix = std::move(candidate);
        start = end + 1;
    }
    output = std::move(prefix);
}

int GetZvgamesIniPath(std::string& output) {
    return frontend::GetZvgamesIniPath(output);
}

int DefaultInstallDir(std::string& output, std::optional<std::string_view> name) {
    output.clear();
    // The name is checked before anything is built; with no name the output is the base folder.
    if (name && !frontend::IsPlainFolderName(*name)) return 0;
    std::string dir = std::string(kWindowsDrive) + "\\ZVGames\\";
    if (name) dir.append(*name).push_back(kSep);
    output = std::move(dir);
    return 1;
}

}  // namespace installer
