// Under a real X display (the test runs through xvfb-run): the picture the
// presenter shows at zoom 2 reaches the window, read back from the X server.
// The window's contents are kept as a screenshot in the build folder.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/presenter.h"
#include "platform/window.h"
#include "tests/gui/x11_screenshot.h"

namespace {

constexpr int kZoom = 2;

uint8_t ColourAt(int x, int y) {
    if (x >= 280 && x < 360 && y >= 200 && y < 280) return 3;
    return y < 300 ? 1 : 2;
}

// Where the window's picture differs from ColourAt through the palette rgb,
// each point zoomed and the whole centred; "" when it does not.
std::string PictureTrouble(XImage* image, int width, int height, const uint8_t (&rgb)[4][3]) {
    const int ox = (width - 640 * kZoom) / 2, oy = (height - 480 * kZoom) / 2;
    for (int y = 0; y < 480; y += 9)
        for (int x = 0; x < 640; x += 11)
            for (int k = 0; k < kZoom * kZoom; ++k) {
                const unsigned long p =
                    XGetPixel(image, ox + x * kZoom + k % kZoom, oy + y * kZoom + k / kZoom);
                const uint8_t* want = rgb[ColourAt(x, y)];
                const int got[3] = {int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF)};
                if (got[0] != want[0] || got[1] != want[1] || got[2] != want[2]) {
                    char text[96];
                    std::snprintf(text, sizeof text, "%d,%d: %02X%02X%02X, not %02X%02X%02X", x, y, got[0],
                                  got[1], got[2], want[0], want[1], want[2]);
                    return text;
                }
            }
    return "";
}

// Reads the window's events for ms; a paint event presents the picture
// again, as the window procedure does.
void PumpFor(int ms, const std::function<void()>& paint) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    platform::WindowEvent e;
    while (std::chrono::steady_clock::now() < end) {
        while (platform::PollWindowEvent(&e))
            if (e.kind == platform::WindowEventKind::kPaint) paint();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

TEST(WindowPictureGuiTest, ZoomedPictureReachesTheWindow) {
    ASSERT_TRUE(guitest::OpenWhileConnected(platform::OpenWindowSystem));
    ASSERT_FALSE(platform::Headless()) << "needs an X display (run through xvfb-run)";
    ASSERT_TRUE(platform::CreateMainWindow("window picture"));
    platform::PlaceMainWindow(0, 0, 640 * kZoom, 480 * kZoom);
    platform::ShowMainWindow();

    uint8_t colours[768] = {};
    const uint8_t rgb[4][3] = {{0, 0, 0}, {0x30, 0x60, 0xC0}, {0x20, 0x90, 0x30}, {0xE0, 0x40, 0x20}};
    for (int c = 0; c < 4; ++c)
        for (int k = 0; k < 3; ++k) colours[3 * c + k] = rgb[c][k];
    platform::SetPresenterPalette(colours, 0, 255);
    std::vector<uint8_t> back(640 * 480);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) back[y * 640 + x] = ColourAt(x, y);
    const platform::PictureRect whole{0, 0, 639, 479};
    const auto present = [&] { platform::PresentRects(back.data(), &whole, 1, kZoom, kZoom); };
    present();

    Display* display = guitest::OpenTestDisplay();
    ASSERT_NE(display, nullptr);
    // The window shows and the picture reaches the server soon; a busy
    // machine may take a while. The window is read (looked up anew: the
    // first picture may make SDL make it anew) until it shows the picture.
    XImage* image = nullptr;
    int width = 0, height = 0;
    std::string trouble = "the window could not be read";
    for (auto end = std::chrono::steady_clock::now() + guitest::kPatience;
         !trouble.empty() && std::chrono::steady_clock::now() < end;) {
        PumpFor(50, present);
        const Window window = platform::MainWindowX11Id();
        XWindowAttributes attributes;
        if (window == 0 || !XGetWindowAttributes(display, window, &attributes) ||
            attributes.map_state != IsViewable)
            continue;
        platform::ClientSize(&width, &height);
        if (image) XDestroyImage(image);
        image = XGetImage(display, window, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height),
                          AllPlanes, ZPixmap);
        if (image) trouble = PictureTrouble(image, width, height, rgb);
    }
    ASSERT_NE(image, nullptr);
    guitest::WriteScreenshot(image, width, height, guitest::ArtefactPath("window_zoom2.bmp"));
    EXPECT_EQ(trouble, "");
    XDestroyImage(image);
    XCloseDisplay(display);
    platform::CloseWindowSystem();
}

}  // namespace
