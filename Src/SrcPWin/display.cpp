// The display: the back buffer that the screen copy fills, handed to the
// presenter, which shows it in the main window (or keeps it, headless).
// Until the display's start-up chooses a back end, the speed test answers a
// fixed, comfortable pass count at once instead of spinning for a second.
#include "SrcPWin/display.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "SrcPWin/display_mode.h"
#include "SrcPWin/main_window.h"
#include "SrcPWin/screen_copy.h"
#include "gfx/palettes.h"
#include "gfx/virtual_screens.h"
#include "platform/presenter.h"

namespace {

constexpr int kPaletteBytes = 768;

struct DisplayState {
    uint8_t palette[kPaletteBytes] = {};
    int handOvers = 0;
    uint8_t back[kBackBufferWidth * kBackBufferHeight] = {};
    bool started = false;
};

DisplayState g_display;

}  // namespace

bool InitDisplay() {
    if (g_display.started) return true;
    LoadDirectDraw();
    g_display.started = true;
    return true;
}

void DeinitDisplay() {
    if (!g_display.started) return;
    g_display.started = false;
    ReleaseDirectDraw();
}

int RunDisplaySpeedPasses() {
    return 60;
}

void SetDisplayPalette(const uint8_t* colours, int first, int last, int refreshTables) {
    first = std::max(first, 0);
    last = std::min(last, kPaletteBytes / 3 - 1);
    if (first <= last)
        std::memcpy(g_display.palette + 3 * first, colours + 3 * first,
                    static_cast<size_t>(3 * (last - first + 1)));
    ++g_display.handOvers;
    if (refreshTables && SmoothingOn()) BuildSmoothingTables(g_display.palette);
    platform::SetPresenterPalette(g_display.palette, first, last);
    // The window's colours changed everywhere: paint all of it again.
    RepaintWindow();
}

void CopyBuffersToVideo() {
    StripsToRects(0);
    StripsToRects(2);
    UpdateBackBuffer(BackBuffer{g_display.back, nullptr, false});
    platform::PictureRect rects[kMaxDirtyRects];
    const int count = DirtyRectCount();
    for (int i = 0; i < count; ++i) {
        const DirtyRect& r = DirtyRects()[i];
        rects[i] = platform::PictureRect{r.left, r.top, r.right, r.bottom};
    }
    platform::PresentRects(g_display.back, rects, count, ZoomX(), ZoomY());
}

void RefreshScreen() {
    ClearDirtyRects();
    const VirtualScreen& vs = GetVirtualScreen(0);
    RestoreBackgroundRect(0, 0, static_cast<int>(vs.width), static_cast<int>(vs.height));
    UpdatePalette();
    CopyBuffersToVideo();
}

void RepaintWindow() {
    int width = 0, height = 0;
    platform::ClientSize(&width, &height);
    platform::PaintRect(0, 0, width, height, ZoomX(), ZoomY());
}

void WriteWindowPictureOnRequest() {
    if (const char* path = std::getenv("BRELT_WINDOW_PICTURE"); path && *path)
        platform::WritePresentedPicture(path);
}

const uint8_t* LastDisplayPalette() {
    return g_display.palette;
}

int DisplayPaletteHandOvers() {
    return g_display.handOvers;
}

void ResetDisplay() {
    std::memset(g_display.palette, 0, sizeof g_display.palette);
    std::memset(g_display.back, 0, sizeof g_display.back);
    g_display.handOvers = 0;
    g_display.started = false;
    ResetDisplayModeSwitch();
    ResetScreenCopy();
    platform::ResetPresenter();
}
