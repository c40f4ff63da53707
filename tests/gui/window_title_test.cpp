// Under a real X display (the test runs through xvfb-run): a game sets its
// window title with the title opcode, and the X server's window manager
// properties carry it, as xprop reads them. The window is kept as a
// screenshot in the build folder.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "testkit/game_builder.h"
#include "testkit/game_files.h"
#include "testkit/script_assembler.h"
#include "testkit/test_env.h"
#include "tests/gui/game_window.h"
#include "tests/gui/x11_screenshot.h"

namespace {

namespace fs = std::filesystem;
using guitest::Clock;
using testkit::Global;
using testkit::ScriptAssembler;

constexpr char kGame[] = "titlegame";
constexpr char kTitle[] = "The Lighthouse at Dusk";

// What xprop prints for the window's title properties.
std::string XpropTitles(Window window) {
    const std::string command = "xprop -id " + std::to_string(window) + " WM_NAME _NET_WM_NAME 2>&1";
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, p)) out += buffer;
        pclose(p);
    }
    return out;
}

TEST(WindowTitleGuiTest, TitleSetByTheScriptIsTheWindowsName) {
    const std::string folder = testkit::MakeTempDir("window_title");
    const std::string windir = folder + "/windows";
    fs::create_directories(windir);
    testkit::LinkProgram(folder, kGame, std::string(BRELT_PROGRAM_DIR) + "/brelt99r");
    testkit::WriteCompanion(folder, kGame);
    ScriptAssembler boot;
    boot.PushByte(1).WriteVariable(Global(2));
    boot.PushValue(1).LoadRoom();
    boot.BreakHere();
    boot.PushStringArgument(kTitle).SetWindowTitle(243);
    testkit::EmitOpenForWriting(boot, Global(100), std::string(kGame) + ".log");
    testkit::EmitWriteText(boot, Global(100), "titled");
    testkit::EmitClose(boot, Global(100));
    boot.PushByte(4).SleepSeconds();
    testkit::EmitQuit(boot);
    boot.EndScript();
    testkit::GameBuilder game(kGame, folder);
    testkit::AddSampleRoom(game, 1, "start");
    game.AddScript(1, boot.Finish());
    game.Write();

    Display* display = guitest::OpenTestDisplay();
    ASSERT_NE(display, nullptr) << "needs an X display (run through xvfb-run)";
    XSetErrorHandler(guitest::IgnoreXError);
    const pid_t pid = guitest::StartGame(folder, kGame, windir);
    ASSERT_GT(pid, 0);
    Window window = guitest::WaitForLogWithFocus(display, pid, folder + "/" + kGame + ".log", "titled");
    ASSERT_NE(window, 0u) << "the game's window did not show";

    // The new name reaches the server shortly after the frame that set it.
    const std::string expected = std::string("\"") + kTitle + "\"";
    std::string titles;
    for (auto end = Clock::now() + guitest::kPatience; Clock::now() < end;) {
        window = guitest::FindWindowOf(display, pid);
        if (window != 0) titles = XpropTitles(window);
        if (titles.find("WM_NAME(STRING) = " + expected) != std::string::npos &&
            titles.find("_NET_WM_NAME(UTF8_STRING) = " + expected) != std::string::npos)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_NE(titles.find("WM_NAME(STRING) = " + expected), std::string::npos) << titles;
    EXPECT_NE(titles.find("_NET_WM_NAME(UTF8_STRING) = " + expected), std::string::npos) << titles;
    // The room shows once a frame has copied it to the window.
    int colours = 0;
    for (auto end = Clock::now() + guitest::kPatience;
         window != 0 && colours < 3 && Clock::now() < end;) {
        XSetInputFocus(display, window, RevertToParent, CurrentTime);
        XFlush(display);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        colours = guitest::SaveWindowScreenshot(window, "window_title.bmp");
    }
    EXPECT_GE(colours, 3) << "nothing drawn in the window";

    // Frames run while the window has the focus; the script then quits.
    for (auto end = Clock::now() + 2 * guitest::kPatience; Clock::now() < end;) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
                << guitest::ReadText(folder + "/stderr.txt");
            XCloseDisplay(display);
            return;
        }
        window = guitest::FindWindowOf(display, pid);
        if (window != 0) XSetInputFocus(display, window, RevertToParent, CurrentTime);
        XFlush(display);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(guitest::WaitForEnd(pid), 0) << guitest::ReadText(folder + "/stderr.txt");
    XCloseDisplay(display);
}

}  // namespace
