// Under a real X display (the test runs through xvfb-run): the image game
// runs in its window; once its scripts have drawn their images, the window
// shows them over the room, read back from the X server. The window's
// contents are kept as a screenshot in the build folder.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "testkit/image_game.h"
#include "testkit/test_env.h"
#include "tests/gui/game_window.h"
#include "tests/gui/x11_screenshot.h"

namespace {

namespace fs = std::filesystem;
using guitest::Clock;

constexpr char kGame[] = "imagegame";

// Pixels of the picture that differ from the game's (sampled).
int DifferingPixels(XImage* image, const testkit::Bytes& palette) {
    return guitest::DifferingPixels(image, 640, 480, 3, palette, testkit::ImageGameColourAt);
}

TEST(ImageWindowGuiTest, ImagesDrawnByScriptsReachTheWindow) {
    const std::string folder = testkit::MakeTempDir("image_window");
    const std::string windir = folder + "/windows";
    fs::create_directories(windir);
    testkit::WriteImageGame(folder, kGame, std::string(BRELT_PROGRAM_DIR) + "/brelt99r", 4);

    Display* display = guitest::OpenTestDisplay();
    ASSERT_NE(display, nullptr) << "needs an X display (run through xvfb-run)";
    XSetErrorHandler(guitest::IgnoreXError);
    const pid_t pid = guitest::StartGame(folder, kGame, windir);
    ASSERT_GT(pid, 0);

    // The log says when the images have been drawn; the window shows them
    // once a later frame has copied them (frames run while it has the
    // keyboard focus).
    const Window window = guitest::WaitForLogWithFocus(display, pid, folder + "/" + kGame + ".log", "drawn");
    const testkit::Bytes palette = testkit::ImageGamePalette();
    int differing = -1;
    XImage* shown = nullptr;
    int width = 0, height = 0;
    for (auto end = Clock::now() + guitest::kPatience;
         window != 0 && Clock::now() < end && differing != 0;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        XSetInputFocus(display, window, RevertToParent, CurrentTime);
        if (shown) XDestroyImage(shown);
        shown = guitest::ReadWindow(display, window, width, height);
        if (shown && width >= 640 && height >= 480) differing = DifferingPixels(shown, palette);
    }
    EXPECT_NE(shown, nullptr) << "the game's window did not show";
    if (shown) {
        guitest::WriteScreenshot(shown, width, height, guitest::ArtefactPath("image_game.bmp"));
        XDestroyImage(shown);
    }
    EXPECT_EQ(differing, 0);
    EXPECT_EQ(guitest::WaitForEnd(pid), 0) << guitest::ReadText(folder + "/stderr.txt");
    XCloseDisplay(display);
}

}  // namespace
