// Whether the files of the installation are installed and current, with the
// records of "zvgames.ini" repaired on the way.
#pragma once

#include <string_view>

#include "frontend/installer/component_groups.h"

namespace installer {

// 1 when the copy recorded under key exists and has the disc file's
// last-write time, else the key is deleted and 0; without a record, 1 when
// the default install folder holds a copy with that time, which is then
// recorded; else 0 and nothing is written. A name that IsInstallableName
// refuses counts as not installed and writes nothing.
int CheckInstalledFile(const InstallerContext& context, std::string_view name, std::string_view key);

// 1 when every file of every required group passes CheckInstalledFile. The
// files of the optional groups are checked too, for their records, without
// changing the result. 0 when the options file's lists are refused.
int CheckRequiredInstalled(const InstallerContext& context);

}  // namespace installer
