// The space the chosen groups need and the space the destination offers,
// shown in megabytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "frontend/installer/component_groups.h"
#include "frontend/installer/installer_view.h"

namespace installer {

// bytes / 2^20 with one decimal ("%.1f").
std::string MegabytesText(uint64_t bytes);

// The sizes of the disc files of every checked group (a missing file counts
// 0), stored and shown.
void ComputeRequiredSpace(InstallerContext& context, InstallerView& view);

// The bytes free on the file system of the destination's longest existing
// folder (the destination may not exist yet); 0 when no part of it exists or
// that file system is no local disk, so that such a destination always
// looks full. Stored and shown.
void ComputeFreeSpace(InstallerContext& context, std::string_view destination, InstallerView& view);

}  // namespace installer
