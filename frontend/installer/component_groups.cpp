#include "frontend/installer/component_groups.h"

#include <algorithm>
#include <charconv>

#include "frontend/common/settings_access.h"
#include "frontend/installer/install_check.h"
#include "frontend/installer/installer_paths.h"

namespace installer {
namespace {

constexpr std::string_view kRequiredSuffix = " (required)";

int ReadCount(const frontend::ProfileReader& options, std::string_view section, std::string_view key) {
    return std::clamp(options.Number(section, key, 0), 0, kMaxCount);
}

void AppendNumber(std::string& to, int n) {
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    to.append(digits, end);
}

// Builds a group's keys into one string: a section's lists are read a key
// at a time, thousands of keys, each built here in place of a new string.
void SetGroupKey(std::string& key, int group, std::string_view what) {
    key.assign(kGroupPrefix);
    AppendNumber(key, group);
    key.append(what);
}

void SetGroupFileKey(std::string& key, int group, int file, std::string_view what) {
    key.assign(kGroupPrefix);
    AppendNumber(key, group);
    key.append("File");
    AppendNumber(key, file);
    key.append(what);
}

}  // namespace

std::string GroupCountKey() {
    return std::string(kGroupPrefix) + "Count";
}

std::string GroupKey(int group, std::string_view what) {
    std::string key;
    SetGroupKey(key, group, what);
    return key;
}

std::string GroupFileKey(int group, int file, std::string_view what) {
    std::string key;
    SetGroupFileKey(key, group, file, what);
    return key;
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
                                             int* count) {
    // Up to kMaxCount files, a few keys each: the file is read once for all
    // of them.
    const frontend::ProfileReader options(context.optionsFile);
    std::string key;
    *count = ReadCount(options, section, GroupCountKey());
    std::vector<ComponentGroup> groups;
    int filesLeft = kMaxCount;  // of the whole section
    for (int i = 1; i <= *count; ++i) {
        ComponentGroup group;
        group.required = section == kRequiredSection;
        SetGroupKey(key, i, "Name");
        group.name = options.Text(section, key, "", kOptionTextChars);
        if (group.required) group.name += kRequiredSuffix;
        SetGroupKey(key, i, "Desc");
        group.description = options.Text(section, key, "", kOptionTextChars);
        SetGroupKey(key, i, "FileCount");
        const int files = std::min(ReadCount(options, section, key), filesLeft);
        filesLeft -= files;
        for (int j = 1; j <= files; ++j) {
            ComponentFile file;
            SetGroupFileKey(key, i, j, "Name");
            file.name = options.Path(section, key, kOptionTextChars);
            SetGroupFileKey(key, i, j, "Key");
            file.key = options.Text(section, key, "", kOptionTextChars);
            group.files.push_back(std::move(file));
        }
        groups.push_back(std::move(group));
    }
    return groups;
}

int ReadComponentGroups(InstallerContext& context) {
    for (std::string_view section : {kRequiredSection, kOptionalSection}) {
        int count = 0;
        std::vector<ComponentGroup> groups = ReadGroupSection(context, section, &count);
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
