// Under a real X display (through xvfb-run): a game opens two titled script
// windows beside its main window; each shows its image through the game
// palette at its width rounded up to 4. With the keyboard focus in one of
// them the game keeps running, and a drag that xdotool makes in the other,
// out past its edge, reaches the game's event script as a press, moves and a
// release, and a character typed into the first reaches it too; the script
// logs them. The game's cursor shows in the main window, the arrow over a
// script window. A screenshot of the screen is kept.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testkit/image_game.h"
#include "testkit/script_window_game.h"
#include "testkit/test_env.h"
#include "tests/gui/game_window.h"
#include "tests/gui/x11_cursor.h"
#include "tests/gui/x11_screenshot.h"

namespace {

namespace fs = std::filesystem;
using guitest::Clock;

constexpr char kGame[] = "scriptwingame";

// Pixels of the window that differ from what the game draws there, or -1
// when the window cannot be read or has another size.
int DifferingPixels(Display* display, Window window, int which) {
    const testkit::ScriptWindowSpec& spec = testkit::kScriptWindowGameWindows[which - 1];
    const int width = (spec.width + 3) / 4 * 4;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.width != width ||
        attributes.height != spec.height)
        return -1;
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(width),
                              static_cast<unsigned>(spec.height), AllPlanes, ZPixmap);
    if (!image) return -1;
    const int differing = guitest::DifferingPixels(
        image, width, spec.height, 1, testkit::ImageGamePalette(),
        [which](int x, int y) { return testkit::ScriptWindowGameColourAt(which, x, y); });
    XDestroyImage(image);
    return differing;
}

// The game's cursor: its side, wholly opaque.
std::string GameCursorTrouble(const XFixesCursorImage& c) {
    const int side = testkit::kScriptWindowGameCursorSide;
    if (c.width != side || c.height != side)
        return "size " + std::to_string(c.width) + "x" + std::to_string(c.height);
    for (int i = 0; i < side * side; ++i)
        // Xlib hands the 32-bit pixels over as longs, sign-extended.
        if ((static_cast<uint32_t>(c.pixels[i]) >> 24) != 0xFF)
            return "pixel " + std::to_string(i) + " not opaque";
    return "";
}

// The lines of the game's log from the line "opened" on, split into numbers
// where they are events.
std::vector<std::vector<int>> Events(const std::string& log) {
    std::vector<std::vector<int>> out;
    std::istringstream in(log.substr(log.find("opened") == std::string::npos ? 0 : log.find("opened")));
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::vector<int> numbers;
        int n;
        while (fields >> n) numbers.push_back(n);
        if (numbers.size() == 5) out.push_back(numbers);
    }
    return out;
}

