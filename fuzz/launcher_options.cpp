// Reads arbitrary bytes as a disc's start-menu options file: the Startup
// screen is loaded, the pointer visits and clicks every hotspot's corners,
// the actions run against a system that starts nothing, and the installed
// check reads the [Required] section. No value may crash the menu or make it
// read outside its hotspot list.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "frontend/common/host_paths.h"
#include "frontend/launcher/launch_checks.h"
#include "frontend/launcher/menu_actions.h"
#include "frontend/launcher/menu_model.h"
#include "fuzz/fuzz_harness.h"
#include "platform/profile_file.h"

namespace {

struct QuietView : launcher::MenuView {
    PictureResult ShowPicture(const std::string& path) override {
        return path.size() % 3 == 0 ? PictureResult::kNotLoaded : PictureResult::kShown;
    }
    void SetTitle(std::string_view) override {}
    void SetCursor(int id) override {
        if (id < 101 || id > 118) __builtin_trap();
    }
    void SetWaitCursor() override {}
    void SetEnabled(bool) override {}
    void SetVisible(bool) override {}
    void DropQueuedClicks() override {}
    void Close() override {}
};

// Starts and opens nothing: every child is made up.
struct InertSystem : launcher::MenuSystem {
    void PlaySound(const std::string&, bool) override {}
    void StopSound() override {}
    void ShowError(const std::string&) override {}
    int StartCommand(const std::string& command, const std::string&) override {
        return command.size() % 2 ? 5 : -1;
    }
    int ShellOpen(const std::string&, const std::string&) override { return 6; }
    bool WaitForChild(int) override { return true; }
    void LeaveChild(int) override {}
    bool GameReady() override { return ready = !ready; }
    bool ready = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string folder = [] {
        fuzzkit::InstallFuzzEnvironment();
        return testkit::MakeTempDir("launcher_options_fuzz");
    }();
    // The options file stays open for writing: each input replaces its bytes.
    static const int options = ::open((folder + "/sample.inf").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    static size_t written = 0;
    if (options < 0) std::abort();
    for (size_t done = 0; done < size;) {
        const ssize_t n = ::pwrite(options, data + done, size - done, off_t(done));
        if (n <= 0) std::abort();
        done += size_t(n);
    }
    if (size < written && ::ftruncate(options, off_t(size)) != 0) std::abort();
    written = size;
    // A disc's file is old. One written in the current clock tick is read
    // again at every lookup (it could still change unseen), which made
    // reading it most of an input's work; each input's file gets a time of
    // its own in the past, so that it is read once and then looked up.
    static int64_t inputs = 0;
    ++inputs;
    const struct timespec times[2] = {{1000000000 + inputs, 0}, {1000000000 + inputs, 0}};
    if (::futimens(options, times) != 0) std::abort();
    const launcher::LauncherPaths paths = launcher::MakeLauncherPaths(
        frontend::WindowsText(folder + "/sample.exe"), frontend::WindowsText(folder + "/zvgames.ini"));
    QuietView view;
    InertSystem system;
    launcher::Menu menu(paths, view, system);
    if (menu.LoadScreen("Startup")) {
        // Each click may load another screen: a bounded number of them.
        for (int clicks = 0; clicks < 16 && !menu.Hotspots().empty(); ++clicks) {
            const launcher::HotspotRecord h = menu.Hotspots()[static_cast<size_t>(clicks) % menu.Hotspots().size()];
            menu.MouseMove(h.left, h.top);
            menu.MouseMove(h.right, h.bottom);
            menu.ButtonDown(h.left, h.top);
            menu.ButtonUp(h.left, h.top);
            menu.SetEnabled(true);
        }
    }
    launcher::IsInstalled(paths);
    // The parsed files kept for later lookups go with the input: kept, each
    // input would end with other allocations than it began with, and the
    // fuzzer would search the whole heap for a leak after it.
    platform::ForgetProfileFiles();
    platform::ForgetParsedTexts();
    return 0;
}
