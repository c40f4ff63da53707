/*
 * Checks FreeDiskBytes and IsLocalDisk, first against statvfs of the working folder, then through
 * SetDiskQuery with a fake query that hands back g_fake, so the file-system type and the block
 * counts can be chosen case by case.
 */
#include "platform/disk_space.h"

#include <gtest/gtest.h>
#include <sys/statvfs.h>

#include <cstdint>
#include <filesystem>


namespace {

// The facts the fake query returns; each case sets the fields it needs before calling.
platform::DiskFacts g_fake;
bool FakeQuery(const std::string&, platform::DiskFacts* facts) {
    *facts = g_fake;
    return true;
}

class DiskSpaceTest : public testing::Test {
protected:
    // Passing nullptr puts the real query back so that no later test sees the fake.
    void TearDown() override { platform::SetDiskQuery(nullptr); }
};

TEST_F(DiskSpaceTest, TheFactsAreTheFileSystemsOwn) {
    const std::string folder = std::filesystem::current_path().string();
    struct statvfs vfs;
    ASSERT_EQ(::statvfs(folder.c_str(), &vfs), 0);
    uint64_t bytes = 0;
    ASSERT_TRUE(platform::FreeDiskBytes(folder, &bytes));
    // Others may write meanwhile: what is free may move by a little.
    const uint64_t expected = uint64_t{vfs.f_bavail} * vfs.f_frsize;
    // 64 MiB either way.
    const uint64_t slack = uint64_t{64} << 20;
    EXPECT_LE(bytes, expected + slack);
    EXPECT_GE(bytes + slack, expected);
    EXPECT_FALSE(platform::FreeDiskBytes(folder + "/no/such/folder", &bytes));
    EXPECT_FALSE(platform::IsLocalDisk(folder + "/no/such/folder"));
}

TEST_F(DiskSpaceTest, NetworkFileSystemsAreNoLocalDisks) {
    platform::SetDiskQuery(FakeQuery);
    struct Case {
        int64_t type;
        bool local;
    } cases[] = {
        {0xEF53, true},      // ext2/3/4
        {0x58465342, true},  // XFS
        {0x01021994, true},  // tmpfs
        {platform::kNfsType, false},
        {0xFF534D42, false},  // CIFS
        {0xFE534D42, false},  // SMB2
        {0x65735546, false},  // FUSE
        {0x01021997, false},  // 9P
    };
    for (const Case& c : cases) {
        g_fake.type = c.type;
        EXPECT_EQ(platform::IsLocalDisk("/anywhere"), c.local) << std::hex << c.type;
    }
}

TEST_F(DiskSpaceTest, FreeBytesDoNotOverflow) {
    platform::SetDiskQuery(FakeQuery);
    struct Case {
        uint64_t blocks;
        uint64_t size;
        uint64_t bytes;
    } cases[] = {
        {3, 4096, 12288},
        {uint64_t{1} << 40, 4096, uint64_t{1} << 52},
        {uint64_t{1} << 40, uint64_t{1} << 30, UINT64_MAX},
        {0, 4096, 0},
    };
    for (const Case& c : cases) {
        g_fake.availableBlocks = c.blocks;
        g_fake.blockSize = c.size;
        // Starting at 1 shows that the zero case really writes 0.
        uint64_t bytes = 1;
        ASSERT_TRUE(platform::FreeDiskBytes("/anywhere", &bytes));
        EXPECT_EQ(bytes, c.bytes) << c.blocks << " x " << c.size;
    }
}

}  // namespace
