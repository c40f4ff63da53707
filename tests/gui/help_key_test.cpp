// Under a real X display (the test runs through xvfb-run): F1, with or
// without Shift, in the real brelt99r hands the game's help file (HLPFile) to
// the desktop's opener, here a script first on PATH that records how many
// arguments it got and each of them. A press while the help file is missing
// starts nothing; the game goes on, and F1 opens the file once it is there.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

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
#include <X11/keysym.h>
// clang-format on

namespace {

namespace fs = std::filesystem;
using guitest::Clock;
using testkit::Global;
using testkit::ScriptAssembler;

constexpr char kGame[] = "helpgame";

// The boot script: the room, "ready" in the log, then frames until the test
// ends the game.
void WriteHelpGame(const std::string& folder) {
    ScriptAssembler boot;
    boot.PushValue(1).LoadRoom();
    boot.BreakHere();
    testkit::EmitOpenForWriting(boot, Global(100), std::string(kGame) + ".log");
    testkit::EmitWriteText(boot, Global(100), "ready");
    testkit::EmitClose(boot, Global(100));
    boot.Label("linger").PushByte(6).SleepJiffies().Jump("linger");
    boot.EndScript();
    testkit::GameBuilder game(kGame, folder);
    testkit::AddSampleRoom(game, 1, "start");
    game.AddScript(1, boot.Finish());
    game.Write();
}

// A press and release of the key, with Shift held around it when asked (the
// window system learns the modifiers from the Shift key's own events).
void PressKey(Display* display, Window window, KeySym symbol, bool shift) {
    auto send = [&](KeySym s, bool press, unsigned state) {
        XKeyEvent key{};
        key.display = display;
        key.window = window;
        key.root = DefaultRootWindow(display);
        key.time = CurrentTime;
        key.same_screen = True;
        key.state = state;
        key.keycode = XKeysymToKeycode(display, s);
        key.type = press ? KeyPress : KeyRelease;
        XSendEvent(display, window, True, press ? KeyPressMask : KeyReleaseMask, reinterpret_cast<XEvent*>(&key));
    };
    if (shift) send(XK_Shift_L, true, 0);
    send(symbol, true, shift ? ShiftMask : 0);
    send(symbol, false, shift ? ShiftMask : 0);
    if (shift) send(XK_Shift_L, false, ShiftMask);
    XFlush(display);
}

std::vector<std::string> Lines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Waits until the record holds count lines (or the patience runs out), then a
// little longer, so that a start too many would show; answers the lines.
std::vector<std::string> WaitForLines(const std::string& path, size_t count) {
    for (const auto end = Clock::now() + guitest::kPatience; Lines(path).size() < count && Clock::now() < end;)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    return Lines(path);
}

TEST(HelpKeyGuiTest, FOneAndShiftFOneOpenTheHelpFileOnceEach) {
    const std::string folder = testkit::MakeTempDir("help_key");
    const std::string windir = folder + "/windows";
    fs::create_directories(windir);
    testkit::LinkProgram(folder, kGame, std::string(BRELT_PROGRAM_DIR) + "/brelt99r");
    testkit::WriteCompanion(folder, kGame);
    WriteHelpGame(folder);
    // The setting names the file in other letter case, the Windows way.
    const std::string helpFile = folder + "/Game Help.HLP";
    ASSERT_TRUE(platform::ProfileWrite(windir + "/zvgames.ini", kGame, "HLPFile", folder + "\\game help.hlp"));

    // The recording opener, first on the PATH the game inherits.
    const std::string bin = folder + "/bin";
    const std::string record = folder + "/opened.txt";
    fs::create_directories(bin);
    {
        std::ofstream script(bin + "/xdg-open");
        script << "#!/bin/sh\n{ printf '%s' \"$#\"; for a in \"$@\"; do printf ' <%s>' \"$a\"; done; echo; } >> '"
               << record << "'\n";
    }
    fs::permissions(bin + "/xdg-open", fs::perms::owner_all);
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (bin + ":" + path).c_str(), 1);

    Display* display = guitest::OpenTestDisplay();
    ASSERT_NE(display, nullptr) << "needs an X display (run through xvfb-run)";
    XSetErrorHandler(guitest::IgnoreXError);
    const pid_t pid = guitest::StartGame(folder, kGame, windir);
    setenv("PATH", path.c_str(), 1);
    ASSERT_GT(pid, 0);
    Window window = guitest::WaitForLogWithFocus(display, pid, folder + "/" + kGame + ".log", "ready");
    EXPECT_NE(window, 0u) << "the game's window did not show";
    if (window != 0) {
        // Missing: nothing starts. Then there: each press starts the opener
        // once with the host path as its one argument.
        PressKey(display, window, XK_F1, false);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        std::ofstream(helpFile) << "help";
        window = guitest::FocusWindowOf(display, pid);
        PressKey(display, window, XK_F1, false);
        EXPECT_EQ(WaitForLines(record, 1).size(), 1u);
        window = guitest::FocusWindowOf(display, pid);
        PressKey(display, window, XK_F1, true);
        const std::string opened = "1 <" + helpFile + ">";
        EXPECT_EQ(WaitForLines(record, 2), (std::vector<std::string>{opened, opened}));
        guitest::SaveWindowScreenshot(window, "help_key.bmp");
    }
    // The game went on all the while.
    EXPECT_NE(guitest::FindWindowOf(display, pid), 0u);
    kill(pid, SIGTERM);
    EXPECT_EQ(guitest::WaitForEnd(pid), 0) << guitest::ReadText(folder + "/stderr.txt");
    XCloseDisplay(display);
}

}  // namespace
