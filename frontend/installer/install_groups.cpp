#include "frontend/installer/install_groups.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <initializer_list>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "frontend/common/host_paths.h"
#include "frontend/common/settings_access.h"
#include "frontend/installer/file_copy.h"
#include "frontend/installer/folder_field.h"
#include "frontend/installer/installer_paths.h"
#include "platform/profile_file.h"

namespace installer {
namespace {

constexpr std::string_view kSpaceQuestion =
    "There does not appear to be enough space on drive %s\nTry to copy anyway?";
constexpr std::string_view kSpaceTitle = "Disk Space";
constexpr std::string_view kCreateQuestion = "The specified destination directory does not exist.  Create?";
constexpr std::string_view kCreateTitle = "Create Directory";
constexpr std::string_view kCreateFailed = "Unable to create directory structure %s";
constexpr std::string_view kCopyFailedText = "Unable to copy %s to \n%s";

// The message with each "%s" replaced by the next of the texts.
std::string Format(std::string_view message, std::initializer_list<std::string_view> texts) {
    std::string out;
    auto next = texts.begin();
    for (size_t i = 0; i < message.size(); ++i) {
        if (message[i] == '%' && i + 1 < message.size() && message[i + 1] == 's' && next != texts.end()) {
            out.append(*next++);
            ++i;
        } else {
            out.push_back(message[i]);
        }
    }
    return out;
}

// The "drive" of a destination: here the mount point of the file system it
// would be written to.
std::string DriveOf(std::string_view destination) {
    return DestinationMountPoint(destination);
}

// The entry a Windows-style path names, not following a final link.
std::optional<struct stat> EntryOf(const std::string& windowsPath) {
    const std::string host = frontend::HostPathOf(windowsPath);
    struct stat st;
    if (host.empty() || ::lstat(host.c_str(), &st) != 0) return std::nullopt;
    return st;
}

bool SameEntry(const std::optional<struct stat>& a, const std::optional<struct stat>& b) {
    return a && b && a->st_dev == b->st_dev && a->st_ino == b->st_ino;
}

// Whether path ends with the components of name, without regard to case.
bool EndsWithName(std::string_view path, std::string_view name) {
    auto components = [](std::string_view text) {
        std::vector<std::string_view> parts;
        size_t start = 0;
        while (start <= text.size()) {
            size_t end = text.find_first_of("\\/", start);
            if (end == std::string_view::npos) end = text.size();
            if (end > start) parts.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        return parts;
    };
    const auto pathParts = components(path);
    const auto nameParts = components(name);
    if (nameParts.empty() || nameParts.size() > pathParts.size()) return false;
    const size_t offset = pathParts.size() - nameParts.size();
    for (size_t k = 0; k < nameParts.size(); ++k) {
        const std::string_view a = pathParts[offset + k], b = nameParts[k];
        if (a.size() != b.size()) return false;
        for (size_t c = 0; c < a.size(); ++c)
            if (std::tolower(static_cast<unsigned char>(a[c])) !=
                std::tolower(static_cast<unsigned char>(b[c])))
                return false;
    }
    return true;
}

// One file of a group, with the places an earlier installation of it may
// lie.
struct FilePlaces {
    std::string source, target, recorded, inDefault;
    std::optional<struct stat> sourceFile;  // followed: the disc file itself
    std::optional<struct stat> targetEntry, recordedEntry, defaultEntry;
};

FilePlaces PlacesOf(const InstallerContext& context, const std::string& destination,
                    const ComponentFile& file) {
    FilePlaces p;
    p.source = context.programFolder + file.name;
    p.target = destination + file.name;
    p.recorded = frontend::GetProfilePath(context.settingsFile, context.baseName, file.key, kPathChars);
    p.inDefault = context.defaultInstallDir + file.name;
    const std::string sourceHost = frontend::HostPathOf(p.source);
    struct stat st;
    if (!sourceHost.empty() && ::stat(sourceHost.c_str(), &st) == 0) p.sourceFile = st;
    p.targetEntry = EntryOf(p.target);
    if (!p.recorded.empty()) p.recordedEntry = EntryOf(p.recorded);
    p.defaultEntry = EntryOf(p.inDefault);
    return p;
}

// Whether the entry may be removed as a copy: a regular file or a link,
// and not the disc file itself.
bool IsRemovableCopy(const FilePlaces& p, const std::optional<struct stat>& entry) {
    if (!entry || !(S_ISREG(entry->st_mode) || S_ISLNK(entry->st_mode))) return false;
    return !SameEntry(entry, p.sourceFile);
}

// The recorded copy is an installed one when its path ends with the name.
bool IsRecordedCopy(const FilePlaces& p, std::string_view name) {
    return !p.recorded.empty() && IsRemovableCopy(p, p.recordedEntry) && EndsWithName(p.recorded, name);
}

// A copy in another place (the default folder, an unchecked group's target)
// is an installed one when the record names it or it has the disc file's
// last-write time, the rule by which the check adopts copies.
bool IsAdoptableCopy(const FilePlaces& p, const std::string& path, const std::optional<struct stat>& entry) {
    if (!IsRemovableCopy(p, entry)) return false;
    return SameEntry(entry, p.recordedEntry) || CompareFileTimes(p.source, path) == 0;
}

// Removes the entry at path (a link as a link); its folder joins the ones to
// sync.
void RemoveEntry(const std::string& windowsPath, std::vector<std::string>& folders) {
    const std::string host = frontend::HostPathOf(windowsPath);
    if (host.empty() || ::unlink(host.c_str()) != 0) return;
    const size_t slash = host.rfind('/');
    folders.push_back(slash == std::string::npos ? "." : slash == 0 ? "/" : host.substr(0, slash));
}

enum class Outcome { kDone, kSilentFailure, kError };

constexpr size_t kRecordBatch = 256;

struct Install {
    InstallerContext& context;
    InstallerView& view;
    std::string destination;
    CopyProgress progress;
    bool progressOpen = false;
    std::vector<std::string> folders;  // host folders written to
    std::string error;
    // Records of the copies made, written to the settings file together:
    // each write replaces the whole file, so a write a file grew with the
    // square of the number of files. They are written before a copy longer
    // than one block (a long copy, which may be cut short, never holds back
    // the records of the files before it), every kRecordBatch records,
    // before a file whose key is waiting, and when the install ends however
    // it ends.
    std::vector<std::pair<std::string, std::string>> pendingRecords;
    std::unordered_set<std::string> pendingKeys;  // in lower case

    static std::string Lower(std::string_view key) {
        std::string out(key);
        for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return out;
    }
    void Record(const ComponentFile& file, const std::string& target) {
        if (file.key.empty()) return;
        pendingRecords.emplace_back(file.key, target);
        pendingKeys.insert(Lower(file.key));
        if (pendingRecords.size() >= kRecordBatch) FlushRecords();
    }
    void FlushRecords() {
        if (pendingRecords.empty()) return;
        std::vector<platform::ProfileEntry> entries;
        entries.reserve(pendingRecords.size());
        for (const auto& [key, value] : pendingRecords) entries.push_back({key, value});
        const std::string host = frontend::HostPathOf(context.settingsFile);
        if (!host.empty()) platform::ProfileWriteEntries(host, context.baseName, entries);
        pendingRecords.clear();
        pendingKeys.clear();
    }

    Outcome InstallFile(const ComponentFile& file) {
        const FilePlaces p = PlacesOf(context, destination, file);
        // The destination is the disc's own folder: the file is there.
        if (p.sourceFile && SameEntry(p.targetEntry, p.sourceFile)) {
            Record(file, p.target);
            return Outcome::kDone;
        }
        const bool removeRecorded =
            IsRecordedCopy(p, file.name) && !SameEntry(p.recordedEntry, p.targetEntry);
        const bool removeDefault =
            IsAdoptableCopy(p, p.inDefault, p.defaultEntry) && !SameEntry(p.defaultEntry, p.targetEntry);
        std::string targetFolder;
        FolderOfPath(targetFolder, p.target);
        if (!FileFolderExists(p.target)) {
            if (!view.AskYesNo(kCreateQuestion, kCreateTitle)) return Outcome::kSilentFailure;
            // The destination as the user named it; the folders below it
            // only through real folders, never through a link.
            const int folder = CreateFolderTree(destination) ? OpenFolderBelow(destination, p.target, true) : -1;
            if (folder >= 0) ::close(folder);
            if (folder < 0) {
                error = Format(kCreateFailed, {targetFolder});
                return Outcome::kError;
            }
        }
        if (!progressOpen) {
            view.OpenProgress(progress);
            progressOpen = true;
        }
        if (p.sourceFile && uint64_t(p.sourceFile->st_size) > kCopyBlockBytes) FlushRecords();
        switch (CopyFileWithProgress(p.source, p.target, false, progress, view, &folders, destination)) {
            case kCopied:
                break;
            case kCopyCancelled:
                return Outcome::kSilentFailure;
            default:
                error = Format(kCopyFailedText, {p.source, p.target});
                return Outcome::kError;
        }
        Record(file, p.target);
        // The new copy is in place: the earlier ones elsewhere go.
        if (removeRecorded) RemoveEntry(p.recorded, folders);
        if (removeDefault && !SameEntry(p.defaultEntry, p.recordedEntry)) RemoveEntry(p.inDefault, folders);
        return Outcome::kDone;
    }

    void RemoveFile(const ComponentFile& file) {
        const FilePlaces p = PlacesOf(context, destination, file);
        const bool removeRecorded = IsRecordedCopy(p, file.name);
        const bool removeDefault =
            IsAdoptableCopy(p, p.inDefault, p.defaultEntry) && !SameEntry(p.defaultEntry, p.recordedEntry);
        const bool removeTarget = IsAdoptableCopy(p, p.target, p.targetEntry) &&
                                  !SameEntry(p.targetEntry, p.recordedEntry) &&
                                  !SameEntry(p.targetEntry, p.defaultEntry);
        if (removeRecorded) RemoveEntry(p.recorded, folders);
        if (removeDefault) RemoveEntry(p.inDefault, folders);
        if (removeTarget) RemoveEntry(p.target, folders);
        frontend::DeleteProfileKey(context.settingsFile, context.baseName, file.key);
    }

    Outcome Run() {
        // Lists refused as too long are never installed in part.
        if (!context.refusal.empty()) {
            error = context.refusal;
            return Outcome::kError;
        }
        // Every name is looked at before anything changes.
        for (const ComponentGroup& group : context.groups)
            for (const ComponentFile& file : group.files)
                if (!IsInstallableName(file.name)) {
                    error =
                        Format(kCopyFailedText, {context.programFolder + file.name, destination + file.name});
                    return Outcome::kError;
                }
        if (context.freeSpace < context.requiredSpace &&
            !view.AskYesNo(Format(kSpaceQuestion, {DriveOf(destination)}), kSpaceTitle))
            return Outcome::kSilentFailure;
        progress.SetTotal(context.requiredSpace);
        for (const ComponentGroup& group : context.groups)
            for (const ComponentFile& file : group.files) {
                // Its record is read as it now stands.
                if (pendingKeys.count(Lower(file.key))) FlushRecords();
                if (!group.checked) {
                    RemoveFile(file);
                    continue;
                }
                const Outcome outcome = InstallFile(file);
                if (outcome != Outcome::kDone) return outcome;
            }
        return Outcome::kDone;
    }
};

}  // namespace

int InstallSelectedGroups(InstallerContext& context, std::string_view destination, InstallerView& view) {
    view.SetControlsEnabled(false);
    Install install{context, view, std::string(destination.substr(0, kPathChars)), {}, false, {}, {}, {}, {}};
    Outcome outcome = Outcome::kSilentFailure;
    if (!install.destination.empty()) {
        AddTrailingBackslash(install.destination);
        outcome = install.Run();
    }
    install.FlushRecords();
    SyncFolders(install.folders);
    if (install.progressOpen) view.CloseProgress();
    if (outcome == Outcome::kError) view.ShowError(install.error);
    view.SetControlsEnabled(true);
    return outcome == Outcome::kDone ? 1 : 0;
}

}  // namespace installer
