// "register": shows the licence until it is accepted and the start-up
// picture until the box says not to, then starts the game with this
// program's own arguments and waits for it. Its exit status is 0.
#include <FL/Fl.H>
#include <FL/fl_ask.H>

#include <algorithm>
#include <string>
#include <vector>

#include "frontend/common/child_wait.h"
#include "frontend/common/front_end_main.h"
#include "frontend/register/license_view.h"
#include "frontend/register/startup_sequence.h"
#include "frontend/register/startup_view.h"
#include "platform/process.h"

int main(int argc, char** argv) {
    using namespace frontend::startup;
    if (!frontend::StartFrontEnd(argc, argv)) return frontend::kNoDisplayStatus;
    const RegisterProgram program = InitProgramValues();
    const std::vector<std::string> ownArgs(argv + std::min(argc, 1), argv + argc);

    SequenceSteps steps;
    // A quit request (SIGTERM, SIGINT, SIGHUP) during a dialog ends the dialog; the
    // program then ends without starting the game.
    steps.licence = [&] {
        const bool accepted = RunLicenseStep(
            program, [&](const std::string& licenseFile) { return ShowLicenseDialog(program, licenseFile); });
        return accepted && !frontend::QuitRequested();
    };
    steps.startup = [&] {
        if (StartupDialogShows(program)) ShowStartupDialog(program, OpenRegistrationAddress);
    };
    steps.spawn = [](const std::vector<std::string>& args) {
        return frontend::QuitRequested() ? -1 : platform::SpawnProgram(args, "");
    };
    steps.beep = [] {
        if (frontend::QuitRequested()) return;
        fl_beep();
        Fl::flush();
    };
    steps.wait = [](int pid) {
        int status = 0;
        frontend::WaitForChild(pid, frontend::kMenuWaitSliceMs, &status);
    };
    RunStartupSequence(program, ownArgs, steps);
    return 0;
}
