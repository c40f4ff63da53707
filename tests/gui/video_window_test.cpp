// Under a real X display (the test runs through xvfb-run): a windowed game
// plays a clip into the screen and into an image that it draws. Once the game
// logs the clip's end, a screenshot of the window (kept as an artefact) shows
// the clip's last frame in its last palette, in both places.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/profile_file.h"
#include "testkit/game_files.h"
#include "testkit/test_env.h"
#include "testkit/video_game.h"

// Xlib last: its macros (None, Status, ...) clash with the names above.
// clang-format off
#include "tests/gui/game_window.h"
#include "tests/gui/x11_screenshot.h"
// clang-format on

namespace {

constexpr char kGame[] = "videogame";

std::vector<int> Rgb(unsigned long pixel) {
    return {int((pixel >> 16) & 0xFF), int((pixel >> 8) & 0xFF), int(pixel & 0xFF)};
}

std::string Where(int x, int y) {
    return std::to_string(x) + "," + std::to_string(y);
}

// Where the window's picture differs from the clip's last frame, in the
// screen and in the image the script drew; "" when it does not.
std::string ClipTrouble(XImage* image, int width, int height) {
    const int ox = (width - 640) / 2, oy = (height - 480) / 2;
    for (int y = 0; y < testkit::kVideoGameClipHeight; y += 7) {
        for (int x = 0; x < testkit::kVideoGameClipWidth; x += 11) {
            const int c = testkit::VideoGameClipPixel(x, y, testkit::kVideoGameClipFrames - 1);
            const std::vector<int> want{c, 255 - c, 7};
            if (Rgb(XGetPixel(image, ox + x, oy + y)) != want) return "screen " + Where(x, y);
            // The image the clip was played into, where the script drew it
            // (its transparent colour 5 shows the room).
            if (c == 5) continue;
            if (Rgb(XGetPixel(image, ox + testkit::kVideoGameImageX + x,
                              oy + testkit::kVideoGameImageY + y)) != want)
                return "image " + Where(x, y);
        }
    }
    return "";
}

TEST(VideoGuiTest, AClipsLastFrameShowsInTheWindow) {
    const std::string folder = testkit::MakeTempDir("video_gui");
    const std::string windir = folder + "/windows";
    std::filesystem::create_directories(windir);
    testkit::LinkProgram(folder, kGame, std::string(BRELT_PROGRAM_DIR) + "/brelt99r");
    testkit::WriteCompanion(folder, kGame);
    ASSERT_TRUE(testkit::WriteVideoGame(folder, kGame));
    ASSERT_TRUE(platform::ProfileWrite(windir + "/zvgames.ini", kGame, "MainWindowStyle", "3"));

    Display* display = guitest::OpenTestDisplay();
    ASSERT_NE(display, nullptr) << "needs an X display (run through xvfb-run)";
    XSetErrorHandler(guitest::IgnoreXError);
    const pid_t pid = guitest::StartGame(folder, kGame, windir);
    ASSERT_GT(pid, 0);
    const Window window = guitest::WaitForLogWithFocus(display, pid, folder + "/video.log", "clip done");
    EXPECT_NE(window, 0u) << "the game's window did not show the clip's end";
    if (window != 0) {
        // A frame or two for the last copy to reach the window; a busy
        // machine may take longer, and the game stays two seconds more.
        XImage* image = nullptr;
        int width = 0, height = 0;
        std::string trouble = "the window could not be read";
        for (auto end = guitest::Clock::now() + guitest::kPatience;
             !trouble.empty() && guitest::Clock::now() < end;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            const Window current = guitest::FocusWindowOf(display, pid);
            XImage* read = current != 0 ? guitest::ReadWindow(display, current, width, height) : nullptr;
            if (!read) break;  // the game has ended
            if (image) XDestroyImage(image);
            image = read;
            trouble = ClipTrouble(image, width, height);
        }
        ASSERT_NE(image, nullptr);
        guitest::WriteScreenshot(image, width, height, guitest::ArtefactPath("video_clip.bmp"));
        XDestroyImage(image);
        EXPECT_EQ(trouble, "");
    }
    EXPECT_EQ(guitest::WaitForEnd(pid), 0) << guitest::ReadText(folder + "/stderr.txt");
    XCloseDisplay(display);
}

}  // namespace
