/*
 * Checks an installed copy against its record in the settings file and repairs the record on the
 * way. A record whose copy is missing, or whose last-write time differs from the disc file's, is
 * deleted. A copy with no record that is found in the default install folder with the same time
 * gets recorded.
 */
#include "frontend/common/installed_copy.h"

#include "frontend/common/path_rules.h"
#include "frontend/common/settings_access.h"

namespace frontend {

std::string AdoptedCopyPath(const InstalledCopyPlaces& places, std::string_view name) {
    // Plain concatenation: defaultInstallDir must already end with its backslash.
    return std::string(places.defaultInstallDir) + std::string(name);
}

InstalledCopy CheckInstalledCopy(const InstalledCopyPlaces& places, std::string_view key, std::string_view source,
                                 std::string_view name) {
    const std::string recorded = GetProfilePath(places.settingsFile, places.section, key, places.recordLength);
    if (!recorded.empty()) {
        // CompareFileTimes gives -2 when either file cannot be opened, so an unreadable source
        // also makes the record stale.
        if (FileExists(recorded) && CompareFileTimes(source, recorded) == 0) return InstalledCopy::kCurrent;
        DeleteProfileKey(places.settingsFile, places.section, key);
        return InstalledCopy::kStale;
    }
    const std::string candidate = AdoptedCopyPath(places, name);
    if (!FileExists(candidate) || CompareFileTimes(source, candidate) != 0) return InstalledCopy::kMissing;
    PutProfileText(places.settingsFile, places.section, key, candidate);
    return InstalledCopy::kAdopted;
}

}  // namespace frontend
