/*
 * Maps Windows-style paths onto the host file system. BuildHostPath picks a start (a drive
 * letter's folder from DriveFolder, the root, or the current folder), splits the rest on either
 * separator, and joins the components in turn. When searching, FindEntry swaps in each component's
 * spelling on disk until one is missing; from there on, components are joined as written. HostPath
 * and HostPathAsSpelled differ only in whether that search runs.
 */
#include "platform/win_path.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/windows_dir.h"

namespace platform {
namespace {

bool Exists(const std::string& path) {
    struct stat st;
    // lstat is used, so a symbolic link counts as present even when its target is missing.
    return ::lstat(path.c_str(), &st) == 0;
}

bool SameTextIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The spelling of name inside folder dir, or empty when no entry matches.
std::string FindEntry(const std::string& dir, const std::string& name) {
    // A name that exists exactly as written wins without the folder being read.
    std::string exact = dir.empty() ? name : (dir.back() == '/' ? dir + name : dir + "/" + name);
    if (Exists(exact)) return name;
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return {};
    std::string best;
    while (const dirent* e = ::readdir(d)) {
        std::string_view entry = e->d_name;
        if (entry == "." || entry == "..") continue;
        // Among several case-insensitive matches the bytewise smallest wins: for "save", the
        // entries "Save" and "SAVE" give "SAVE".
        if (SameTextIgnoringCase(entry, name) && (best.empty() || entry < best)) best = entry;
    }
    ::closedir(d);
    return best;
}

std::string Join(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    if (dir.back() == '/') return dir + name;
    return dir + "/" + name;
}

}  // namespace

std::string DriveFolder(char letter) {
    if (!std::isalpha(static_cast<unsigned char>(letter))) return {};
    char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
    std::string folder;
    if (const char* drives = std::getenv("BRELT_DRIVES"); drives && *drives) {
        folder = std::string(drives);
        while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
        folder += '/';
        folder += lower;
    } else {
        folder = WindowsDirectory() + "/drive_";
        folder += lower;
    }
    std::error_code ec;
    // A failure to create is swallowed through ec, and the folder is returned either way.
    std::filesystem::create_directories(folder, ec);
    return folder;
}

namespace {

// The host path of windowsPath; with search, each component that exists is
// looked up without regard to case, up to the first that does not.
std::string BuildHostPath(std::string_view windowsPath, bool search) {
    std::string_view rest = windowsPath;
    std::string base;  // resolved host folder so far; empty = the current folder
    // Only a letter followed by a colon is a drive; "C:foo", with no separator after the colon,
    // also starts in the drive's folder.
    if (rest.size() >= 2 && rest[1] == ':' && std::isalpha(static_cast<unsigned char>(rest[0]))) {
        base = DriveFolder(rest[0]);
        rest.remove_prefix(2);
    } else if (!rest.empty() && IsPathSeparator(rest.front())) {
        base = '/';
    }

    std::vector<std::string> parts;
    size_t i = 0;
    while (i < rest.size()) {
        while (i < rest.size() && IsPathSeparator(rest[i])) ++i;
        size_t start = i;
        while (i < rest.size() && !IsPathSeparator(rest[i])) ++i;
        // Runs of separators give no empty components: "a//b" splits into a and b.
        if (i > start) parts.emplace_back(rest.substr(start, i - start));
    }

    bool searching = search;
    // Example: "\Data\New\f.txt" with only /DATA on disk builds "/", then "/DATA", then, since New
    // is missing, "/DATA/New/f.txt".
    for (const std::string& part : parts) {
        // Dot components are joined as written and never looked up; they do not end the search.
        if (part == "." || part == "..") {
            base = Join(base, part);
            continue;
        }
        if (searching) {
            std::string found = FindEntry(base, part);
            if (!found.empty()) {
                base = Join(base, found);
                continue;
            }
            searching = false;  // the rest does not exist yet: keep it as given
        }
        base = Join(base, part);
    }
    // Reached empty only when there was neither a start folder nor a component, as for "".
    if (base.empty()) base = '.';
    return base;
}

}  // namespace

std::string HostPath(std::string_view windowsPath) {
    return BuildHostPath(windowsPath, true);
}

// DriveFolder still runs, so a drive's folder is made even though nothing is searched.
std::string HostPathAsSpelled(std::string_view windowsPath) {
    return BuildHostPath(windowsPath, false);
}

}  // namespace platform
