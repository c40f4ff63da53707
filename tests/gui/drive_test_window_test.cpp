// Under a real X display (the test runs through xvfb-run): the drive-speed
// test's progress window, a modeless FLTK window whose bar fills in blue
// from the left as the progress messages come; a screenshot at 50% is kept
// in the build folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "platform/dialog_sink.h"
#include "platform/fltk_dialog.h"
#include "system/dialogs.h"
#include "tests/gui/x11_screenshot.h"

namespace {

constexpr int kDialog = 4060;
constexpr unsigned long kBlue = 0x0000FF;

// The longest run of blue pixels in any row of the window (0 when it cannot
// be read), and the window's width.
int LongestBlueRun(unsigned long window, int* width) {
    Display* display = guitest::OpenTestDisplay();
    if (!display) return 0;
    int longest = 0;
    XWindowAttributes a;
    if (XGetWindowAttributes(display, window, &a)) {
        *width = a.width;
        if (XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(a.width),
                                      static_cast<unsigned>(a.height), AllPlanes, ZPixmap)) {
            for (int y = 0; y < a.height; ++y) {
                int run = 0;
                for (int x = 0; x < a.width; ++x) {
                    run = (XGetPixel(image, x, y) & 0xFFFFFF) == kBlue ? run + 1 : 0;
                    longest = std::max(longest, run);
                }
            }
            XDestroyImage(image);
        }
    }
    XCloseDisplay(display);
    return longest;
}

TEST(DriveTestWindowTest, TheBarFillsToThePercentage) {
    ASSERT_TRUE(guitest::OpenWhileConnected(platform::OpenFltkDisplay))
        << "needs an X display (run through xvfb-run)";
    const platform::ModelessSink* previous = platform::SetModelessSink(platform::FltkModelessSink());
    ASSERT_TRUE(OpenDriveTestDialog());
    const unsigned long window = platform::ModelessDialogX11Id(kDialog);
    ASSERT_NE(window, 0u);

    // The bar spans the window less its 12-pixel margins; its fill lies
    // inside a 2-pixel border.
    // The window is read until the bar shows the percentage (a busy machine
    // may take a while to draw it), for up to a minute.
    for (int percent : {50, 100}) {
        SetDriveTestProgress(percent);
        int run = -1, inner = 0;
        for (auto end = std::chrono::steady_clock::now() + guitest::kPatience;
             std::chrono::steady_clock::now() < end && run != inner * percent / 100;) {
            platform::PumpFltk(50);
            int width = 0;
            run = LongestBlueRun(window, &width);
            inner = width - 2 * 12 - 2 * 2;
        }
        if (percent == 50) {
            EXPECT_GE(guitest::SaveWindowScreenshot(window, "dialog_drive_test.bmp"), 3);
        }
        EXPECT_EQ(run, inner * percent / 100) << percent;
    }
    CloseDriveTestDialog();
    EXPECT_EQ(platform::ModelessDialogX11Id(kDialog), 0u);
    platform::SetModelessSink(previous);
}

}  // namespace
