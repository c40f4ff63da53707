/*
 * Implements the installer work fixture: host file helpers with fixed timestamps, a RecordingView
 * and the InstallerWorkTest setup. RecordingView logs every dialog call as a text event, answers
 * questions from a queue and can press Cancel at a chosen pump. SetUp builds the Disc, Dest and
 * Default folders under a fresh temporary root and starts with no settings file. WriteOptions
 * writes game.inf on the disc, and Ready then builds a context from it, reads its groups and
 * computes both spaces. Record and PutRecord read and write the settings file's "game" section.
 * The profile cache is forgotten whenever those files are removed or rewritten, so later reads see
 * the new contents.
 */
#include "tests/frontend/installer/installer_work_fixture.h"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "frontend/common/host_paths.h"
#include "frontend/common/settings_access.h"
#include "frontend/installer/install_space.h"
#include "platform/profile_file.h"
#include "testkit/test_env.h"

namespace installer_test {

// Truncation lets shorter bytes fully replace an earlier file. Access and modification times both
// become seconds plus 123456789 ns, so a copy that drops the nanoseconds fails
// ExpectInstalledCopy.
void WriteFile(const std::string& hostPath, const std::string& bytes, int64_t seconds) {
    fs::create_directories(fs::path(hostPath).parent_path());
    std::ofstream(hostPath, std::ios::binary | std::ios::trunc) << bytes;
    const struct timespec times[2] = {{seconds, 123456789}, {seconds, 123456789}};
    // Because this ASSERT sits in a void helper, a failure returns from WriteFile only; the
    // calling test goes on running.
    ASSERT_EQ(::utimensat(AT_FDCWD, hostPath.c_str(), times, 0), 0) << hostPath;
}

// A missing file reads as an empty string, since the unopened stream yields no bytes.
std::string ReadFile(const std::string& hostPath) {
    std::ifstream in(hostPath, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// A failed stat records a non-fatal failure and returns a zeroed struct, so later comparisons
// against it also fail.
struct stat StatOf(const std::string& hostPath) {
    struct stat st {};
    EXPECT_EQ(::stat(hostPath.c_str(), &st), 0) << hostPath;
    return st;
}

// The error_code overload makes a missing folder give an empty list instead of throwing. Sorting
// lets tests compare names without depending on directory order.
std::vector<std::string> Entries(const std::string& hostFolder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(hostFolder, ec)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

void RecordingView::ShowCopyFiles(std::string_view source, std::string_view target) {
    events.push_back("copy " + std::string(source) + " -> " + std::string(target));
}

// Pumps are counted from 1. onPump sees the number before the cancel check. Abort is set only
// while a progress is open (counters is non-null), so a cancelAtPump that falls outside
// OpenProgress and CloseProgress has no effect.
void RecordingView::Pump() {
    ++pumps;
    if (onPump) onPump(pumps);
    if (pumps == cancelAtPump && counters) counters->abort = true;
}

void RecordingView::ShowRequiredSpace(std::string_view megabytes) {
    events.push_back("required " + std::string(megabytes));
}

void RecordingView::ShowFreeSpace(std::string_view megabytes) {
    events.push_back("free " + std::string(megabytes));
}

// The event gives the title, then the text. Answers are taken from the front of the queue, and the
// answer is No once the queue is empty.
bool RecordingView::AskYesNo(std::string_view text, std::string_view title) {
    events.push_back("ask " + std::string(title) + ": " + std::string(text));
    if (answers.empty()) return false;
    const bool answer = answers.front();
    answers.pop_front();
    return answer;
}

void RecordingView::ShowError(std::string_view text) {
    events.push_back("error " + std::string(text));
}

// The progress is kept so Pump can set its abort flag; CloseProgress drops the pointer again.
void RecordingView::OpenProgress(installer::CopyProgress& progress) {
    counters = &progress;
    events.push_back("open");
}

void RecordingView::CloseProgress() {
    counters = nullptr;
    events.push_back("close");
}

// destWin and defaultsWin end in a backslash but discWin does not. The settings file is removed
// and the profile cache forgotten so nothing carries over from an earlier test.
void InstallerWorkTest::SetUp() {
    root = testkit::MakeTempDir("installer_work");
    disc = root + "/Disc";
    dest = root + "/Dest";
    defaults = root + "/Default";
    fs::create_directories(disc);
    fs::create_directories(dest);
    fs::create_directories(defaults);
    discWin = Win(disc);
    destWin = Win(dest) + "\\";
    defaultsWin = Win(defaults) + "\\";
    fs::remove(testkit::SettingsFilePath());
    platform::ForgetProfileFiles();
}

void InstallerWorkTest::TearDown() {
    fs::remove(testkit::SettingsFilePath());
    platform::ForgetProfileFiles();
}

std::string InstallerWorkTest::Win(const std::string& hostPath) {
    return frontend::WindowsText(hostPath);
}

// Groups and files are numbered from 1. For example, the second group's first file gives
// "PC-Group2File1Name=" and "PC-Group2File1Key=", and each group's Desc is "about <name>". extra
// is appended after the Optional section, so it can add keys to that section or start new ones.
void InstallerWorkTest::WriteOptions(const std::vector<GroupEntry>& required,
                                     const std::vector<GroupEntry>& optional, const std::string& extra) {
    std::ostringstream ini;
    ini << "[General]\nDefaultDir=" << defaultsWin << "\n";
    auto section = [&ini](const char* name, const std::vector<GroupEntry>& groups) {
        ini << "[" << name << "]\nPC-GroupCount=" << groups.size() << "\n";
        for (size_t i = 0; i < groups.size(); ++i) {
            const size_t n = i + 1;
            ini << "PC-Group" << n << "Name=" << groups[i].name << "\nPC-Group" << n << "Desc=about "
                << groups[i].name << "\nPC-Group" << n << "FileCount=" << groups[i].files.size() << "\n";
            for (size_t j = 0; j < groups[i].files.size(); ++j)
                ini << "PC-Group" << n << "File" << j + 1 << "Name=" << groups[i].files[j].name
                    << "\nPC-Group" << n << "File" << j + 1 << "Key=" << groups[i].files[j].key << "\n";
        }
    };
    section("Required", required);
    section("Optional", optional);
    ini << extra;
    std::ofstream(disc + "/game.inf", std::ios::trunc) << ini.str();
    platform::ForgetProfileFiles();
}

// The steps run in the order the installer needs them: context from the disc folder under the name
// "game", then groups, required space and free space. Clearing the events leaves only what the
// test itself triggers. An empty destination means destWin.
installer::InstallerContext InstallerWorkTest::Ready(RecordingView& view, const std::string& destination) {
    installer::InstallerContext context;
    EXPECT_TRUE(installer::MakeInstallerContext(context, discWin, "game"));
    installer::ReadComponentGroups(context);
    installer::ComputeRequiredSpace(context, view);
    installer::ComputeFreeSpace(context, destination.empty() ? destWin : destination, view);
    view.events.clear();
    return context;
}

std::string InstallerWorkTest::Record(const std::string& key) {
    return frontend::GetProfileText(Win(testkit::SettingsFilePath()), "game", key, "<none>", 2047);
}

void InstallerWorkTest::PutRecord(const std::string& key, const std::string& value) {
    ASSERT_TRUE(frontend::PutProfileText(Win(testkit::SettingsFilePath()), "game", key, value));
}

// lstat is used so that a symbolic link fails the regular-file check. The copy must match the disc
// file in both times, to the nanosecond, and in its bytes.
void InstallerWorkTest::ExpectInstalledCopy(const std::string& targetHost, const std::string& sourceHost) {
    struct stat target {};
    ASSERT_EQ(::lstat(targetHost.c_str(), &target), 0) << targetHost;
    EXPECT_TRUE(S_ISREG(target.st_mode)) << targetHost;
    const struct stat source = StatOf(sourceHost);
    EXPECT_EQ(target.st_mtim.tv_sec, source.st_mtim.tv_sec) << targetHost;
    EXPECT_EQ(target.st_mtim.tv_nsec, source.st_mtim.tv_nsec) << targetHost;
    EXPECT_EQ(target.st_atim.tv_sec, source.st_atim.tv_sec) << targetHost;
    EXPECT_EQ(target.st_atim.tv_nsec, source.st_atim.tv_nsec) << targetHost;
    EXPECT_EQ(ReadFile(targetHost), ReadFile(sourceHost)) << targetHost;
}

}  // namespace installer_test
