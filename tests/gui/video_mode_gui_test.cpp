// Under a real X display (the test runs through xvfb-run): the real brelt90r
// with ChangeVideoMode 1 starts full screen and ends, and the screen has the
// size it had before. The display either goes to 640 x 480 while the game
// runs, or refuses the mode (a virtual server usually offers only its own
// size); then the game runs at the desktop's size and says so once on
// standard error.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/profile_file.h"
#include "testkit/game_builder.h"
#include "testkit/game_files.h"
#include "testkit/script_assembler.h"
#include "testkit/test_env.h"
#include "tests/gui/x11_screenshot.h"

// Xlib last: its macros (None, Status, ...) clash with the names above.
// clang-format off
#include "tests/gui/game_window.h"
#include <X11/Xlib.h>
// clang-format on

namespace {

namespace fs = std::filesystem;
using testkit::Global;
using testkit::ScriptAssembler;

constexpr char kGame[] = "modegame";
constexpr char kRefused[] = "brelt90r: the display cannot change to 640 x 480; full screen keeps the desktop's resolution";

// The boot script: the room, "ready" in the log, then frames until the file
// "stop" exists, then the quit.
void WriteModeGame(const std::string& folder) {
    ScriptAssembler boot;
    boot.PushValue(1).LoadRoom();
    boot.BreakHere();
    testkit::EmitOpenForWriting(boot, Global(100), std::string(kGame) + ".log");
    testkit::EmitWriteText(boot, Global(100), "ready");
    testkit::EmitClose(boot, Global(100));
    boot.Label("linger").PushByte(6).SleepJiffies();
    boot.PushStringArgument("stop").FileSize().PushWord(-1).Equal().JumpIfTrue("linger");
    testkit::EmitQuit(boot);
    boot.EndScript();
    testkit::GameBuilder game(kGame, folder);
    testkit::AddSampleRoom(game, 1, "start");
    game.AddScript(1, boot.Finish());
    game.Write();
}

// The screen's size as xdpyinfo reads it ("1600x1200"), asked anew each time.
std::string ScreenSize() {
    std::string out;
    if (FILE* p = popen("xdpyinfo 2>/dev/null", "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, p)) {
            const std::string line = buffer;
            const size_t at = line.find("dimensions:");
            if (at == std::string::npos) continue;
            const size_t start = line.find_first_not_of(' ', at + 11);
            out = line.substr(start, line.find(' ', start) - start);
        }
        pclose(p);
    }
    return out;
}

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST(VideoModeGuiTest, TheOlderBuildGivesTheScreenItsSizeBack) {
    const std::string folder = testkit::MakeTempDir("video_mode");
    const std::string windir = folder + "/windows";
    fs::create_directories(windir);
    testkit::LinkProgram(folder, kGame, std::string(BRELT_PROGRAM_DIR) + "/brelt90r");
    testkit::WriteCompanion(folder, kGame);
    WriteModeGame(folder);
    ASSERT_TRUE(platform::ProfileWrite(windir + "/zvgames.ini", kGame, "ChangeVideoMode", "1"));

    Display* display = guitest::OpenTestDisplay();
    ASSERT_NE(display, nullptr) << "needs an X display (run through xvfb-run)";
    XSetErrorHandler(guitest::IgnoreXError);
    const std::string before = ScreenSize();
    ASSERT_FALSE(before.empty());
    const pid_t pid = guitest::StartGame(folder, kGame, windir);
    ASSERT_GT(pid, 0);
    const Window window = guitest::WaitForLogWithFocus(display, pid, folder + "/" + kGame + ".log", "ready");
    EXPECT_NE(window, 0u) << "the game's window did not show";
    const std::string during = ScreenSize();
    if (window != 0) guitest::SaveWindowScreenshot(window, "video_mode.bmp");
    std::ofstream(folder + "/stop") << "stop";
    EXPECT_EQ(guitest::WaitForEnd(pid), 0) << guitest::ReadText(folder + "/stderr.txt");
    const std::string errors = guitest::ReadText(folder + "/stderr.txt");
    // What this server did, for the log of the run.
    std::printf("screen before %s, while the game ran %s, after %s\n", before.c_str(), during.c_str(),
                ScreenSize().c_str());
    if (during == "640x480") {
        EXPECT_EQ(Count(errors, kRefused), 0u) << errors;
    } else {
        EXPECT_EQ(during, before);
        EXPECT_EQ(Count(errors, kRefused), 1u) << errors;
    }
    EXPECT_EQ(ScreenSize(), before);
    XCloseDisplay(display);
}

}  // namespace
