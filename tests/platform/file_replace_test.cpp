// Replacing a file: the new bytes take the name only once they are all
// written; the old file's permissions stay, a link leads to the file that
// is replaced, and a failed write leaves the old file and nothing else.
#include "platform/file_replace.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "testkit/test_env.h"

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool Replace(const fs::path& path, const std::string& text, int* error = nullptr) {
    int ignored = 0;
    return platform::ReplaceFile(path.string(), text.data(), text.size(), error ? error : &ignored);
}

int EntriesIn(const fs::path& folder) {
    int n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder)) ++n;
    return n;
}

class FileReplaceTest : public testing::Test {
protected:
    void SetUp() override { folder = testkit::MakeTempDir("file_replace"); }
    void TearDown() override { platform::SetReplaceFileWriteLimit(-1); }
    fs::path folder;
};

TEST_F(FileReplaceTest, NewAndReplacedFilesHoldTheBytesAndKeepTheOldMode) {
    const fs::path file = folder / "game.001";
    ASSERT_TRUE(Replace(file, "first"));
    EXPECT_EQ(ReadAll(file), "first");
    // A new file has a plain create's permissions.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    struct stat st;
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0666 & ~mask);

    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    ASSERT_TRUE(Replace(file, std::string(3 << 20, 'x')));
    EXPECT_EQ(fs::file_size(file), 3u << 20);
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(EntriesIn(folder), 1);

    // Set-user and set-group bits do not pass to the new file.
    ASSERT_EQ(::chmod(file.c_str(), 06750), 0);
    ASSERT_TRUE(Replace(file, "third"));
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0750u);
}

// Pieces, empty ones among them and more than one write gathers, make the
// file in order; a failure inside a piece keeps the old file.
TEST_F(FileReplaceTest, PiecesAreWrittenInOrder) {
    std::vector<std::string> texts;
    for (int i = 0; i < 700; ++i) texts.push_back(i % 3 == 0 ? "" : std::to_string(i) + ",");
    std::vector<platform::FilePiece> pieces;
    std::string whole;
    for (const std::string& t : texts) {
        pieces.push_back({t.data(), t.size()});
        whole += t;
    }
    const fs::path file = folder / "game.005";
    int error = 0;
    ASSERT_TRUE(platform::ReplaceFile(file.string(), pieces.data(), pieces.size(), &error));
    EXPECT_EQ(ReadAll(file), whole);

    platform::SetReplaceFileWriteLimit(static_cast<int64_t>(whole.size() / 2));
    pieces.push_back({"!", 1});
    EXPECT_FALSE(platform::ReplaceFile(file.string(), pieces.data(), pieces.size(), &error));
    EXPECT_EQ(error, ENOSPC);
    EXPECT_EQ(ReadAll(file), whole);
    EXPECT_EQ(EntriesIn(folder), 1);
}

TEST_F(FileReplaceTest, ALinkLeadsToTheFileThatIsReplaced) {
    fs::create_directories(folder / "saves");
    const fs::path target = folder / "saves" / "real.sav";
    ASSERT_TRUE(Replace(target, "old"));
    fs::create_symlink("saves/real.sav", folder / "link.sav");
    ASSERT_TRUE(Replace(folder / "link.sav", "new"));
    EXPECT_TRUE(fs::is_symlink(folder / "link.sav"));
    EXPECT_EQ(ReadAll(target), "new");
    EXPECT_EQ(EntriesIn(folder / "saves"), 1);

    // A loop of links reaches no file: the write fails and the links stay.
    fs::create_symlink("loop.b", folder / "loop.a");
    fs::create_symlink("loop.a", folder / "loop.b");
    int error = 0;
    EXPECT_FALSE(Replace(folder / "loop.a", "x", &error));
    EXPECT_EQ(error, ELOOP);
    EXPECT_TRUE(fs::is_symlink(folder / "loop.a"));
    EXPECT_TRUE(fs::is_symlink(folder / "loop.b"));
}

TEST_F(FileReplaceTest, AFailedWriteLeavesTheOldFileAndNoNewOne) {
    const fs::path file = folder / "game.002";
    ASSERT_TRUE(Replace(file, "the earlier save"));
    platform::SetReplaceFileWriteLimit(5);
    int error = 0;
    EXPECT_FALSE(Replace(file, "a longer save that does not fit", &error));
    EXPECT_EQ(error, ENOSPC);
    EXPECT_EQ(ReadAll(file), "the earlier save");
    EXPECT_EQ(EntriesIn(folder), 1);

    // A folder that does not exist: nothing is made.
    platform::SetReplaceFileWriteLimit(-1);
    EXPECT_FALSE(Replace(folder / "missing" / "game.003", "x", &error));
    EXPECT_EQ(error, ENOENT);
}

// The file-size limit of the process: the write fails with EFBIG (the
// signal ignored, as a program that saves must) in a child process of its
// own, so that neither the limit nor the signal reaches the other tests.
TEST_F(FileReplaceTest, AFileSizeLimitFailsTheWriteAndKeepsTheOldFile) {
    const fs::path file = folder / "game.004";
    ASSERT_TRUE(Replace(file, "kept"));
    const pid_t pid = fork();
    if (pid == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4096, 4096};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(2);
        int error = 0;
        const bool written = Replace(file, std::string(10000, 'y'), &error);
        _exit(!written && error == EFBIG ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadAll(file), "kept");
    EXPECT_EQ(EntriesIn(folder), 1);
}

}  // namespace
