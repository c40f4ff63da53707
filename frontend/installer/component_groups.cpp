#include "frontend/installer/component_groups.h"

#include <algorithm>

#include "frontend/common/settings_access.h"
#include "frontend/installer/install_check.h"
#include "frontend/installer/installer_paths.h"

namespace installer {
namespace {

constexpr std::string_view kRequiredSuffix = " (required)";

int ReadCount(const frontend::ProfileReader& options, std::string_view section, const std::string& key) {
    return std::clamp(options.Number(section, key, 0), 0, kMaxCount);
}

}  // namespace

std::string GroupCountKey() {
    return std::string(kGroupPrefix) + "Count";
}

std::string GroupKey(int group, std::string_view what) {
    return std::string(kGroupPrefix) + std::to_string(group) + std::string(what);
}

std::string GroupFileKey(int group, int file, std::string_view what) {
    return std::string(kGroupPrefix) + std::to_string(group) + "File" + std::to_string(file) +
           std::string(what);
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
    // Up to kMaxCount files, a few keys each: the file's host path is found
    // once for all of them.
    const frontend::ProfileReader options(context.optionsFile);
    *count = ReadCount(options, section, GroupCountKey());
    std::vector<ComponentGroup> groups;
    int filesLeft = kMaxCount;  // of the whole section
    for (int i = 1; i <= *count; ++i) {
        ComponentGroup group;
        group.required = section == kRequiredSection;
        group.name = options.Text(section, GroupKey(i, "Name"), "", kOptionTextChars);
        if (group.required) group.name += kRequiredSuffix;
        group.description = options.Text(section, GroupKey(i, "Desc"), "", kOptionTextChars);
        const int files = std::min(ReadCount(options, section, GroupKey(i, "FileCount")), filesLeft);
        filesLeft -= files;
        for (int j = 1; j <= files; ++j) {
            ComponentFile file;
            file.name = options.Path(section, GroupFileKey(i, j, "Name"), kOptionTextChars);
            file.key = options.Text(section, GroupFileKey(i, j, "Key"), "", kOptionTextChars);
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
