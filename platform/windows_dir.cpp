/*
 * Picks the folder standing in for the Windows directory from the environment, creates it, and
 * builds the shared settings file's Windows-style name inside it.
 */
#include "platform/windows_dir.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/win_path.h"

namespace platform {

std::string WindowsDirectory() {
    std::string dir;
    if (const char* w = std::getenv("BRELT_WINDIR"); w && *w) {
        dir = w;
    } else if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x) {
        dir = std::string(x) + "/brelt";
    } else {
        const char* home = std::getenv("HOME");
        dir = std::string(home && *home ? home : ".") + "/.config/brelt";
    }
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    std::error_code ec;
    // A failure to create the folder is ignored through ec; the path is returned all the same.
    std::filesystem::create_directories(dir, ec);
    return dir;
}

std::string SharedSettingsFileName() {
    std::string name = WindowsDirectory();
    if (name.empty()) return name;
    // For example, "/h/.config/brelt" becomes "/h/.config/brelt\zvgames.ini".
    if (!IsPathSeparator(name.back())) name += '\\';
    return name + "zvgames.ini";
}

}  // namespace platform
