/*
 * Builds the installer's program-wide context and its list of component groups from the options
 * file. MakeInstallerContext runs first: it fills the program folder, options file name, settings
 * file and default install folder that the readers below use. ReadComponentGroups reads the
 * Required section and then the Optional one through ReadGroupSection, and sets each group's check
 * box from what CheckInstalledFile says of its files. A section refused for listing too many
 * groups or files stops the reading and leaves its message in the context. IsInstallableName is a
 * separate test for the file names the options file gives.
 */
#include "frontend/installer/component_groups.h"

#include <string>

#include "frontend/common/group_list.h"
#include "frontend/common/settings_access.h"
#include "frontend/installer/installed_files.h"
#include "frontend/installer/installer_paths.h"

namespace installer {
namespace {

// Added to every group name from the Required section, so the list shows those groups apart from
// the optional ones.
constexpr std::string_view kRequiredSuffix = " (required)";

// The refusal of a section that lists more groups or files than are held.
std::string TooMany(const InstallerContext& context, std::string_view section, int64_t count,
                    std::string_view what) {
    // The message names the section, the options file's path, the count that was reported and what
    // was counted, ending with the limit kMaxCount.
    return "Unable to install: section [" + std::string(section) + "] of " + context.optionsFile + " lists " +
           std::to_string(count) + " " + std::string(what) + ", more than " + std::to_string(kMaxCount);
}

}  // namespace

bool IsInstallableName(std::string_view name) {
    if (name.empty()) return false;
    // A drive: "X:" at the start.
    if (name.size() >= 2 && name[1] == ':') return false;
    // Walks the components between separators, treating "\" and "/" alike: "a/b" checks "a" and
    // then "b" and passes, "data\..\x" stops at "..", and "a\" stops at the empty last part.
    size_t start = 0;
    for (;;) {
        size_t end = name.find_first_of("\\/", start);
        if (end == std::string_view::npos) end = name.size();
        const std::string_view part = name.substr(start, end - start);
        // An empty component also catches a leading separator, a network
        // start and a doubled or final separator.
        if (part.empty() || part == "." || part == "..") return false;
        // The last component has passed, so the whole name passes.
        if (end == name.size()) return true;
        start = end + 1;
    }
}

bool MakeInstallerContext(InstallerContext& context, std::string_view programFolder,
                          std::string_view baseName) {
    context.programFolder.assign(programFolder);
    AddTrailingBackslash(context.programFolder);
    context.baseName.assign(baseName);
    // With the folder "D:\Game\" and the base name "zork", the options file is "D:\Game\zork.inf".
    context.optionsFile = context.programFolder + context.baseName + ".inf";
    // This is the only false return, and it leaves the folder, base name and options file already
    // set.
    if (!GetZvgamesIniPath(context.settingsFile)) return false;
    context.defaultInstallDir =
        frontend::GetProfilePath(context.optionsFile, kGeneralSection, kDefaultDirKey, kPathChars);
    // A DefaultDir from the options file wins; when it reads empty, the folder comes from
    // DefaultInstallDir for the base name.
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
    frontend::GroupListRefusal tooMany;
    std::vector<frontend::GroupListEntry> entries = frontend::ReadGroupList(
        options, section, {kOptionTextChars, kOptionTextChars, kOptionTextChars}, count, &tooMany);
    // On refusal nothing of the section is kept: the result is empty, and the message is written
    // only when the caller asked for it.
    if (tooMany.refused) {
        if (refusal) *refusal = TooMany(context, section, tooMany.count, tooMany.what);
        return {};
    }
    std::vector<ComponentGroup> groups;
    groups.reserve(entries.size());
    for (frontend::GroupListEntry& entry : entries) {
        ComponentGroup group;
        // Every group of the Required section is required, whatever its entry says.
        group.required = section == kRequiredSection;
        group.name = std::move(entry.name);
        if (group.required) group.name += kRequiredSuffix;
        group.description = std::move(entry.description);
        for (frontend::GroupListFile& file : entry.files)
            group.files.push_back({std::move(file.name), std::move(file.key)});
        groups.push_back(std::move(group));
    }
    return groups;
}

int ReadComponentGroups(InstallerContext& context) {
    for (std::string_view section : {kRequiredSection, kOptionalSection}) {
        int count = 0;
        std::vector<ComponentGroup> groups = ReadGroupSection(context, section, &count, &context.refusal);
        // A refused Required section stops before Optional is read; a refused Optional section
        // keeps the required groups that were already added.
        if (!context.refusal.empty()) return 0;
        // Only the Optional section's count is stored in the context.
        if (section == kOptionalSection) context.optionalGroupCount = count;
        for (ComponentGroup& group : groups) {
            bool allInstalled = true;
            // CheckInstalledFile runs on every file even after one has failed; for example, a
            // group of three files whose second fails is left unticked.
            for (const ComponentFile& file : group.files)
                if (!CheckInstalledFile(context, file.name, file.key)) allInstalled = false;
            // Required groups are ticked whatever the check found. An optional group with no files
            // is ticked, because allInstalled stays true.
            group.checked = group.required || allInstalled;
            group.checkEnabled = !group.required;
            context.groups.push_back(std::move(group));
        }
    }
    return 1;
}

}  // namespace installer
