// Reads arbitrary bytes as a disc's start-menu options file: the Startup
// screen is loaded, the pointer visits and clicks every hotspot's corners,
// the actions run against a system that starts nothing, and the installed
// check reads the [Required] section. No value may crash the menu or make it
// read outside its hotspot list.
#include <cstdint>
#include <cstdio>
#include <string>

#include "frontend/common/host_paths.h"
#include "frontend/launcher/launch_checks.h"
#include "frontend/launcher/menu_actions.h"
#include "frontend/launcher/menu_model.h"
#include "fuzz/fuzz_harness.h"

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
    if (FILE* f = std::fopen((folder + "/sample.inf").c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    const launcher::LauncherPaths paths = launcher::MakeLauncherPaths(frontend::WindowsText(folder + "/sample.exe"),
                                                                      frontend::WindowsText(folder + "/zvgames.ini"));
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
    return 0;
}
