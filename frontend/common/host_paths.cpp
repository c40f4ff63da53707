/*
 * Maps Windows-style path texts onto the host. HostPathOf refuses a text before platform::HostPath
 * sees it, and the existence checks go through StatOf, which maps the text and then runs stat on
 * the host path.
 */
#include "frontend/common/host_paths.h"

#include <sys/stat.h>

#include <algorithm>

#include "platform/program_identity.h"
#include "platform/win_path.h"

namespace frontend {
namespace {

bool StatOf(std::string_view windowsPath, struct stat* st) {
    std::string host = HostPathOf(windowsPath);
    // A text that maps to nothing fails before stat is reached. stat follows links, so a dangling
    // link reads as missing.
    return !host.empty() && ::stat(host.c_str(), st) == 0;
}

}  // namespace

std::string WindowsText(std::string_view path) {
    std::string text(path);
    std::replace(text.begin(), text.end(), '/', '\\');
    return text;
}

std::string HostPathOf(std::string_view windowsPath) {
    // A zero byte would end the text early wherever it is passed on as a C string, as StatOf
    // passes it to stat.
    if (windowsPath.empty() || windowsPath.find('\0') != std::string_view::npos) return {};
    return platform::HostPath(windowsPath);
}

bool PathExists(std::string_view windowsPath) {
    struct stat st;
    return StatOf(windowsPath, &st);
}

bool FolderExists(std::string_view windowsPath) {
    struct stat st;
    return StatOf(windowsPath, &st) && S_ISDIR(st.st_mode);
}

std::string ProgramWindowsPath() {
    return WindowsText(platform::ProgramPath());
}

}  // namespace frontend
