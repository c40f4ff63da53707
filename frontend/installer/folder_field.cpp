/*
 * Converts between the destination field's host paths and the Windows-style texts the install
 * works on, and finds the folder browsing starts in and the mount point the destination falls on.
 * Relative host paths are made absolute against the working folder only where an absolute path is
 * needed.
 */
#include "frontend/installer/folder_field.h"

#include <unistd.h>

#include <climits>

#include "frontend/common/host_paths.h"
#include "frontend/installer/installer_paths.h"
#include "platform/disk_space.h"

namespace installer {
namespace {

// The host path of a Windows-style text made absolute against the working
// folder.
std::string AbsoluteHostPath(std::string_view windowsPath) {
    std::string host = frontend::HostPathOf(windowsPath);
    // An empty result from HostPathOf and an already absolute path come back unchanged; only a
    // relative path is joined to the working folder.
    if (host.empty() || host[0] == '/') return host;
    char cwd[PATH_MAX];
    // If the working folder cannot be read, the result is empty, as it is for an untranslatable
    // path.
    if (!::getcwd(cwd, sizeof cwd)) return {};
    std::string absolute = cwd;
    // A working folder of "/" already ends in a slash, so "/" plus "games" gives "/games", not
    // "//games".
    if (absolute.back() != '/') absolute.push_back('/');
    return absolute + host;
}

std::string WithTrailingSlash(std::string path) {
    if (path.empty() || path.back() != '/') path.push_back('/');
    return path;
}

}  // namespace

std::string FolderFieldText(std::string_view windowsFolder) {
    const std::string host = frontend::HostPathOf(windowsFolder);
    return host.empty() ? host : WithTrailingSlash(host);
}

std::string FolderFromField(std::string_view fieldText) {
    return frontend::WindowsText(fieldText);
}

std::string BrowseStartFolder(std::string_view fieldText) {
    std::string existing;
    LongestExistingFolder(existing, FolderFromField(fieldText));
    if (existing.empty()) return existing;
    std::string host = AbsoluteHostPath(existing);
    while (host.size() > 1 && host.back() == '/') host.pop_back();
    return host;
}

std::string FieldTextOfChosenFolder(std::string_view hostFolder) {
    return WithTrailingSlash(std::string(hostFolder));
}

std::string DestinationMountPoint(std::string_view windowsDestination) {
    std::string existing;
    LongestExistingFolder(existing, windowsDestination);
    if (!existing.empty()) return platform::MountPointOf(AbsoluteHostPath(existing));
    // A relative text none of whose folders exists yet lies in the working
    // folder.
    const bool relative = !windowsDestination.empty() && windowsDestination[0] != '\\' &&
                          (windowsDestination.size() < 2 || windowsDestination[1] != ':');
    return relative ? platform::MountPointOf(".") : std::string();
}

}  // namespace installer
