/*
 * Implements the launcher's backslash path rules on plain strings. Canonical is the core: it walks
 * the text one component at a time, keeps every backslash, drops ".", and lets ".." remove the
 * previous component unless AtRoot finds out already at a root. JoinPath builds the joined text
 * and hands it to Canonical. CutToRoot and DefaultInstallDirIn both climb to a root by calling
 * StripToDirectory repeatedly. File checks first map the text through HostPathOf.
 */
#include "frontend/common/path_rules.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>

#include "frontend/common/host_paths.h"
#include "platform/file_io.h"
#include "platform/windows_dir.h"

namespace frontend {
namespace {

constexpr char kSep = '\\';

bool HasDrive(std::string_view path) {
    return path.size() >= 2 && path[1] == ':';
}

bool IsDriveRoot(std::string_view path) {
    return path.size() == 3 && path[1] == ':' && path[2] == kSep;
}

// Two backslashes and at most one more: \\server, \\server\ or
// \\server\share.
bool IsNetworkRoot(std::string_view path) {
    // Example: \\srv\share has one backslash after the first two, so it counts; \\srv\share\x has
    // two and does not. A third leading backslash is refused.
    if (path.size() < 3 || path[0] != kSep || path[1] != kSep || path[2] == kSep) return false;
    size_t more = 0;
    for (size_t i = 2; i < path.size(); ++i) more += path[i] == kSep;
    return more <= 1;
}

// \\server\ : the network root that ".." stops at.
bool IsServerRoot(std::string_view path) {
    return path.size() >= 4 && path[0] == kSep && path[1] == kSep && path[2] != kSep && path.back() == kSep &&
           path.substr(2, path.size() - 3).find(kSep) == std::string_view::npos;
}

// Whether a ".." after out has nothing to remove: out holds no component
// (empty or only backslashes) or is a root.
bool AtRoot(std::string_view out) {
    return out.find_first_not_of(kSep) == std::string_view::npos || IsDriveRoot(out) || IsServerRoot(out);
}

// Removes the last component of out, which ends with its backslash.
void RemoveLastComponent(std::string& out) {
    if (!out.empty() && out.back() == kSep) out.pop_back();
    size_t prev = out.rfind(kSep);
    out.resize(prev == std::string::npos ? 0 : prev + 1);
}

std::string Canonical(std::string_view in) {
    std::string out;
    size_t i = 0;
    while (i < in.size()) {
        // Every backslash is copied as it stands, so doubled separators survive: a\\b stays a\\b.
        if (in[i] == kSep) {
            out += kSep;
            ++i;
            continue;
        }
        size_t end = in.find(kSep, i);
        if (end == std::string_view::npos) end = in.size();
        const std::string_view part = in.substr(i, end - i);
        const bool last = end == in.size();
        if (part == ".") {
            // Dropped with the backslash after it; at the very end with the
            // one before it.
            if (last && !out.empty() && out.back() == kSep) out.pop_back();
            i = last ? end : end + 1;
            continue;
        }
        if (part == "..") {
            if (!AtRoot(out)) RemoveLastComponent(out);
            i = last ? end : end + 1;
            continue;
        }
        out.append(part);
        i = end;
    }
    // Characters rather than one-letter strings: gcc 12 at -O3 takes the
    // copy of a short literal for an overlapping one.
    if (out.empty())
        out.assign(1, kSep);
    else if (out.size() == 2 && out[1] == ':')
        out += kSep;
    // For example, \\. loses its dot and the backslash before it, leaving "\". A network input is
    // given back as two backslashes instead.
    if (out == "\\" && in.starts_with("\\\\")) out.assign(2, kSep);
    return out;
}

// base cut to its root: "X:\", "X:", \\server\share or "\" (or empty for a
// relative base).
void CutToRoot(std::string& base) {
    // Stops at the first root form, or when StripToDirectory can remove nothing. A relative base
    // such as dir\x goes to dir and then to empty; C:dir stops at C:.
    while (!IsDriveRoot(base) && !IsNetworkRoot(base) && base != "\\")
        if (!StripToDirectory(base)) break;
}

int64_t ModifiedNs(const struct stat& st) {
    // Seconds and nanoseconds combined into one 64-bit count, so two times compare in a single
    // step.
    return int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
}

// The last change of the file, when it can be opened for reading. Only a
// plain file can: a folder is none, and a FIFO is not waited for.
bool ReadableFileTime(std::string_view path, int64_t* ns) {
    std::string host = HostPathOf(path);
    if (host.empty()) return false;
    int fd = platform::FileOpen(host, platform::FileOpenMode::kRead);
    if (fd < 0) return false;
    struct stat st;
    // fstat reads the times of the file that was actually opened, through its descriptor.
    bool ok = ::fstat(fd, &st) == 0;
    ::close(fd);
    if (ok) *ns = ModifiedNs(st);
    return ok;
}

}  // namespace

int CanonicalizePath(std::string& output, std::string_view input) {
    output = Canonical(input);
    return 1;
}

bool JoinPath(std::string& output, std::string_view base, std::string_view path) {
    std::string joined;
    if (path.empty()) {
        joined = Canonical(base);
    } else if (base.empty() || path.starts_with("\\\\") || HasDrive(path)) {
        joined = Canonical(path);
    } else if (path.front() == kSep) {
        std::string root(base);
        CutToRoot(root);
        if (root.empty() || root.back() != kSep) root += kSep;
        root.append(path.substr(1));
        joined = Canonical(root);
    } else {
        // Lengths are counted before canonicalizing: a 200-character base and a 60-character path
        // make 260 and are refused, even if ".." would shorten the result.
        if (base.size() + path.size() >= kMaxPath) return false;
        std::string below(base);
        // base is not empty here, because an empty base took an earlier branch, so back() is
        // valid.
        if (below.back() != kSep) below += kSep;
        below.append(path);
        joined = Canonical(below);
    }
    output = std::move(joined);
    return true;
}

int StripToDirectory(std::string& path) {
    const size_t sep = path.rfind(kSep);
    if (HasDrive(path)) {
        const size_t driveEnd = path.size() >= 3 && path[2] == kSep ? 3 : 2;
        // driveEnd > sep means the only backslash is the one after the drive: C:\file cuts to C:\,
        // and C:file to C:.
        if (sep == std::string::npos || driveEnd > sep) {
            if (driveEnd >= path.size()) return 0;
            path.resize(driveEnd);
            return 1;
        }
    }
    if (sep == std::string::npos) {
        if (path.empty()) return 0;
        path.clear();
        return 1;
    }
    // A single rooted component such as \name leaves "\".
    if (sep == 0) {
        if (path.size() == 1) return 0;
        path.resize(1);
        return 1;
    }
    path.resize(sep);
    return 1;
}

bool RemoveExtension(std::string& path) {
    // Finds the last "." anywhere in the text, even in a folder part: dir.v\file is cut to dir.
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos) return false;
    path.resize(dot);
    return true;
}

