#include "frontend/installer/install_groups.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "frontend/installer/install_space.h"
#include "frontend/installer/installed_files.h"
#include "frontend/launcher/launch_checks.h"
#include "testkit/test_env.h"
#include "platform/disk_space.h"
#include "platform/profile_file.h"
#include "platform/win_path.h"
#include "testkit/fifo_guard.h"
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

// A folder or a FIFO in a component file's place on the disc cannot be
// read as a file: the copy is reported as failed at once (a FIFO is never
// waited for, which would freeze the progress dialog and its Cancel).
TEST_F(InstallTest, UnreadableSourceIsReportedAndEarlierFilesStayRecorded) {
    for (const bool fifo : {false, true}) {
        SCOPED_TRACE(fifo ? "FIFO" : "folder");
        fs::remove_all(disc + "/data/b.dat");
        if (fifo)
            ASSERT_TRUE(testkit::MakeFifo(disc + "/data/b.dat"));
        else
            fs::create_directories(disc + "/data/b.dat");
        testkit::FifoGuard guard(disc + "/data/b.dat");
        WriteFile(dest + "/data/b.dat", "earlier", kOtherTime);
        RecordingView view;
        installer::InstallerContext context = Ready(view);
        context.groups[1].checked = true;
        EXPECT_EQ(installer::InstallSelectedGroups(context, destWin, view), 0);
        EXPECT_FALSE(guard.Freed());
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

// A folder below the destination that is a link (to a folder outside, or
// to nothing yet) is never written through: the install stops at the first
// file below it with its message, and nothing appears outside.
TEST_F(InstallTest, LinkedFolderInTheDestinationIsRefused) {
    struct Case {
        const char* name;
        bool outsideExists;
        std::string lastMessage;
    };
    const Case cases[] = {
        {"a link to a folder outside", true, CopyFailed(discWin + "\\data\\a.dat", destWin + "data\\a.dat")},
        {"a link to a folder not made yet", false, "error Unable to create directory structure " + destWin + "data\\"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string outside = root + "/Elsewhere";
        fs::remove_all(outside);
        fs::remove_all(dest);
        fs::create_directories(dest);
        if (c.outsideExists) fs::create_directories(outside);
        fs::create_symlink(outside, dest + "/data");
        RecordingView view;
        installer::InstallerContext context = Ready(view);
        context.groups[1].checked = true;
        view.answers = {true};
        EXPECT_EQ(installer::InstallSelectedGroups(context, destWin, view), 0);
        ASSERT_GE(view.events.size(), 2u);
        EXPECT_EQ(view.events[view.events.size() - 2], c.lastMessage);
        EXPECT_EQ(fs::exists(outside), c.outsideExists);
        EXPECT_TRUE(Entries(outside).empty());
        EXPECT_TRUE(fs::is_symlink(dest + "/data"));
        ExpectInstalledCopy(dest + "/core.dat", disc + "/core.dat");
        EXPECT_EQ(Record("AFile"), "<none>");
    }
}

// The folder swapped for a link to a folder outside while a file below it
// is being copied: the copy still lands in the folder it opened, and
// nothing is written outside.
TEST_F(InstallTest, ALinkMadeDuringTheCopyDoesNotRedirectIt) {
    const std::string outside = root + "/Elsewhere";
    fs::create_directories(outside);
    fs::create_directories(dest + "/data");
    RecordingView view;
    installer::InstallerContext context = Ready(view);
    context.groups[1].checked = true;
    view.onPump = [&](int pump) {
        // After a.dat's first block (core.dat's copy pumped twice).
        if (pump != 3) return;
        fs::rename(dest + "/data", dest + "/moved");
        fs::create_symlink(outside, dest + "/data");
    };
    // b.dat then meets the link and stops the install.
    EXPECT_EQ(installer::InstallSelectedGroups(context, destWin, view), 0);
    EXPECT_EQ(view.pumps, 6);
    EXPECT_TRUE(Entries(outside).empty());
    ExpectInstalledCopy(dest + "/moved/a.dat", disc + "/data/a.dat");
    EXPECT_TRUE(Leftovers(dest + "/moved").empty());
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

// Lists past the old cut of 4,096, in a suite of their own that starts
// first: one group of 5,000 files, and 5,000 groups of one file, each
// required and installed afresh. Every file is installed and recorded, and
// the installer's and the start menu's installed checks both pass; without
// the last file's record both fail.
class InstallerListsTest : public InstallerWorkTest {};

TEST_F(InstallerListsTest, ThousandsOfFilesAndGroupsAreInstalledInFull) {
    constexpr int kMany = 5000;
    GroupEntry big{"Big", {}};
    std::vector<GroupEntry> many;
    for (int i = 1; i <= kMany; ++i) {
        const std::string n = std::to_string(i);
        WriteFile(disc + "/big/f" + n, n);
        WriteFile(disc + "/many/g" + n, n);
        big.files.push_back({"big\\f" + n, "F" + n});
        many.push_back({"G" + n, {{"many\\g" + n, "G" + n}}});
    }
    // Each copy is synced: ten thousand syncs on a disk take minutes, in a
    // folder held in memory next to nothing.
    std::error_code ec;
    const fs::path shm = fs::path("/dev/shm") / ("brelt-install-" + std::to_string(::getpid()));
    fs::remove_all(shm, ec);
    struct Gone {
        fs::path path;
        ~Gone() {
            std::error_code e;
            fs::remove_all(path, e);
        }
    } gone{shm};
    if (fs::create_directories(shm, ec)) {
        dest = shm.string();
        destWin = Win(dest) + "\\";
    }
    const launcher::LauncherPaths paths =
        launcher::MakeLauncherPaths(discWin + "\\game.exe", Win(testkit::SettingsFilePath()));

    struct Case {
        const char* what;
        std::vector<GroupEntry> required;
        std::string folder, last;  // the last file's folder and key
    } cases[] = {
        {"one group of 5,000 files", {big}, "big", "F5000"},
        {"5,000 groups of one file", many, "many", "G5000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dest, ec);
        fs::create_directories(dest, ec);
        fs::remove(testkit::SettingsFilePath(), ec);
        WriteOptions(c.required, {});
        RecordingView view;
        installer::InstallerContext context = Ready(view);
        size_t files = 0;
        for (const installer::ComponentGroup& group : context.groups) files += group.files.size();
        EXPECT_EQ(files, size_t(kMany));
        EXPECT_EQ(installer::CheckRequiredInstalled(context), 0);
        view.answers = {true};  // the folder
        ASSERT_EQ(installer::InstallSelectedGroups(context, destWin, view), 1);
        EXPECT_EQ(Entries(dest + "/" + c.folder).size(), size_t(kMany));
        const std::string last = c.folder + (c.folder == "big" ? "/f5000" : "/g5000");
        ExpectInstalledCopy(dest + "/" + last, disc + "/" + last);
        EXPECT_EQ(installer::CheckRequiredInstalled(context), 1);
        EXPECT_TRUE(launcher::IsInstalled(paths));
        const std::string record = Record(c.last);
        EXPECT_EQ(record, Win(dest + "/" + last));
        PutRecord(c.last, "");
        EXPECT_EQ(installer::CheckRequiredInstalled(context), 0);
        EXPECT_FALSE(launcher::IsInstalled(paths));
    }
}

// A section beyond the bound is refused before anything changes: the
// message names the section and the count, and nothing is copied.
TEST_F(InstallTest, ListsBeyondTheBoundAreRefusedWhole) {
    WriteFile(disc + "/game.inf", "[Required]\nPC-GroupCount=1\nPC-Group1FileCount=1\nPC-Group1File1Name=core.dat\n"
                                  "PC-Group1File1Key=CoreFile\n[Optional]\nPC-GroupCount=1\nPC-Group1FileCount=" +
                                      std::to_string(installer::kMaxCount + 1) + "\n");
    platform::ForgetProfileFiles();
    RecordingView view;
    installer::InstallerContext context;
    ASSERT_TRUE(installer::MakeInstallerContext(context, discWin, "game"));
    EXPECT_EQ(installer::ReadComponentGroups(context), 0);
    const std::string refusal = "Unable to install: section [Optional] of " + discWin +
                                "\\game.inf lists 100001 files, more than 100000";
    EXPECT_EQ(context.refusal, refusal);
    EXPECT_EQ(installer::CheckRequiredInstalled(context), 0);
    EXPECT_EQ(installer::InstallSelectedGroups(context, destWin, view), 0);
    EXPECT_EQ(view.events, (std::vector<std::string>{"disable", "error " + refusal, "enable"}));
    EXPECT_TRUE(Entries(dest).empty());
    EXPECT_EQ(Record("CoreFile"), "<none>");
}

}  // namespace
}  // namespace installer_test
