/*
 * Sums the sizes of the checked groups' installable disc files and measures the free bytes under
 * the destination. Both figures are stored in the context and shown to the view as megabyte text.
 * Each call replaces the stored figure: the dialog calls these again when the groups or the folder
 * change.
 */
#include "frontend/installer/install_space.h"

#include <sys/stat.h>

#include <cstdio>

#include "frontend/common/host_paths.h"
#include "frontend/installer/installer_paths.h"
#include "platform/disk_space.h"

namespace installer {
namespace {

// An unmappable path, a missing file or anything but a regular file (a folder, say) counts as 0,
// so it adds nothing to the sum.
uint64_t FileSize(const std::string& windowsPath) {
    const std::string host = frontend::HostPathOf(windowsPath);
    struct stat st;
    if (host.empty() || ::stat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    return static_cast<uint64_t>(st.st_size);
}

}  // namespace

std::string MegabytesText(uint64_t bytes) {
    char text[64];
    // Example: 1572864 bytes is 1.5 MiB and shows as "1.5"; 0 shows as "0.0".
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(bytes) / (1024.0 * 1024.0));
    return text;
}

void ComputeRequiredSpace(InstallerContext& context, InstallerView& view) {
    uint64_t sum = 0;
    for (const ComponentGroup& group : context.groups) {
        if (!group.checked) continue;
        for (const ComponentFile& file : group.files)
            if (IsInstallableName(file.name)) sum += FileSize(context.programFolder + file.name);
    }
    context.requiredSpace = sum;
    view.ShowRequiredSpace(MegabytesText(sum));
}

void ComputeFreeSpace(InstallerContext& context, std::string_view destination, InstallerView& view) {
    std::string existing;
    LongestExistingFolder(existing, destination.substr(0, kPathChars));
    uint64_t bytes = 0;
    const std::string host = existing.empty() ? std::string() : frontend::HostPathOf(existing);
    // A non-local disk skips the query and keeps 0, and a failed query is reset to 0.
    if (!host.empty() && platform::IsLocalDisk(host) && !platform::FreeDiskBytes(host, &bytes)) bytes = 0;
    context.freeSpace = bytes;
    view.ShowFreeSpace(MegabytesText(bytes));
}

}  // namespace installer