int ReplaceExtension(std::string& path, std::string_view extension) {
    const bool had = RemoveExtension(path);
    path.append(extension);
    return had ? 1 : 0;
}

std::string GetProgramDirectory() {
    const std::string program = ProgramWindowsPath();
    const size_t sep = program.rfind(kSep);
    return sep == std::string::npos ? std::string(1, kSep) : program.substr(0, sep + 1);
}

int JoinPathExists(std::string& output, std::optional<std::string_view> base, std::string_view path) {
    if (base) {
        if (!JoinPath(output, *base, path)) return 0;
    } else {
        output.assign(path);
    }
    // When JoinPath refuses, output keeps its earlier value and 0 is returned without checking the
    // file system.
    return PathExists(output) ? 1 : 0;
}

int GetZvgamesIniPath(std::string& output) {
    output = WindowsText(platform::SharedSettingsFileName());
    return output.empty() ? 0 : 1;
}

void AddTrailingBackslash(std::string& path) {
    if (path.empty() || path.back() != kSep) path += kSep;
}

int AppendRelativePath(std::string& base, std::string_view path) {
    if (path.starts_with("\\\\") || (path.size() >= 3 && path[1] == ':' && path[2] == kSep)) return 0;
    if (path.starts_with(kSep)) path.remove_prefix(1);
    if (!base.empty() && base.back() != kSep) base += kSep;
    base.append(path);
    return 1;
}

int CompareFileTimes(std::string_view first, std::string_view second) {
    int64_t a = 0, b = 0;
    // Either unreadable file gives -2, so only two readable files are ever ordered.
    if (!ReadableFileTime(first, &a) || !ReadableFileTime(second, &b)) return -2;
    return a < b ? -1 : a > b ? 1 : 0;
}

int FileExists(std::string_view path) {
    return PathExists(path) ? 1 : 0;
}

bool IsPlainFolderName(std::string_view name) {
    // The check refuses only an empty name, ".", ".." and names holding either kind of slash.
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of("\\/") == std::string_view::npos;
}

int DefaultInstallDirIn(std::string& output, std::string_view windowsFolder, std::string_view name) {
    output.clear();
    std::string dir(windowsFolder);
    // output is cleared first, so every failure leaves it empty.
    if (dir.empty() || !IsPlainFolderName(name)) return 0;
    // Example: C:\WINDOWS strips to C:\; the appends give C:\ZVGames, then C:\ZVGames\game, and
    // the trailing backslash comes last. A relative folder strips to empty, where StripToDirectory
    // returns 0.
    while (!IsDriveRoot(dir) && !IsNetworkRoot(dir))
        if (!StripToDirectory(dir)) return 0;
    if (!AppendRelativePath(dir, "ZVGames") || !AppendRelativePath(dir, name)) return 0;
    AddTrailingBackslash(dir);
    output = std::move(dir);
    return 1;
}

int DefaultInstallDir(std::string& output, std::string_view name) {
    return DefaultInstallDirIn(output, kWindowsFolderText, name);
}

}  // namespace frontend
