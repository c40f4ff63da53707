/*
 * Decides whether components are installed by comparing each disc file's times with a copy. The
 * copy is either the one the settings file records or one in the default install folder. A
 * matching copy found in the default folder is adopted into the settings, and a stale record is
 * dropped.
 */
#include "frontend/installer/install_check.h"

#include "frontend/common/settings_access.h"
#include "frontend/installer/installer_paths.h"

namespace installer {

int CheckInstalledFile(const InstallerContext& context, std::string_view name, std::string_view key) {
    // A name that IsInstallableName rejects counts as not installed, and the settings are left
    // alone.
    if (!IsInstallableName(name)) return 0;
    const std::string source = context.programFolder + std::string(name);
    const std::string& settings = context.settingsFile;
    const std::string recorded = frontend::GetProfilePath(settings, context.baseName, key, kPathChars);
    if (!recorded.empty()) {
        if (FileExists(recorded) && CompareFileTimes(source, recorded) == 0) return 1;
        // A record whose file is gone or differs is deleted, and this call does not go on to try
        // the default folder.
        frontend::DeleteProfileKey(settings, context.baseName, key);
        return 0;
    }
    const std::string candidate = context.defaultInstallDir + std::string(name);
    if (FileExists(candidate) && CompareFileTimes(source, candidate) == 0) {
        frontend::PutProfileText(settings, context.baseName, key, candidate);
        return 1;
    }
    return 0;
}

int CheckRequiredInstalled(const InstallerContext& context) {
    // Every file of both lists is checked, so adoptions and deletions happen even after a required
    // file fails. Only the files of required groups decide the result.
    int installed = 1;
    for (std::string_view section : {kRequiredSection, kOptionalSection}) {
        int count = 0;
        std::string refusal;
        const std::vector<ComponentGroup> groups = ReadGroupSection(context, section, &count, &refusal);
        // A refused list cannot have been installed.
        if (!refusal.empty()) return 0;
        for (const ComponentGroup& group : groups)
            for (const ComponentFile& file : group.files)
                if (!CheckInstalledFile(context, file.name, file.key) && group.required) installed = 0;
    }
    return installed;
}

}  // namespace installer
