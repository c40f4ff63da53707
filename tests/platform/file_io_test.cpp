#include "platform/file_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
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

// Only a plain file opens, in every mode: a FIFO (whose open would wait
// for a writer for good), a folder, a device and a socket are refused at
// once, and a mode that creates makes no file in their place.
TEST(FileIoTest, OnlyAPlainFileOpens) {
    const std::string folder = testkit::MakeTempDir("file_io_special");
    const std::string plain = folder + "/plain.bin";
    std::ofstream(plain, std::ios::binary) << "abc";
    const std::string fifo = folder + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string subfolder = folder + "/sub";
    std::filesystem::create_directory(subfolder);
    const std::string socketPath = folder + "/sock";
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);

    struct Case {
        std::string path;
        bool opens;
        int error;  // when refused: ours, or the open's own
    };
    const Case cases[] = {
        {plain, true, 0},
        {fifo, false, EINVAL},
        {subfolder, false, EISDIR},
        {"/dev/null", false, EINVAL},
        // A socket cannot be opened at all.
        {socketPath, false, ENXIO},
    };
    const platform::FileOpenMode modes[] = {platform::FileOpenMode::kRead, platform::FileOpenMode::kReadWrite,
                                            platform::FileOpenMode::kCreateReadWrite,
                                            platform::FileOpenMode::kCreateTruncate};
    for (const Case& c : cases) {
        EXPECT_EQ(platform::IsOtherThanFile(c.path), !c.opens) << c.path;
        for (const platform::FileOpenMode mode : modes) {
            errno = 0;
            const int fd = platform::FileOpen(c.path, mode);
            if (c.opens) {
                EXPECT_GE(fd, 0) << c.path;
                // The descriptor blocks as usual again.
                EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
                platform::FileClose(fd);
                continue;
            }
            EXPECT_EQ(fd, -1) << c.path << " mode " << static_cast<int>(mode);
            EXPECT_EQ(errno, c.error) << c.path;
            if (fd >= 0) platform::FileClose(fd);
        }
    }
    // Nothing by the name: no other thing either.
    EXPECT_FALSE(platform::IsOtherThanFile(folder + "/missing"));
    // The truncating open of a plain file still empties it.
    ::close(listener);
    const int fd = platform::FileOpen(plain, platform::FileOpenMode::kCreateTruncate);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(platform::FileLength(fd), 0);
    platform::FileClose(fd);
}

}  // namespace
