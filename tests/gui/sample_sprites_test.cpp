// Under a real X display (the test runs through xvfb-run): the sample game's
// sprites in its window. Once the game has run for two seconds, a screenshot
// of the window (kept as an artefact) shows the still sprite whole at its
// place and the three moving sprites whole within the rows they move in.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "testkit/game_files.h"
#include "testkit/test_env.h"
#include "tests/gui/sample_window.h"

// Xlib last: its macros (None, Status, ...) clash with the names above.
// clang-format off
#include "tests/gui/game_window.h"
#include "tests/gui/x11_screenshot.h"
// clang-format on

namespace {

constexpr char kGame[] = "spritegame";

using guitest::ColourArea;
using guitest::SampleRgb;

TEST(SampleSpritesGuiTest, ScreenshotShowsTheMovingAndTheStillSprites) {
    const std::string folder = guitest::WriteSampleGameFolder("sample_sprites", kGame);
    const std::string windir = folder + "/windows";

    Display* display = guitest::OpenTestDisplay();
    ASSERT_NE(display, nullptr) << "needs an X display (run through xvfb-run)";
    XSetErrorHandler(guitest::IgnoreXError);
    const pid_t pid = guitest::StartGame(folder, kGame, windir);
    ASSERT_GT(pid, 0);
    const Window window = guitest::WaitForLogWithFocus(display, pid, folder + "/" + kGame + ".log", "tick 2");
    EXPECT_NE(window, 0u) << "the game's window did not show";

    // A busy machine may run few frames by the log's second line: the
    // window is read until both sprites show.
    constexpr int kStillSize = testkit::kSampleStillSpriteSize;
    const int movingArea = 3 * testkit::kSampleSpriteSize * testkit::kSampleSpriteSize;
    ColourArea still, moving;
    for (auto end = guitest::Clock::now() + guitest::kPatience;
         window != 0 && guitest::Clock::now() < end &&
         (still.count != kStillSize * kStillSize || moving.count != movingArea);) {
        int width = 0, height = 0;
        const Window current = guitest::FocusWindowOf(display, pid);
        XImage* image = current != 0 ? guitest::ReadWindow(display, current, width, height) : nullptr;
        if (!image) break;  // the game has ended
        guitest::WriteScreenshot(image, width, height, guitest::ArtefactPath("sample_sprites.bmp"));
        still = {};
        moving = {};
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const unsigned long p = XGetPixel(image, x, y) & 0xFFFFFF;
                if (p == SampleRgb(testkit::kSampleStillSpriteColour)) still.Add(x, y);
                for (uint8_t colour : testkit::kSampleSpriteColours)
                    if (p == SampleRgb(colour)) moving.Add(x, y);
            }
        XDestroyImage(image);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(guitest::WaitForEnd(pid), 0) << guitest::ReadText(folder + "/stderr.txt");
    XCloseDisplay(display);

    // The window shows the game at zoom 1 in its top left corner.
    EXPECT_EQ(still.count, kStillSize * kStillSize) << guitest::ReadText(folder + "/" + kGame + ".log");
    EXPECT_EQ(still.left, testkit::kSampleStillSpritePlace.x);
    EXPECT_EQ(still.top, testkit::kSampleStillSpritePlace.y);
    EXPECT_EQ(moving.count, movingArea);
    EXPECT_GE(moving.top, testkit::kSampleSpriteTop);
    EXPECT_LE(moving.bottom, testkit::kSampleSpriteBottom);
    // They have moved on from where they started.
    EXPECT_GT(moving.left, testkit::kSampleSpriteStarts[0].x);
}

}  // namespace
