// Under a real X display (the test runs through xvfb-run): the sample game
// runs in its window with QuickScreenShot set; an '=' typed into the window
// writes "C:\SCRN0001.PCX" into the folder that stands for drive C, and the
// picture in it is the room the game shows, its sun drawn from the room's
// object table where the object stands. The file is kept as an artefact.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/profile_file.h"
#include "testkit/game_files.h"
#include "testkit/pcx_reader.h"
#include "testkit/test_env.h"
#include "tests/gui/sample_window.h"

// Xlib last: its macros (None, Status, ...) clash with the names above.
// clang-format off
#include "tests/gui/game_window.h"
#include "tests/gui/x11_screenshot.h"
#include <X11/keysym.h>
// clang-format on

namespace {

namespace fs = std::filesystem;

constexpr char kGame[] = "shotgame";

// Whether the window shows the room and its sun in its top left corner at
// zoom 1, where nothing moves over it, in the room's own colours.
bool ShowsTheRoom(XImage* image) {
    for (int y = 0; y < 480; y += 7) {
        if (y >= testkit::kSampleStageTop && y <= testkit::kSampleStageBottom) continue;
        if (y >= testkit::kSampleSpriteTop && y <= testkit::kSampleSpriteBottom) continue;
        for (int x = 0; x < 640; x += 5)
            if ((XGetPixel(image, x, y) & 0xFFFFFF) != guitest::SampleRgb(testkit::SampleSceneColourAt(x, y)))
                return false;
    }
    return true;
}

TEST(QuickScreenShotGuiTest, TypedEqualsSignWritesTheRoomAsPCXOnDriveC) {
    const std::string folder = guitest::WriteSampleGameFolder("quick_screenshot", kGame);
    const std::string windir = folder + "/windows";
    ASSERT_TRUE(platform::ProfileWrite(windir + "/zvgames.ini", kGame, "QuickScreenShot", "1"));
    const fs::path shot = fs::path(windir) / "drive_c" / "SCRN0001.PCX";

    Display* display = guitest::OpenTestDisplay();
    ASSERT_NE(display, nullptr) << "needs an X display (run through xvfb-run)";
    XSetErrorHandler(guitest::IgnoreXError);
    const pid_t pid = guitest::StartGame(folder, kGame, windir);
    ASSERT_GT(pid, 0);

    // The game's log shows its second second: the boot script entered the
    // room in the first frame. A busy machine may run few frames in that
    // time: the key is typed once the window shows the room.
    const Window window = guitest::WaitForLogWithFocus(display, pid, folder + "/" + kGame + ".log", "tick 2");
    EXPECT_NE(window, 0u) << "the game's window did not show";
    if (window != 0) {
        bool shown = false;
        Window current = window;
        for (auto end = guitest::Clock::now() + guitest::kPatience;
             !shown && guitest::Clock::now() < end;) {
            int width = 0, height = 0;
            current = guitest::FocusWindowOf(display, pid);
            XImage* image = current != 0 ? guitest::ReadWindow(display, current, width, height) : nullptr;
            if (!image) break;  // the game has ended
            shown = width >= 640 && height >= 480 && ShowsTheRoom(image);
            XDestroyImage(image);
            if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        EXPECT_TRUE(shown) << "the window did not show the room";
        guitest::TypeKey(display, current, XK_equal);
        for (auto end = guitest::Clock::now() + guitest::kPatience;
             !fs::exists(shot) && guitest::Clock::now() < end;)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(guitest::WaitForEnd(pid), 0) << guitest::ReadText(folder + "/stderr.txt");
    XCloseDisplay(display);

    ASSERT_TRUE(fs::exists(shot)) << "no screenshot in " << shot.parent_path();
    const char* artefacts = std::getenv("BRELT_ARTEFACT_DIR");
    fs::copy_file(shot, fs::path(artefacts ? artefacts : ".") / "quick_screenshot.pcx",
                  fs::copy_options::overwrite_existing);

    const testkit::PCXPicture picture = testkit::DecodePCX(testkit::ReadFileBytes(shot.string()));
    ASSERT_EQ(picture.width, 640);
    ASSERT_EQ(picture.height, 480);
    ASSERT_TRUE(picture.paletteMarked);
    ASSERT_EQ(picture.palette.size(), 768u);
    const testkit::Bytes palette = testkit::SampleRoomPalette();
    auto shotRgb = [&](int x, int y) {
        const uint8_t index = picture.pixels[static_cast<size_t>(y) * 640 + x];
        return std::vector<int>{picture.palette[3 * index], picture.palette[3 * index + 1],
                                picture.palette[3 * index + 2]};
    };
    auto paletteRgb = [&](int colour) {
        return std::vector<int>{palette[3 * colour], palette[3 * colour + 1], palette[3 * colour + 2]};
    };
    for (int y = 0; y < 480; y += 7) {
        // The actor walks and talks there.
        if (y >= testkit::kSampleStageTop && y <= testkit::kSampleStageBottom) continue;
        // Its sprites move there.
        if (y >= testkit::kSampleSpriteTop && y <= testkit::kSampleSpriteBottom) continue;
        for (int x = 0; x < 640; x += 5)
            ASSERT_EQ(shotRgb(x, y), paletteRgb(testkit::SampleSceneColourAt(x, y))) << x << "," << y;
    }
    // The sun, every pixel of its object's place.
    ASSERT_EQ(shotRgb(testkit::kSampleSunLeft + testkit::kSampleSunSize / 2,
                      testkit::kSampleSunTop + testkit::kSampleSunSize / 2),
              paletteRgb(testkit::kSampleSunColour));
    for (int y = testkit::kSampleSunTop; y < testkit::kSampleSunTop + testkit::kSampleSunSize; ++y)
        for (int x = testkit::kSampleSunLeft; x < testkit::kSampleSunLeft + testkit::kSampleSunSize; ++x)
            ASSERT_EQ(shotRgb(x, y), paletteRgb(testkit::SampleSceneColourAt(x, y))) << x << "," << y;
}

}  // namespace
