#include "frontend/installer/install_groups.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "frontend/installer/install_space.h"
#include "platform/disk_space.h"
#include "platform/win_path.h"
#include "tests/frontend/installer/installer_work_fixture.h"

namespace installer_test {
namespace {

std::string CopyFailed(const std::string& source, const std::string& target) {
    return "error Unable to copy " + source + " to \n" + target;
}

// Names of unfinished new files in a host folder.
std::vector<std::string> Leftovers(const std::string& hostFolder) {
    std::vector<std::string> found;
    for (const std::string& name : Entries(hostFolder))
        if (name.size() > 8 && name[0] == '.') found.push_back(name);
    return found;
}

class InstallTest : public InstallerWorkTest {
protected:
    // Disc: core.dat (required group), data\a.dat and data\b.dat (group
    // Data), movie.dat (group Movies).
    void SetUp() override {
        InstallerWorkTest::SetUp();
        WriteFile(disc + "/core.dat", "core bytes");
        WriteFile(disc + "/data/a.dat", std::string(300000, 'a'));
        WriteFile(disc + "/data/b.dat", "b bytes");
        WriteFile(disc + "/movie.dat", "movie bytes");
        WriteOptions({{"Core", {{"core.dat", "CoreFile"}}}},
                     {{"Data", {{"data\\a.dat", "AFile"}, {"data\\b.dat", "BFile"}}},
                      {"Movies", {{"movie.dat", "MovieFile"}}}});
    }
};

TEST_F(InstallTest, FreshInstallOfTheRequiredAndOneOptionalGroup) {
    RecordingView view;
    installer::InstallerContext context = Ready(view);
    context.groups[1].checked = true;
    installer::ComputeRequiredSpace(context, view);
    view.events.clear();
    // The destination exists, its folder "data" not yet.
    view.answers = {true};
    EXPECT_EQ(installer::InstallSelectedGroups(context, destWin, view), 1);
    ExpectInstalledCopy(dest + "/core.dat", disc + "/core.dat");
    ExpectInstalledCopy(dest + "/data/a.dat", disc + "/data/a.dat");
    ExpectInstalledCopy(dest + "/data/b.dat", disc + "/data/b.dat");
    EXPECT_FALSE(fs::exists(dest + "/movie.dat"));
    EXPECT_EQ(Record("CoreFile"), destWin + "core.dat");
    EXPECT_EQ(Record("AFile"), destWin + "data\\a.dat");
    EXPECT_EQ(Record("BFile"), destWin + "data\\b.dat");
    EXPECT_EQ(Record("MovieFile"), "<none>");
    const std::vector<std::string> expected = {
        "disable",
        "open",
        "copy " + discWin + "\\core.dat -> " + destWin + "core.dat",
        "ask Create Directory: The specified destination directory does not exist.  Create?",
        "copy " + discWin + "\\data\\a.dat -> " + destWin + "data\\a.dat",
        "copy " + discWin + "\\data\\b.dat -> " + destWin + "data\\b.dat",
        "close",
        "enable",
    };
    EXPECT_EQ(view.events, expected);
    ASSERT_FALSE(view.positions.empty());
    EXPECT_EQ(view.positions.back(), 100);
    EXPECT_TRUE(std::is_sorted(view.positions.begin(), view.positions.end()));
    EXPECT_TRUE(Leftovers(dest).empty());
    EXPECT_TRUE(Leftovers(dest + "/data").empty());
}

TEST_F(InstallTest, UncheckingAnInstalledGroupRemovesItsCopiesAndRecords) {
    // movie.dat lies in the recorded place, in the default folder and in the
    // destination, all with the disc file's time.
    const std::string elsewhere = root + "/Old/movie.dat";
    WriteFile(elsewhere, "movie bytes");
    WriteFile(defaults + "/movie.dat", "movie bytes");
    WriteFile(dest + "/movie.dat", "movie bytes");
    PutRecord("MovieFile", Win(elsewhere));
    // A file of the user's beside it with another time stays.
    WriteFile(dest + "/notes.txt", "mine", kOtherTime);
    RecordingView view;
    installer::InstallerContext context = Ready(view);
    ASSERT_TRUE(context.groups[2].checked);
    context.groups[2].checked = false;
    installer::ComputeRequiredSpace(context, view);
    EXPECT_EQ(installer::InstallSelectedGroups(context, destWin, view), 1);
    EXPECT_FALSE(fs::exists(elsewhere));
    EXPECT_FALSE(fs::exists(defaults + "/movie.dat"));
    EXPECT_FALSE(fs::exists(dest + "/movie.dat"));
    EXPECT_EQ(Record("MovieFile"), "<none>");
    EXPECT_EQ(ReadFile(disc + "/movie.dat"), "movie bytes");
    EXPECT_EQ(ReadFile(dest + "/notes.txt"), "mine");
    ExpectInstalledCopy(dest + "/core.dat", disc + "/core.dat");
}

platform::DiskFacts g_nfs{uint64_t{1} << 30, 4096, platform::kNfsType};
bool NetworkDisk(const std::string&, platform::DiskFacts* facts) {
    *facts = g_nfs;
    return true;
}

TEST_F(InstallTest, NetworkDestinationAsksAboutSpace) {
    const platform::DiskQuery previous = platform::SetDiskQuery(NetworkDisk);
    RecordingView view;
    installer::InstallerContext context = Ready(view, "C:\\Games\\");
    EXPECT_EQ(context.freeSpace, 0u);
    view.answers = {false};
    EXPECT_EQ(installer::InstallSelectedGroups(context, "C:\\Games", view), 0);
    platform::SetDiskQuery(previous);
    const std::vector<std::string> expected = {
        "disable",
        // The "drive" is the mount point of the file system C: lies on.
        "ask Disk Space: There does not appear to be enough space on drive " +
            platform::MountPointOf(platform::DriveFolder('c')) + "\nTry to copy anyway?",
        "enable",
    };
    EXPECT_EQ(view.events, expected);
    EXPECT_EQ(Record("CoreFile"), "<none>");
}

TEST_F(InstallTest, MissingDestinationIsCreatedOnYes) {
    for (bool yes : {false, true}) {
        SCOPED_TRACE(yes);
        RecordingView view;
        installer::InstallerContext context = Ready(view);
        view.answers = {yes};
        const std::string target = destWin + "New\\Deeper";
        EXPECT_EQ(installer::InstallSelectedGroups(context, target, view), yes ? 1 : 0);
        ASSERT_GE(view.events.size(), 2u);
        EXPECT_EQ(view.events[1],
                  "ask Create Directory: The specified destination directory does not exist.  Create?");
        EXPECT_EQ(fs::exists(dest + "/New/Deeper/core.dat"), yes);
        EXPECT_EQ(Record("CoreFile"), yes ? target + "\\core.dat" : "<none>");
        EXPECT_EQ(view.events.back(), "enable");
        if (!yes) EXPECT_EQ(view.events.size(), 3u);
    }
}

TEST_F(InstallTest, UnreadableSourceIsReportedAndEarlierFilesStayRecorded) {
    fs::remove(disc + "/data/b.dat");
    fs::create_directories(disc + "/data/b.dat");  // a folder cannot be read as a file
    WriteFile(dest + "/data/b.dat", "earlier", kOtherTime);
    RecordingView view;
    installer::InstallerContext context = Ready(view);
    context.groups[1].checked = true;
    EXPECT_EQ(installer::InstallSelectedGroups(context, destWin, view), 0);
    ASSERT_GE(view.events.size(), 3u);
    EXPECT_EQ(view.events[view.events.size() - 2],
              CopyFailed(discWin + "\\data\\b.dat", destWin + "data\\b.dat"));
    EXPECT_EQ(view.events[view.events.size() - 3], "close");
    EXPECT_EQ(Record("CoreFile"), destWin + "core.dat");
    EXPECT_EQ(Record("AFile"), destWin + "data\\a.dat");
    EXPECT_EQ(Record("BFile"), "<none>");
    EXPECT_EQ(ReadFile(dest + "/data/b.dat"), "earlier");
    EXPECT_TRUE(Leftovers(dest + "/data").empty());
}

TEST_F(InstallTest, CancelledCopyLeavesTheOldTarget) {
    // A file of the same name already in the chosen folder.
    WriteFile(dest + "/data/a.dat", "the user's own", kOtherTime);
    RecordingView view;
    installer::InstallerContext context = Ready(view);
    context.groups[1].checked = true;
    installer::ComputeRequiredSpace(context, view);
    view.events.clear();
    // core.dat takes two pumps (its block and the end); a.dat's first block
    // is the third.
    view.cancelAtPump = 3;
    EXPECT_EQ(installer::InstallSelectedGroups(context, destWin, view), 0);
    EXPECT_EQ(ReadFile(dest + "/data/a.dat"), "the user's own");
    EXPECT_EQ(StatOf(dest + "/data/a.dat").st_mtim.tv_sec, kOtherTime);
    EXPECT_TRUE(Leftovers(dest + "/data").empty());
    EXPECT_EQ(Record("AFile"), "<none>");
    EXPECT_EQ(view.events.back(), "enable");
    EXPECT_EQ(view.events[view.events.size() - 2], "close");  // no message
    // Installed again without a cancel, the disc's file replaces it.
    RecordingView again;
    EXPECT_EQ(installer::InstallSelectedGroups(context, destWin, again), 1);
    ExpectInstalledCopy(dest + "/data/a.dat", disc + "/data/a.dat");
}

TEST_F(InstallTest, BadNamesAreRefusedBeforeAnythingChanges) {
    for (const char* bad : {"..\\x", "\\x", "C:x", "\\\\srv\\s\\x", "a\\..\\..\\b"}) {
        SCOPED_TRACE(bad);
        fs::remove_all(dest);
        fs::create_directories(dest);
        WriteFile(root + "/Old/core.dat", "core bytes");
        PutRecord("CoreFile", Win(root + "/Old/core.dat"));
        WriteOptions({{"Core", {{"core.dat", "CoreFile"}}}}, {{"Bad", {{bad, "BadFile"}}}});
        RecordingView view;
        installer::InstallerContext context = Ready(view);
        context.groups[1].checked = true;
        EXPECT_EQ(installer::InstallSelectedGroups(context, destWin, view), 0);
        const std::vector<std::string> expected = {
            "disable",
            CopyFailed(discWin + "\\" + bad, destWin + bad),
            "enable",
        };
        EXPECT_EQ(view.events, expected);
        EXPECT_TRUE(Entries(dest).empty());
        EXPECT_TRUE(fs::exists(root + "/Old/core.dat"));
        EXPECT_EQ(Record("CoreFile"), Win(root + "/Old/core.dat"));
    }
}

TEST_F(InstallTest, RecordNamingAnotherFileLeavesIt) {
    const std::string home = root + "/Home/notes.txt";
    WriteFile(home, "the user's notes");
    PutRecord("CoreFile", Win(home));
    RecordingView view;
    installer::InstallerContext context = Ready(view);
    EXPECT_EQ(installer::InstallSelectedGroups(context, destWin, view), 1);
    EXPECT_EQ(ReadFile(home), "the user's notes");
    EXPECT_EQ(Record("CoreFile"), destWin + "core.dat");
    ExpectInstalledCopy(dest + "/core.dat", disc + "/core.dat");
}

TEST_F(InstallTest, DestinationIsTheDiscFolder) {
    RecordingView view;
    installer::InstallerContext context = Ready(view, discWin);
    context.groups[1].checked = true;
    // The disc's files, with the times of the copies the unchecked group
    // would remove.
    EXPECT_EQ(installer::InstallSelectedGroups(context, discWin, view), 1);
    EXPECT_EQ(ReadFile(disc + "/core.dat"), "core bytes");
    EXPECT_EQ(ReadFile(disc + "/data/b.dat"), "b bytes");
    EXPECT_EQ(ReadFile(disc + "/movie.dat"), "movie bytes");
    EXPECT_EQ(StatOf(disc + "/core.dat").st_mtim.tv_sec, kDiscTime);
    EXPECT_EQ(Record("CoreFile"), discWin + "\\core.dat");
    EXPECT_EQ(Record("BFile"), discWin + "\\data\\b.dat");
    EXPECT_TRUE(Leftovers(disc).empty());
}

TEST_F(InstallTest, LinkAtTheTargetIsReplacedNotWrittenThrough) {
    const std::string outside = root + "/Home/precious.txt";
    WriteFile(outside, "precious", kOtherTime);
    fs::create_symlink(outside, dest + "/core.dat");
    RecordingView view;
    installer::InstallerContext context = Ready(view);
    EXPECT_EQ(installer::InstallSelectedGroups(context, destWin, view), 1);
    EXPECT_FALSE(fs::is_symlink(dest + "/core.dat"));
    ExpectInstalledCopy(dest + "/core.dat", disc + "/core.dat");
    EXPECT_EQ(ReadFile(outside), "precious");
}

// Runs the install in a forked child; its exit status: 0 for the expected
// result and the expected last message, 1 otherwise.
int InstallInChild(installer::InstallerContext& context, const std::string& destination,
                   const std::function<void()>& prepare, int expectedResult, const std::string& lastMessage,
                   pid_t* childPid = nullptr, RecordingView* childView = nullptr) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        prepare();
        RecordingView local;
        RecordingView& view = childView ? *childView : local;
        const int result = installer::InstallSelectedGroups(context, destination, view);
        const bool ok = result == expectedResult && view.events.size() >= 2 &&
                        view.events[view.events.size() - 2] == lastMessage;
        ::_exit(ok ? 0 : 1);
    }
    if (childPid) *childPid = pid;
    return pid;
}

