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

// A name held by a folder or a FIFO is not replaced: the write is refused,
// the thing stays, and no new file is left beside it.
TEST_F(FileReplaceTest, OnlyAPlainFileIsReplaced) {
    ASSERT_EQ(::mkfifo((folder / "fifo.001").c_str(), 0600), 0);
    fs::create_directory(folder / "folder.001");
    const struct {
        const char* name;
        int error;
        fs::file_type type;
    } cases[] = {{"fifo.001", EINVAL, fs::file_type::fifo}, {"folder.001", EISDIR, fs::file_type::directory}};
    for (const auto& c : cases) {
        int error = 0;
        EXPECT_FALSE(Replace(folder / c.name, "a save", &error)) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
        EXPECT_EQ(fs::status(folder / c.name).type(), c.type) << c.name;
    }
    EXPECT_EQ(EntriesIn(folder), 2);
}

// What writes killed before their rename left beside a file goes before
// the next write of that file: only files of its own ".<name>.XXXXXX"
// form, only plain files, and never one that a running writer holds.
TEST_F(FileReplaceTest, LeftoversOfKilledWritesGoBeforeTheNextWrite) {
    const fs::path file = folder / "game.001";
    ASSERT_TRUE(Replace(file, "first"));
    // A writer that is still at work, in this process or another, holds its
    // new file locked.
    std::string held;
    int error = 0;
    const int heldFd = platform::CreateReplacementFile(file.string(), &held, &error);
    ASSERT_GE(heldFd, 0) << error;
    EXPECT_EQ(fs::path(held).parent_path(), folder);
    EXPECT_EQ(fs::path(held).filename().string().substr(0, 10), ".game.001.");
    fs::create_directory(folder / "other");
    const struct {
        const char* name;
        bool removed;
    } cases[] = {
        {".game.001.AbC123", true},  {".game.001.000000", true},   {".game.001.zzzzzz", true},
        {".game.001.AbC12", false},  {".game.001.AbC1234", false}, {".game.001.AbC-12", false},
        {"game.001.AbC123", false},  {".game.002.AbC123", false},  {".game.00.AbC123", false},
        {".game.001.Fold3r", false}, {".game.001.L1nked", false},
    };
    for (const auto& c : cases) {
        const fs::path p = folder / c.name;
        if (std::string(c.name) == ".game.001.Fold3r")
            fs::create_directory(p);
        else if (std::string(c.name) == ".game.001.L1nked")
            fs::create_symlink("other", p);
        else
            std::ofstream(p) << "left by a killed writer";
    }
    ASSERT_TRUE(Replace(file, "second"));
    EXPECT_EQ(ReadAll(file), "second");
    for (const auto& c : cases)
        EXPECT_EQ(fs::symlink_status(folder / c.name).type() == fs::file_type::not_found, c.removed)
            << c.name;
    EXPECT_TRUE(fs::exists(held));
    // Once its writer is gone, the held one is a leftover too.
    ::close(heldFd);
    EXPECT_EQ(platform::RemoveStaleReplacements(file.string()), 1);
    EXPECT_FALSE(fs::exists(held));

    // A writer killed in another process: its lock went with it.
    const pid_t pid = fork();
    if (pid == 0) {
        std::string path;
        int e = 0;
        if (platform::CreateReplacementFile(file.string(), &path, &e) < 0) _exit(1);
        ::kill(::getpid(), SIGKILL);
        _exit(2);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status));
    const int before = EntriesIn(folder);
    EXPECT_EQ(platform::RemoveStaleReplacements(file.string()), 1);
    EXPECT_EQ(EntriesIn(folder), before - 1);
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
