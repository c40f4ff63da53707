// Under a real X display: the disc programs' error box and Yes/No question,
// drawn by FLTK with their icons (a screenshot of each is kept), answered
// with the keys a player uses.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "frontend/common/front_end_main.h"
#include "frontend/common/message_box.h"
#include "platform/dialog_sink.h"
#include "platform/fltk_dialog.h"
#include "tests/gui/x11_screenshot.h"

namespace {

using Clock = std::chrono::steady_clock;

// Pixels of the window within a little of the colour.
int PixelsNear(unsigned long window, int red, int green, int blue) {
    Display* display = guitest::OpenTestDisplay();
    if (!display) return 0;
    int width = 0, height = 0, count = 0;
    if (XImage* image = guitest::ReadWindow(display, window, width, height)) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const unsigned long p = XGetPixel(image, x, y);
                // Reads the pixel as 8-bit red, green and blue in bits 16–23, 8–15 and 0–7, and
                // counts it when every channel is within 15 of the target; e.g. 0xC01E28 gives
                // 192, 30 and 40 against the error icon's 200, 30, 30, so it counts.
                count += std::abs(int((p >> 16) & 0xFF) - red) < 16 &&
                         std::abs(int((p >> 8) & 0xFF) - green) < 16 && std::abs(int(p & 0xFF) - blue) < 16;
            }
        XDestroyImage(image);
    }
    XCloseDisplay(display);
    return count;
}

// The window's title.
std::string TitleOf(unsigned long window) {
    Display* display = guitest::OpenTestDisplay();
    if (!display) return "?";
    char* name = nullptr;
    // An untitled window gives an empty string, which tests compare against; "?" is kept for no
    // display.
    std::string title = XFetchName(display, window, &name) && name ? name : "";
    if (name) XFree(name);
    XCloseDisplay(display);
    return title;
}

// What the timer found in the box, and the key it then pressed.
struct KeyRun {
    const char* shot;
    const char* key;
    int red, green, blue;  // the icon's colour
    Clock::time_point giveUpAt;
    bool drawn = false;
    int iconPixels = 0;
    std::string title = "?";
    bool pressed = false;
};

// Runs as a timer in the dialog's own loop and retries every 50 ms until the innermost dialog
// gives a screenshot of three or more colours, or giveUpAt passes.
void PressKey(void* data) {
    auto* run = static_cast<KeyRun*>(data);
    const unsigned long window = platform::InnermostDialogX11Id();
    // A window id of 0 skips the screenshot, so drawn stays false.
    run->drawn = window && guitest::SaveWindowScreenshot(window, run->shot) >= 3;
    if (!run->drawn && Clock::now() < run->giveUpAt) {
        platform::RunInDialogLoopAfter(50, PressKey, run);
        return;
    }
    if (!window) return;
    // Icon and title are read before the key, because the key closes the window.
    run->iconPixels = PixelsNear(window, run->red, run->green, run->blue);
    run->title = TitleOf(window);
    const std::string command = "xdotool key --window " + std::to_string(window) + " " + run->key;
    run->pressed = std::system(command.c_str()) == 0;
}

class MessageBoxGuiTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(guitest::OpenWhileConnected(platform::OpenFltkDisplay))
            << "needs an X display (run through xvfb-run)";
        previous_ = platform::SetDialogSink(platform::ShowFltkDialog);
    }
    void TearDown() override { platform::SetDialogSink(previous_); }

    static KeyRun Run(const char* shot, const char* key, bool error) {
        // The icon colour looked for is reddish (200, 30, 30) for the error box and bluish (30,
        // 80, 200) for the question; the flags that follow keep their defaults.
        KeyRun run{shot,
                   key,
                   error ? 200 : 30,
                   error ? 30 : 80,
                   error ? 30 : 200,
                   Clock::now() + guitest::kPatience};
        return run;
    }

    platform::DialogSink previous_ = nullptr;
};

// With a display a disc program starts, and its boxes go through FLTK.
TEST_F(MessageBoxGuiTest, AProgramStartsWithTheFltkDialogs) {
    // Cleared first so that the sink seen afterwards can only come from StartFrontEnd;
    // SetDialogSink answers the previous sink, which is compared, and TearDown restores the
    // original.
    platform::SetDialogSink(nullptr);
    char name[] = "/media/disc/launcher";
    char* argv[] = {name, nullptr};
    ASSERT_TRUE(guitest::OpenWhileConnected([&] { return frontend::StartFrontEnd(1, argv); }));
    EXPECT_EQ(platform::SetDialogSink(platform::ShowFltkDialog), platform::ShowFltkDialog);
}

TEST_F(MessageBoxGuiTest, TheErrorBoxShowsItsIconAndEndsWithEnter) {
    KeyRun run = Run("message_error.bmp", "Return", true);
    // The timer is set before ShowErrorBox because that call blocks in the dialog loop until the
    // pressed key ends it.
    platform::RunInDialogLoopAfter(200, PressKey, &run);
    frontend::ShowErrorBox("Unable to start program \\setup\\setup.exe\nUsing working directory \\setup");
    EXPECT_TRUE(run.drawn);
    EXPECT_TRUE(run.pressed);
    EXPECT_GT(run.iconPixels, 100);
    EXPECT_EQ(run.title, "");
    // A zero id after return shows no dialog was left open.
    EXPECT_EQ(platform::InnermostDialogId(), 0);
}

TEST_F(MessageBoxGuiTest, TheQuestionAnswersYesToEnterAndNoToEscapeAndN) {
    struct Case {
        const char* key;
        bool yes;
    } cases[] = {{"Return", true}, {"Escape", false}, {"n", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // A fresh KeyRun each case, so nothing found in an earlier box carries over.
        KeyRun run = Run("message_question.bmp", c.key, false);
        platform::RunInDialogLoopAfter(200, PressKey, &run);
        EXPECT_EQ(frontend::AskYesNo("Install", "Do you want to install the game now?"), c.yes);
        EXPECT_TRUE(run.drawn);
        EXPECT_TRUE(run.pressed);
        EXPECT_GT(run.iconPixels, 100);
        EXPECT_EQ(run.title, "Install");
    }
}

}  // namespace