TEST_F(InstallTest, FullDiskKeepsTheOldCopyOfTheFailingFile) {
    WriteFile(disc + "/data/a.dat", std::string(3 << 20, 'A'));
    WriteFile(dest + "/data/a.dat", "older a", kOtherTime);
    RecordingView view;
    installer::InstallerContext context = Ready(view);
    context.groups[1].checked = true;
    const pid_t pid = InstallInChild(
        context, destWin,
        [] {
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{1 << 20, 1 << 20};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        },
        0, CopyFailed(discWin + "\\data\\a.dat", destWin + "data\\a.dat"));
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ExpectInstalledCopy(dest + "/core.dat", disc + "/core.dat");
    EXPECT_EQ(Record("CoreFile"), destWin + "core.dat");
    EXPECT_EQ(ReadFile(dest + "/data/a.dat"), "older a");
    EXPECT_EQ(Record("AFile"), "<none>");
    EXPECT_TRUE(Leftovers(dest + "/data").empty());
}

// A view whose first pump of a.dat's copy tells the parent and stops there.
class StoppingView : public RecordingView {
public:
    int pipeFd = -1;
    void ShowCopyFiles(std::string_view source, std::string_view target) override {
        copyingA = target.find("a.dat") != std::string_view::npos;
        RecordingView::ShowCopyFiles(source, target);
    }
    void Pump() override {
        if (!copyingA) return;
        const char byte = 'x';
        (void)!::write(pipeFd, &byte, 1);
        for (;;) ::pause();
    }
    bool copyingA = false;
};

