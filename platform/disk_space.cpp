/*
 * Answers the installer's disk questions by asking a replaceable query for the facts of the file
 * system holding a path: free blocks, block size and type number. FreeDiskBytes multiplies the
 * first two, IsLocalDisk looks the type up in the remote list, and MountPointOf climbs from the
 * canonical path while the device stays the same.
 */
#include "platform/disk_space.h"

#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <filesystem>
#include <iterator>

namespace platform {
namespace {

DiskQuery g_diskQuery = nullptr;

bool Query(const std::string& hostPath, DiskFacts* facts) {
    // A null g_diskQuery means the system's query, so SetDiskQuery(nullptr) brings it back.
    return (g_diskQuery ? g_diskQuery : SystemDiskQuery)(hostPath, facts);
}

}  // namespace

DiskQuery SetDiskQuery(DiskQuery query) {
    DiskQuery previous = g_diskQuery;
    g_diskQuery = query;
    return previous;
}

bool SystemDiskQuery(const std::string& hostPath, DiskFacts* facts) {
    struct statvfs vfs;
    struct statfs fs;
    if (::statvfs(hostPath.c_str(), &vfs) != 0 || ::statfs(hostPath.c_str(), &fs) != 0) return false;
    facts->availableBlocks = vfs.f_bavail;
    facts->blockSize = vfs.f_frsize;
    // The type is a 32-bit magic number whatever the field's width.
    facts->type = static_cast<int64_t>(static_cast<uint32_t>(fs.f_type));
    return true;
}

bool FreeDiskBytes(const std::string& hostPath, uint64_t* bytes) {
    DiskFacts facts;
    if (!Query(hostPath, &facts)) return false;
    // On overflow the result is held at UINT64_MAX rather than the wrapped product the builtin
    // stores.
    if (__builtin_mul_overflow(facts.availableBlocks, facts.blockSize, bytes)) *bytes = UINT64_MAX;
    return true;
}

bool IsLocalDisk(const std::string& hostPath) {
    DiskFacts facts;
    if (!Query(hostPath, &facts)) return false;
    return std::find(std::begin(kRemoteDiskTypes), std::end(kRemoteDiskTypes), facts.type) ==
           std::end(kRemoteDiskTypes);
}

std::string MountPointOf(const std::string& hostPath) {
    std::error_code error;
    std::filesystem::path path = std::filesystem::canonical(hostPath, error);
    struct stat st;
    if (error || ::stat(path.c_str(), &st) != 0) return {};
    const dev_t device = st.st_dev;
    // Climbs one folder at a time, stopping at the root, at the first parent on another device, or
    // at a parent that cannot be looked at.
    while (path.has_relative_path()) {
        const std::filesystem::path parent = path.parent_path();
        if (::stat(parent.c_str(), &st) != 0 || st.st_dev != device) break;
        path = parent;
    }
    return path.string();
}

}  // namespace platform
