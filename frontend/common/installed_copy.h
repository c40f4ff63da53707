// Whether the installed copy of a disc file that the settings file records is
// current: the check the start menu and the installer both make, with the
// record repaired on the way. It reads files and writes records only.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace frontend {

// What the check found, and what it wrote.
enum class InstalledCopy {
    kCurrent,  // the recorded copy is there with the disc file's last-write time
    kStale,    // the record named no such copy: the record was removed
    kAdopted,  // no record; the default install folder holds such a copy, now recorded
    kMissing,  // no record and no such copy; nothing was written
};

// Where the check looks: the settings file and its program's section, the
// length the record is read with, and the default install folder (with its
// trailing backslash).
struct InstalledCopyPlaces {
    std::string_view settingsFile;
    std::string_view section;
    size_t recordLength;
    std::string_view defaultInstallDir;
};

// Checks the copy of the disc file source recorded under key; an unrecorded
// one is looked for as name in the default install folder.
InstalledCopy CheckInstalledCopy(const InstalledCopyPlaces& places, std::string_view key, std::string_view source,
                                 std::string_view name);

// The path a copy adopted by CheckInstalledCopy was recorded with.
std::string AdoptedCopyPath(const InstalledCopyPlaces& places, std::string_view name);

}  // namespace frontend
