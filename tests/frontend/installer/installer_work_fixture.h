// What the installer work's tests share: a disc folder with its options
// file, a destination, a default install folder and the settings file, all
// in a fresh temporary tree; files with fixed times; and a recording view.
#pragma once

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <filesystem>
#include <string>
#include <vector>

#include "frontend/installer/component_groups.h"
#include "frontend/installer/installer_view.h"

namespace installer_test {

namespace fs = std::filesystem;

// The disc files' last-write time, and another one.
inline constexpr int64_t kDiscTime = 1'000'000'000;
inline constexpr int64_t kOtherTime = 900'000'000;

// A file of the options file: its name and key.
struct FileEntry {
    std::string name, key;
};
struct GroupEntry {
    std::string name;
    std::vector<FileEntry> files;
};

// Writes bytes to hostPath (its folders made), with both times set to
// seconds + 123456789 ns.
void WriteFile(const std::string& hostPath, const std::string& bytes, int64_t seconds = kDiscTime);
std::string ReadFile(const std::string& hostPath);
struct stat StatOf(const std::string& hostPath);
// Names in a host folder (empty when it is missing).
std::vector<std::string> Entries(const std::string& hostFolder);

// Records what the installer asked of its dialogs, in order, and answers
// its questions from a queue (No when it is empty).
class RecordingView : public installer::InstallerView {
public:
    std::vector<std::string> events;
    std::vector<int> positions;
    std::deque<bool> answers;
    int cancelAtPump = 0;  // the pump (from 1) at which Cancel is pressed; 0 = never
    int pumps = 0;
    std::function<void(int)> onPump;  // called with each pump's number
    installer::CopyProgress* counters = nullptr;

    void ShowCopyFiles(std::string_view source, std::string_view target) override;
    void SetProgressPosition(int position) override { positions.push_back(position); }
    void Pump() override;
    void SetControlsEnabled(bool enabled) override { events.push_back(enabled ? "enable" : "disable"); }
    void ShowRequiredSpace(std::string_view megabytes) override;
    void ShowFreeSpace(std::string_view megabytes) override;
    bool AskYesNo(std::string_view text, std::string_view title) override;
    void ShowError(std::string_view text) override;
    void OpenProgress(installer::CopyProgress& progress) override;
    void CloseProgress() override;
    void RunStartupPicture() override { events.push_back("picture"); }
    void HideInstallDialog() override { events.push_back("hide"); }
};

class InstallerWorkTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The options file with these groups (and DefaultDir = the default folder).
    void WriteOptions(const std::vector<GroupEntry>& required, const std::vector<GroupEntry>& optional,
                      const std::string& extra = "");
    // A fresh context read from the options file, its groups read and both
    // spaces computed for destination (the destination folder by default).
    installer::InstallerContext Ready(RecordingView& view, const std::string& destination = "");
    // Settings.
    std::string Record(const std::string& key);
    void PutRecord(const std::string& key, const std::string& value);
    // The Windows text of a host path.
    static std::string Win(const std::string& hostPath);
    // Whether the target's bytes and times are the disc file's.
    void ExpectInstalledCopy(const std::string& targetHost, const std::string& sourceHost);

    std::string root, disc, dest, defaults;  // host folders
    std::string discWin, destWin, defaultsWin;
};

}  // namespace installer_test
