// Under a real X display (the test runs through xvfb-run): the sample game's
// actor walks in and says its line in the game's window. Once the game logs
// the line, a screenshot of the window (kept as an artefact) shows the actor
// and every pixel of the line's glyphs, centred above it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "testkit/game_files.h"
#include "testkit/test_env.h"
#include "tests/gui/sample_window.h"

// Xlib last: its macros (None, Status, ...) clash with the names above.
// clang-format off
#include "tests/gui/game_window.h"
#include "tests/gui/x11_screenshot.h"
// clang-format on

namespace {

constexpr char kGame[] = "talkgame";

using guitest::ColourArea;
using guitest::SampleRgb;

TEST(TalkingActorGuiTest, ScreenshotShowsTheActorAndItsLine) {
    const std::string folder = guitest::WriteSampleGameFolder("talking_actor", kGame);
    const std::string windir = folder + "/windows";

    Display* display = guitest::OpenTestDisplay();
    ASSERT_NE(display, nullptr) << "needs an X display (run through xvfb-run)";
    XSetErrorHandler(guitest::IgnoreXError);
    const pid_t pid = guitest::StartGame(folder, kGame, windir);
    ASSERT_GT(pid, 0);
    const Window window = guitest::WaitForLogWithFocus(display, pid, folder + "/" + kGame + ".log",
                                                       "The actor has walked in and said its line.");
    EXPECT_NE(window, 0u) << "the game's window did not show the line";

    // A few frames later the line is in the window (a busy machine may take
    // a while longer).
    ColourArea actor, text;
    const int actorArea = testkit::kSampleActorWidth * testkit::kSampleActorHeight;
    const int ink = testkit::SampleTextInk(testkit::kSampleActorLine);
    for (auto end = guitest::Clock::now() + guitest::kPatience;
         window != 0 && guitest::Clock::now() < end && (actor.count != actorArea || text.count != ink);) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        int width = 0, height = 0;
        const Window current = guitest::FocusWindowOf(display, pid);
        XImage* image = current != 0 ? guitest::ReadWindow(display, current, width, height) : nullptr;
        if (!image) break;  // the game has ended
        guitest::WriteScreenshot(image, width, height, guitest::ArtefactPath("talking_actor.bmp"));
        actor = {};
        text = {};
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const unsigned long p = XGetPixel(image, x, y) & 0xFFFFFF;
                if (p == SampleRgb(testkit::kSampleActorColour)) actor.Add(x, y);
                if (p == SampleRgb(testkit::kSampleTextColour)) text.Add(x, y);
            }
        XDestroyImage(image);
    }
    EXPECT_EQ(guitest::WaitForEnd(pid), 0) << guitest::ReadText(folder + "/stderr.txt");
    XCloseDisplay(display);

    EXPECT_EQ(actor.count, actorArea) << guitest::ReadText(folder + "/" + kGame + ".log");
    EXPECT_EQ(text.count, ink);
    // The line is above the actor, centred over it.
    EXPECT_LT(text.bottom, actor.top);
    EXPECT_LE(std::abs((text.left + text.right) / 2 - (actor.left + actor.right) / 2), 8)
        << text.left << ".." << text.right << " over " << actor.left << ".." << actor.right;
}

}  // namespace