TEST_F(InstallTest, KillDuringACopyLeavesTheEarlierInstallation) {
    WriteFile(disc + "/data/a.dat", std::string(64 << 20, 'A'));
    WriteFile(dest + "/data/a.dat", "older a", kOtherTime);
    RecordingView view;
    installer::InstallerContext context = Ready(view);
    context.groups[1].checked = true;
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    StoppingView stopping;
    stopping.pipeFd = fds[1];
    pid_t pid = 0;
    InstallInChild(
        context, destWin, [] {}, 0, "", &pid, &stopping);
    ::close(fds[1]);
    char byte = 0;
    ASSERT_EQ(::read(fds[0], &byte, 1), 1);
    ::close(fds[0]);
    ::kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status));
    ExpectInstalledCopy(dest + "/core.dat", disc + "/core.dat");
    EXPECT_EQ(Record("CoreFile"), destWin + "core.dat");
    EXPECT_EQ(ReadFile(dest + "/data/a.dat"), "older a");
    EXPECT_EQ(Leftovers(dest + "/data").size(), 1u);
    EXPECT_FALSE(fs::exists(dest + "/data/b.dat"));
    // The next install completes and removes the leftover.
    RecordingView again;
    EXPECT_EQ(installer::InstallSelectedGroups(context, destWin, again), 1);
    ExpectInstalledCopy(dest + "/data/a.dat", disc + "/data/a.dat");
    EXPECT_TRUE(Leftovers(dest + "/data").empty());
}

}  // namespace
}  // namespace installer_test
