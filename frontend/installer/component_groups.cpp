#include "frontend/installer/component_groups.h"

#include <algorithm>
#include <charconv>
#include <string>

#include "frontend/common/settings_access.h"
#include "frontend/installer/install_check.h"
#include "frontend/installer/installer_paths.h"

namespace installer {
namespace {

constexpr std::string_view kRequiredSuffix = " (required)";

// A count of the options file; a negative one lists nothing.
int ReadCount(const frontend::ProfileReader& options, std::string_view section, std::string_view key) {
    return std::max(options.Number(section, key, 0), 0);
}

// The refusal of a section that lists more groups or files than are held.
std::string TooMany(const InstallerContext& context, std::string_view section, int64_t count,
                    std::string_view what) {
    return "Unable to install: section [" + std::string(section) + "] of " + context.optionsFile + " lists " +
           std::to_string(count) + " " + std::string(what) + ", more than " + std::to_string(kMaxCount);
}

// A group's keys, built in one buffer: a section's lists are read a key at a
// time, thousands of keys, and each key differs from the last only after its
// group's or its file's number.
class GroupKeyText {
public:
    // "PC-Group<group>"; the keys below add to it.
    void SetGroup(int group) {
        groupEnd_ = Put(0, kGroupPrefix);
        groupEnd_ = PutNumber(groupEnd_, group);
    }
    // "PC-Group<group>File<file>".
    void SetFile(int file) { fileEnd_ = PutNumber(Put(groupEnd_, "File"), file); }
    std::string_view GroupKey(std::string_view what) { return {text_, Put(groupEnd_, what)}; }
    std::string_view FileKey(std::string_view what) { return {text_, Put(fileEnd_, what)}; }

private:
    size_t Put(size_t at, std::string_view part) {
        part.copy(text_ + at, part.size());
        return at + part.size();
    }
    size_t PutNumber(size_t at, int n) {
        return static_cast<size_t>(std::to_chars(text_ + at, text_ + sizeof text_, n).ptr - text_);
    }
    // The prefix, two numbers of at most 11 characters, "File" and the
    // longest key's end ("FileCount").
    char text_[64] = {};
    size_t groupEnd_ = 0;
    size_t fileEnd_ = 0;
};

}  // namespace

std::string GroupCountKey() {
    return std::string(kGroupPrefix) + "Count";
}

std::string GroupKey(int group, std::string_view what) {
    GroupKeyText key;
    key.SetGroup(group);
    return std::string(key.GroupKey(what));
}

std::string GroupFileKey(int group, int file, std::string_view what) {
    GroupKeyText key;
    key.SetGroup(group);
    key.SetFile(file);
    return std::string(key.FileKey(what));
}

bool IsInstallableName(std::string_view name) {
    if (name.empty()) return false;
    // A drive: "X:" at the start.
    if (name.size() >= 2 && name[1] == ':') return false;
    size_t start = 0;
    for (;;) {
        size_t end = name.find_first_of("\\/", start);
        if (end == std::string_view::npos) end = name.size();
        const std::string_view part = name.substr(start, end - start);
        // An empty component also catches a leading separator, a network
        // start and a doubled or final separator.
        if (part.empty() || part == "." || part == "..") return false;
        if (end == name.size()) return true;
        start = end + 1;
    }
}

bool MakeInstallerContext(InstallerContext& context, std::string_view programFolder,
                          std::string_view baseName) {
    context.programFolder.assign(programFolder);
    AddTrailingBackslash(context.programFolder);
    context.baseName.assign(baseName);
    context.optionsFile = context.programFolder + context.baseName + ".inf";
    if (!GetZvgamesIniPath(context.settingsFile)) return false;
    context.defaultInstallDir =
        frontend::GetProfilePath(context.optionsFile, kGeneralSection, kDefaultDirKey, kPathChars);
    if (!context.defaultInstallDir.empty())
        AddTrailingBackslash(context.defaultInstallDir);
    else
        DefaultInstallDir(context.defaultInstallDir, context.baseName);
    return true;
}

std::vector<ComponentGroup> ReadGroupSection(const InstallerContext& context, std::string_view section,
                                             int* count, std::string* refusal) {
    // Thousands of files, a few keys each: the file is read once for all of
    // them.
    const frontend::ProfileReader options(context.optionsFile);
    GroupKeyText key;
    *count = ReadCount(options, section, GroupCountKey());
    const auto refuse = [&](int64_t n, std::string_view what) {
        if (refusal) *refusal = TooMany(context, section, n, what);
        return std::vector<ComponentGroup>();
    };
    if (*count > kMaxCount) return refuse(*count, "groups");
    // The counts first: a section beyond the bound is refused before any of
    // its files is held.
    std::vector<int> fileCounts(static_cast<size_t>(*count));
    int64_t files = 0;
    for (int i = 1; i <= *count; ++i) {
        key.SetGroup(i);
        fileCounts[size_t(i - 1)] = ReadCount(options, section, key.GroupKey("FileCount"));
        files += fileCounts[size_t(i - 1)];
    }
    if (files > kMaxCount) return refuse(files, "files");
    std::vector<ComponentGroup> groups;
    groups.reserve(fileCounts.size());
    for (int i = 1; i <= *count; ++i) {
        ComponentGroup group;
        group.required = section == kRequiredSection;
        key.SetGroup(i);
        group.name = options.Text(section, key.GroupKey("Name"), "", kOptionTextChars);
        if (group.required) group.name += kRequiredSuffix;
        group.description = options.Text(section, key.GroupKey("Desc"), "", kOptionTextChars);
        const int groupFiles = fileCounts[size_t(i - 1)];
        group.files.reserve(size_t(groupFiles));
        for (int j = 1; j <= groupFiles; ++j) {
            ComponentFile file;
            key.SetFile(j);
            file.name = options.Path(section, key.FileKey("Name"), kOptionTextChars);
            file.key = options.Text(section, key.FileKey("Key"), "", kOptionTextChars);
            group.files.push_back(std::move(file));
        }
        groups.push_back(std::move(group));
    }
    return groups;
}

int ReadComponentGroups(InstallerContext& context) {
    for (std::string_view section : {kRequiredSection, kOptionalSection}) {
        int count = 0;
        std::vector<ComponentGroup> groups = ReadGroupSection(context, section, &count, &context.refusal);
        if (!context.refusal.empty()) return 0;
        if (section == kOptionalSection) context.optionalGroupCount = count;
        for (ComponentGroup& group : groups) {
            bool allInstalled = true;
            for (const ComponentFile& file : group.files)
                if (!CheckInstalledFile(context, file.name, file.key)) allInstalled = false;
            group.checked = group.required || allInstalled;
            group.checkEnabled = !group.required;
            context.groups.push_back(std::move(group));
        }
    }
    return 1;
}

}  // namespace installer
