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

TEST(VideoGuiTest, AClipsLastFrameShowsInTheWindow) {
    const std::string folder = testkit::MakeTempDir("video_gui");
    const std::string windir = folder + "/windows";
    std::filesystem::create_directories(windir);
    testkit::LinkProgram(folder, kGame, std::string(BRELT_PROGRAM_DIR) + "/brelt99r");
    testkit::WriteCompanion(folder, kGame);
    ASSERT_TRUE(testkit::WriteVideoGame(folder, kGame));
    ASSERT_TRUE(platform::ProfileWrite(windir + "/zvgames.ini", kGame, "MainWindowStyle", "3"));

    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr) << "needs an X display (run through xvfb-run)";
    XSetErrorHandler(guitest::IgnoreXError);
    const pid_t pid = guitest::StartGame(folder, kGame, windir);
    ASSERT_GT(pid, 0);
    const Window window = guitest::WaitForLogWithFocus(display, pid, folder + "/video.log", "clip done");
    EXPECT_NE(window, 0u) << "the game's window did not show the clip's end";
    if (window != 0) {
        // A frame or two for the last copy to reach the window.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        XWindowAttributes attributes{};
        ASSERT_TRUE(XGetWindowAttributes(display, window, &attributes));
        XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                                  static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
        ASSERT_NE(image, nullptr);
        guitest::WriteScreenshot(image, attributes.width, attributes.height,
                                 guitest::ArtefactPath("video_clip.bmp"));
        const int ox = (attributes.width - 640) / 2, oy = (attributes.height - 480) / 2;
        for (int y = 0; y < testkit::kVideoGameClipHeight; y += 7) {
            for (int x = 0; x < testkit::kVideoGameClipWidth; x += 11) {
                const unsigned long p = XGetPixel(image, ox + x, oy + y);
                const int c = testkit::VideoGameClipPixel(x, y, testkit::kVideoGameClipFrames - 1);
                ASSERT_EQ(Rgb(p), (std::vector<int>{c, 255 - c, 7})) << x << "," << y;
                // The image the clip was played into, where the script drew it
                // (its transparent colour 5 shows the room).
                if (c == 5) continue;
                const unsigned long q =
                    XGetPixel(image, ox + testkit::kVideoGameImageX + x, oy + testkit::kVideoGameImageY + y);
                ASSERT_EQ(Rgb(q), (std::vector<int>{c, 255 - c, 7})) << "image " << x << "," << y;
            }
        }
        XDestroyImage(image);
    }
    EXPECT_EQ(guitest::WaitForEnd(pid), 0) << guitest::ReadText(folder + "/stderr.txt");
    XCloseDisplay(display);
}

}  // namespace
