/*
 * Decides whether the installation's files are in place by checking each disc file's installed
 * copy through the shared installed-copy check. Only the required groups decide the answer.
 */
#include "frontend/installer/installed_files.h"

#include "frontend/common/installed_copy.h"

namespace installer {

int CheckInstalledFile(const InstallerContext& context, std::string_view name, std::string_view key) {
    // A refused name is judged before any place is built, so nothing is read or written for it.
    if (!IsInstallableName(name)) return 0;
    const std::string source = context.programFolder + std::string(name);
    const frontend::InstalledCopyPlaces places{context.settingsFile, context.baseName, kPathChars,
                                               context.defaultInstallDir};
    const frontend::InstalledCopy copy = frontend::CheckInstalledCopy(places, key, source, name);
    // Only a current copy or one adopted from the default folder counts; any other outcome gives
    // 0.
    return copy == frontend::InstalledCopy::kCurrent || copy == frontend::InstalledCopy::kAdopted ? 1 : 0;
}

int CheckRequiredInstalled(const InstallerContext& context) {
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
