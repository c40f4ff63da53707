#include "frontend/installer/game_start.h"

#include "frontend/common/child_wait.h"
#include "frontend/common/host_paths.h"
#include "platform/process.h"

namespace installer {

int StartGameProgram(const InstallerContext& context, InstallerView& view) {
    view.RunStartupPicture();
    view.HideInstallDialog();
    // Asked to quit (SIGTERM, SIGINT, SIGHUP) while the picture showed: the program
    // ends without starting the game.
    if (frontend::QuitRequested()) return 0;
    // The game's path is one argument as it stands: a folder with blanks in
    // its name is no command line to split.
    const std::string program = frontend::HostPathOf(context.programFolder + context.baseName + ".a32");
    if (program.empty()) return 0;
    const int pid = platform::SpawnProgram({program}, "");
    if (pid < 0) return 0;
    int status = 0;
    return frontend::WaitForChild(pid, frontend::kInstallerWaitSliceMs, &status) ==
                   frontend::WaitEnd::kChildEnded
               ? 1
               : 0;
}

}  // namespace installer
