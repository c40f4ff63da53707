// What the installer asks of the disk it copies to: the free space, and
// whether the disk is a local one (a network or remote file system counts as
// none, as a destination that is no fixed disk did).
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// The facts of the file system that holds a path.
struct DiskFacts {
    uint64_t availableBlocks = 0;  // blocks free to this user
    uint64_t blockSize = 0;        // bytes a block
    int64_t type = 0;              // the file system's type number
};

// Fills facts for the file system holding hostPath; false when the path
// cannot be looked at.
using DiskQuery = bool (*)(const std::string& hostPath, DiskFacts* facts);

// Replaces the query (tests); nullptr restores the system's, which asks
// statvfs and statfs. Returns the previous one (nullptr for the system's).
DiskQuery SetDiskQuery(DiskQuery query);

// The system's query.
bool SystemDiskQuery(const std::string& hostPath, DiskFacts* facts);

// Bytes free to this user on the file system holding hostPath (held at the
// largest 64-bit number); false when it cannot be told.
bool FreeDiskBytes(const std::string& hostPath, uint64_t* bytes);

// Whether the file system holding hostPath is a local disk: false for a
// network or remote one (NFS, SMB/CIFS, SMB2, FUSE, 9P, AFS, Ceph, Coda, NCP)
// and when it cannot be told.
bool IsLocalDisk(const std::string& hostPath);

// The folder where the file system holding hostPath (an existing file or
// folder) is mounted: the highest folder above it, links resolved, on the
// same device. Empty when the path cannot be looked at.
std::string MountPointOf(const std::string& hostPath);

// The type numbers of those file systems.
inline constexpr int64_t kNfsType = 0x6969;
inline constexpr int64_t kRemoteDiskTypes[] = {
    kNfsType,
    0x517B,      // SMB
    0xFF534D42,  // CIFS
    0xFE534D42,  // SMB2
    0x65735546,  // FUSE
    0x01021997,  // 9P
    0x5346414F,  // AFS
    0x6B414653,  // kAFS
    0x00C36400,  // Ceph
    0x73757245,  // Coda
    0x564C,      // NCP
};

}  // namespace platform
