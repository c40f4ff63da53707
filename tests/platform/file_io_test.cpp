#include "platform/file_io.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "testkit/test_env.h"

namespace {

// The length of a plain file comes from its status, of anything else from
// seeks: both give the same length and leave the position where it was.
TEST(FileIoTest, LengthLeavesThePositionAlone) {
    const std::string path = testkit::MakeTempDir("file_io") + "/seven.bin";
    std::ofstream(path, std::ios::binary) << "1234567";
    const int fd = platform::FileOpen(path, platform::FileOpenMode::kRead);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(platform::FileSeek(fd, 3, 0), 3);
    EXPECT_EQ(platform::FileLength(fd), 7);
    EXPECT_EQ(platform::FileSeek(fd, 0, 1), 3);
    platform::FileClose(fd);

    // A pipe has no length: the seek fails and so does the length.
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    EXPECT_EQ(platform::FileLength(ends[0]), -1);
    close(ends[0]);
    close(ends[1]);
}

}  // namespace
