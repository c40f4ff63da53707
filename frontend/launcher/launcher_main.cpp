// The start menu of a game disc: shows the screens of its options file
// (the program's path with ".inf"), plays their sounds and runs the actions
// of their hotspots. It does not start while the interpreter, another copy
// of itself or a disc switch is running.
#include <FL/Fl.H>

#include "frontend/common/child_wait.h"
#include "frontend/common/front_end_main.h"
#include "frontend/common/host_paths.h"
#include "frontend/common/path_rules.h"
#include "frontend/common/settings_access.h"
#include "frontend/common/sound_player.h"
#include "frontend/launcher/launcher_paths.h"
#include "frontend/launcher/menu_actions.h"
#include "frontend/launcher/menu_model.h"
#include "frontend/launcher/menu_window.h"
#include "platform/single_instance.h"

namespace {

// Whether the menu may open: no interpreter, no copy of this program and
// no disc switch in progress.
bool MayStart(const launcher::LauncherPaths& paths) {
    if (platform::InstanceExists(platform::kInterpreterInstanceName)) return false;
    if (platform::InstanceExists(paths.baseName)) return false;
    return frontend::GetProfileText(paths.settingsFile, "Switcher", "SwitchActiveDisk", "",
                                    frontend::kOptionTextLength)
        .empty();
}

}  // namespace

int main(int argc, char** argv) {
    if (!frontend::StartFrontEnd(argc, argv)) return frontend::kNoDisplayStatus;
    std::string settingsFile;
    frontend::GetZvgamesIniPath(settingsFile);
    const launcher::LauncherPaths paths =
        launcher::MakeLauncherPaths(frontend::ProgramWindowsPath(), settingsFile);
    frontend::PutProfileText(paths.settingsFile, paths.baseName, "AutoplayDir", paths.programFolder);
    if (!MayStart(paths)) return 0;
    platform::ClaimInstance(paths.baseName);

    launcher::HostMenuSystem system(paths);
    launcher::MenuWindow window([&system] { system.SoundOutputReady(); });
    launcher::Menu menu(paths, window, system);
    window.Attach(&menu);
    if (!menu.LoadScreen("Startup")) {
        frontend::CloseSoundOutput();
        return 0;
    }
    window.Show();
    // The wait is cut short now and then: a quit request that comes between
    // the check and the wait is seen within a quarter of a second.
    while (!window.Closed() && !frontend::QuitRequested()) Fl::wait(frontend::kQuitCheckSeconds);
    frontend::CloseSoundOutput();
    platform::ReleaseInstance();
    return 0;
}
