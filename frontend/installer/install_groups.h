// Installing the checked groups into the chosen folder and removing the
// unchecked optional ones.
#pragma once

#include <string_view>

#include "frontend/installer/component_groups.h"
#include "frontend/installer/installer_view.h"

namespace installer {

// The work of the installer that changes the disk. destination is the folder
// field's text. Refused lists (context.refusal) are shown as the error and
// nothing changes. Every name is checked before anything changes; then, file by
// file in list order, a checked group's file is copied to destination + name
// and recorded, and its earlier installed copies elsewhere (the recorded one,
// the default folder's) are removed once the new one is in place; an
// unchecked group's installed copies and record are removed. Only installed
// copies of the disc's files are ever removed: a regular file or a link
// (never what it leads to, never a folder, never the disc file itself),
// which for the record ends with the file's name and for the other places
// is the recorded one or has the disc file's last-write time. The records of
// the copies are written in batches (before any long copy, and at the end
// however the install ends), so that thousands of files do not rewrite the
// settings file thousands of times. 1 when every
// file was handled; 0 after a refused question, a cancelled copy (both
// silent) or an error shown.
int InstallSelectedGroups(InstallerContext& context, std::string_view destination, InstallerView& view);

}  // namespace installer