// Waits until the game's log holds the text; whether it came.
bool WaitForLogLine(const std::string& log, const std::string& text) {
    for (auto end = Clock::now() + guitest::kPatience; Clock::now() < end;) {
        if (guitest::ReadText(log).find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return guitest::ReadText(log).find(text) != std::string::npos;
}

TEST(ScriptWindowsGuiTest, TwoWindowsShowTheirImagesAndADragReachesTheScript) {
    const std::string folder = testkit::MakeTempDir("script_windows_gui");
    const std::string windir = folder + "/windows";
    fs::create_directories(windir);
    testkit::WriteScriptWindowGame(folder, kGame, std::string(BRELT_PROGRAM_DIR) + "/brelt99r", 120);

    Display* display = guitest::OpenTestDisplay();
    ASSERT_NE(display, nullptr) << "needs an X display (run through xvfb-run)";
    XSetErrorHandler(guitest::IgnoreXError);
    const pid_t pid = guitest::StartGame(folder, kGame, windir);
    ASSERT_GT(pid, 0);
    const std::string log = folder + "/" + kGame + ".log";
    guitest::WaitForLogWithFocus(display, pid, log, "opened");

    // Both windows show their pictures; the keyboard focus goes to the
    // first one and stays there.
    Window palette = 0, tools = 0;
    int differing[2] = {-1, -1};
    for (auto end = Clock::now() + guitest::kPatience;
         Clock::now() < end && (differing[0] != 0 || differing[1] != 0);) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        palette = guitest::FindWindowOf(display, pid, testkit::kScriptWindowGameWindows[0].title);
        tools = guitest::FindWindowOf(display, pid, testkit::kScriptWindowGameWindows[1].title);
        if (palette == 0 || tools == 0) continue;
        XSetInputFocus(display, palette, RevertToParent, CurrentTime);
        XSync(display, False);
        differing[0] = DifferingPixels(display, palette, 1);
        differing[1] = DifferingPixels(display, tools, 2);
    }
    ASSERT_NE(palette, 0u) << "no window titled Palette";
    ASSERT_NE(tools, 0u) << "no window titled Tools";
    EXPECT_EQ(differing[0], 0);
    EXPECT_EQ(differing[1], 0);
    if (XImage* screen =
            XGetImage(display, DefaultRootWindow(display), 0, 0, 1200, 900, AllPlanes, ZPixmap)) {
        guitest::WriteScreenshot(screen, 1200, 900, guitest::ArtefactPath("script_windows.bmp"));
        XDestroyImage(screen);
    }

    // The game's cursor shows in the main window while that has the focus;
    // over a script window the pointer is the arrow.
    const Window main = guitest::FindWindowOf(display, pid, "Vorlitane Entertainment");
    ASSERT_NE(main, 0u);
    XSetInputFocus(display, main, RevertToParent, CurrentTime);
    XSync(display, False);
    EXPECT_EQ(std::system(("xdotool mousemove --sync --window " + std::to_string(main) + " 300 200").c_str()),
              0);
    EXPECT_EQ(guitest::WaitForCursor(display, GameCursorTrouble), "");
    EXPECT_EQ(std::system(("xdotool mousemove --sync --window " + std::to_string(tools) + " 5 5").c_str()),
              0);
    EXPECT_EQ(guitest::WaitForCursor(display,
                                     [](const XFixesCursorImage& c) {
                                         return GameCursorTrouble(c).empty() ? "the game's cursor" : "";
                                     }),
              "");
    XSetInputFocus(display, palette, RevertToParent, CurrentTime);
    XSync(display, False);

    // A character typed into Palette, which has the focus, and a drag in
    // Tools that ends beyond its right and bottom edges. Each step waits
    // until the game has logged the one before, so that the game sees every
    // move of its own (none merged into the next) however slow it runs.
    EXPECT_EQ(std::system("xdotool type e"), 0);
    EXPECT_TRUE(WaitForLogLine(log, "0001 0107 0101")) << guitest::ReadText(log);
    const std::string id = std::to_string(tools);
    EXPECT_EQ(std::system(("xdotool mousemove --sync --window " + id + " 10 10 mousedown 1").c_str()), 0);
    EXPECT_TRUE(WaitForLogLine(log, "0002 0101 0010 0010")) << guitest::ReadText(log);
    for (const char* to : {"20 14", "30 20", "80 50"}) {
        EXPECT_EQ(std::system(("xdotool mousemove --window " + id + " " + to).c_str()), 0);
        int x = 0, y = 0;
        std::sscanf(to, "%d %d", &x, &y);
        char move[32];
        std::snprintf(move, sizeof move, "0002 0100 %04d %04d", x, y);
        EXPECT_TRUE(WaitForLogLine(log, move)) << guitest::ReadText(log);
    }
    // Once the game has logged the last move, it has handled the press: the
    // focus must still be in Palette. (The release ends the game, and its
    // windows with it, so the focus is read before it.)
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    EXPECT_EQ(focus, palette) << "the focus stayed in the other script window";
    EXPECT_EQ(std::system("xdotool mouseup 1"), 0);

    // The release in Tools makes the game quit.
    EXPECT_EQ(guitest::WaitForEnd(pid), 0) << guitest::ReadText(folder + "/stderr.txt");
    const std::string text = guitest::ReadText(log);
    EXPECT_NE(text.find("released"), std::string::npos) << text;
    std::vector<std::vector<int>> tool, typed;
    for (const std::vector<int>& e : Events(text)) {
        if (e[0] == 2 && e[1] >= 100 && e[1] <= 102) tool.push_back(e);
        if (e[1] == 107) typed.push_back(e);
    }
    EXPECT_EQ(typed, (std::vector<std::vector<int>>{{1, 107, 'e', 0, 0}})) << text;
    size_t down = 0;
    while (down < tool.size() && tool[down][1] != 101) ++down;
    ASSERT_LT(down + 2, tool.size()) << text;
    EXPECT_EQ(tool[down], (std::vector<int>{2, 101, 10, 10, 0}));
    EXPECT_EQ(tool.back(), (std::vector<int>{2, 102, 80, 50, 0})) << text;
    for (size_t i = down + 1; i + 1 < tool.size(); ++i) EXPECT_EQ(tool[i][1], 100) << text;
    // The capture held: the move beyond the window's edges came to it.
    EXPECT_EQ(tool[tool.size() - 2], (std::vector<int>{2, 100, 80, 50, 0})) << text;
    XCloseDisplay(display);
}

}  // namespace
