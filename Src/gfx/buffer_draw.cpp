#include "gfx/buffer_draw.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "core/error_report.h"
#include "gfx/virtual_screens.h"
#include "gfx/wiz_draw.h"
#include "gfx/wiz_image.h"

namespace {

constexpr int kColumns = kBufferPitch;

// Byte offset of visible-area column x, band row row, in a screen's buffers.
int64_t PixelOffset(const VirtualScreen& vs, int x, int row) {
    return int64_t{vs.xOffset} + int64_t{kBufferPitch} * row + x;
}

// The band row of logical row y on a screen that holds it.
int BandRow(const VirtualScreen& vs, int32_t y) {
    return static_cast<int>(int64_t{y} - vs.top);
}

// One past the lowest logical row that a band holds.
int64_t BandsBottom() {
    int64_t bottom = 0;
    for (int n = 0; n < 3; ++n) {
        const VirtualScreen& vs = GetVirtualScreen(n);
        if (vs.height > 0) bottom = std::max(bottom, int64_t{vs.top} + vs.height);
    }
    return bottom;
}

// Rows top .. bottom - 1 of columns left .. right - 1 filled with value.
void FillRows(uint8_t* buffer, const VirtualScreen& vs, int left, int right, int top, int bottom,
              uint8_t value) {
    for (int row = top; row < bottom; ++row)
        std::memset(buffer + PixelOffset(vs, left, row), value, static_cast<size_t>(right - left));
}

}  // namespace

void DrawBufferBox(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t colour) {
    const int screen = FindVirtScreen(y1);
    if (screen < 0) return;
    const VirtualScreen& vs = GetVirtualScreen(screen);
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    if (x1 > kColumns - 1 || int64_t{x2} + 1 < 0) return;
    // Columns left .. right - 1, band rows top .. bottom - 1. The corners may
    // have been swapped, so the top is held to the band as well as the bottom.
    const int left = std::max(x1, 0);
    const int right = static_cast<int>(std::min<int64_t>(int64_t{x2} + 1, kColumns));
    const int top = std::max(BandRow(vs, y1), 0);
    const int bottom =
        static_cast<int>(std::min<int64_t>(int64_t{y2} + 1 - vs.top, static_cast<int64_t>(vs.height)));
    MarkDirtyRect(screen, left, right - 1, top, bottom, 0);

    if ((colour < 0 || colour > 256) && screen != 0) DRISKERROR("Special colors only to main window");

    uint8_t* pixels = ScreenPixels(screen);
    uint8_t* background = ScreenBackground(screen);
    const int width = right - left;
    const int rows = bottom - top;
    if (!pixels || rows <= 0) return;
    if (colour == kColourCopyBox || colour == kColourRestoreRows) {
        if (background)
            CopyBufferBox(pixels + PixelOffset(vs, left, top), background + PixelOffset(vs, left, top), width,
                          rows);
        return;
    }
    if (colour == kColourSaveRows) {
        if (background)
            CopyBufferBox(background + PixelOffset(vs, left, top), pixels + PixelOffset(vs, left, top), width,
                          rows);
        return;
    }
    const auto value = static_cast<uint8_t>(colour & 0xFF);
    FillRows(pixels, vs, left, right, top, bottom, value);
    if ((colour & kColourAlsoBackground) && background)
        FillRows(background, vs, left, right, top, bottom, value);
}

void PutBufferPixel(int32_t x, int32_t y, int32_t colour) {
    if (x < 0 || x >= kColumns || y < 0) return;
    const int screen = FindVirtScreen(y);
    if (screen < 0) return;
    const VirtualScreen& vs = GetVirtualScreen(screen);
    const int row = BandRow(vs, y);
    MarkDirtyRect(screen, x, x, row, row + 1, 0);
    uint8_t* pixels = ScreenPixels(screen);
    uint8_t* background = ScreenBackground(screen);
    if (!pixels) return;
    const int64_t at = PixelOffset(vs, x, row);
    if (colour == kColourSaveRows) {
        if (background) background[at] = pixels[at];
    } else if (colour == kColourRestoreRows) {
        if (background) pixels[at] = background[at];
    } else {
        pixels[at] = static_cast<uint8_t>(colour & 0xFF);
        if ((colour & kColourAlsoBackground) && background) background[at] = pixels[at];
    }
}

int32_t GetBufferPixel(int32_t which, int32_t x, int32_t y) {
    if (x < 0 || x >= kColumns || y < 0) return -1;
    const int screen = FindVirtScreen(y);
    if (screen < 0) return -1;
    const VirtualScreen& vs = GetVirtualScreen(screen);
    const uint8_t* buffer = which == 0 ? ScreenPixels(screen) : ScreenBackground(screen);
    if (!buffer) return -1;
    return buffer[PixelOffset(vs, x, BandRow(vs, y))];
}

void DrawBufferLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t step, int32_t mode,
                    int32_t value) {
    if (mode == kLineModeImage) {
        WalkBufferLine(
            x1, y1, x2, y2, step,
            [value](int32_t x, int32_t y) { DrawWiz(value, 0, x, y, 0, 0, nullptr, 0, nullptr); },
            [value](bool alongX) { return alongX ? GetWizWidth(value, 0) : GetWizHeight(value, 0); });
        return;
    }
    WalkBufferLine(x1, y1, x2, y2, step, [value](int32_t x, int32_t y) { PutBufferPixel(x, y, value); });
}

void WalkBufferLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t step,
                    const LinePointVisitor& visit, const LineImageReach& imageReach) {
    const bool xMajor = std::llabs(int64_t{x2} - x1) >= std::llabs(int64_t{y2} - y1);
    LineWindow window{0, kColumns - 1, 0, BandsBottom() - 1};
    // An image drawn at a point left of or above the screen can still reach
    // into it: its points are visited from as far out as it is wide or high.
    if (imageReach && (x1 != x2 || y1 != y2)) {
        const int64_t lo = 1 - std::max<int64_t>(imageReach(xMajor), 1);
        if (xMajor) {
            window.xLo = lo;
        } else {
            window.yLo = lo;
            window.yHi = int64_t{GetVirtualScreen(0).height} - 1;
        }
    }
    WalkBufferLineIn(x1, y1, x2, y2, step, window, visit);
}

void WalkBufferLineIn(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t step, const LineWindow& window,
                      const LinePointVisitor& visit) {
    visit(x1, y1);
    // The walk: per iteration k = 0 .. length both error terms grow by their
    // axis' distance, and an axis moves one step when its term passes the
    // length. The longer axis therefore moves at every k from 1 on, the
    // shorter one m(k) = ceil((k + 1) d / length) - 1 times up to k. Every
    // step-th move is plotted, and the last iteration always. Points are
    // worked out from k, so that only the iterations whose longer axis lies
    // in the window are visited, however far apart the ends are.
    const int64_t dx = std::llabs(int64_t{x2} - x1), dy = std::llabs(int64_t{y2} - y1);
    const int64_t length = std::max(dx, dy);
    if (length == 0) return;
    const int64_t every = step == 0 ? 1 : std::llabs(int64_t{step});
    const bool xMajor = dx >= dy;
    const int64_t a0 = xMajor ? x1 : y1, b0 = xMajor ? y1 : x1;
    const int64_t sa = (xMajor ? x2 > x1 : y2 > y1) ? 1 : -1;
    const int64_t sb = (xMajor ? y2 > y1 : x2 > x1) ? 1 : -1;
    const int64_t db = xMajor ? dy : dx;
    const int64_t lo = xMajor ? window.xLo : window.yLo, hi = xMajor ? window.xHi : window.yHi;
    const int64_t kFirst = std::max<int64_t>(1, sa > 0 ? lo - a0 : a0 - hi);
    const int64_t kLast = std::min(length, sa > 0 ? hi - a0 : a0 - lo);
    for (int64_t k = kFirst; k <= kLast; ++k) {
        if ((k - 1) % every != 0 && k != length) continue;
        const auto reach = static_cast<__int128>(k + 1) * db;
        const int64_t m = db == 0 ? 0 : static_cast<int64_t>((reach + length - 1) / length) - 1;
        const int64_t a = a0 + sa * k, b = b0 + sb * m;
        // Both lie between the two ends, so they fit 32 bits.
        const auto x = static_cast<int32_t>(xMajor ? a : b), y = static_cast<int32_t>(xMajor ? b : a);
        visit(x, y);
    }
}

void GetScreenBitmap(BitmapRef& ref, bool background) {
    SetCurrentVirtScreen(0);
    const VirtualScreen& vs = GetVirtualScreen(0);
    uint8_t* buffer = background ? ScreenBackground(0) : ScreenPixels(0);
    ref.pixels = buffer ? buffer + vs.xOffset : nullptr;
    ref.width = static_cast<int32_t>(vs.width);
    ref.height = static_cast<int32_t>(vs.height);
}

void ShowScreenRect(Rect r, bool markOnly) {
    const VirtualScreen& vs = GetVirtualScreen(0);
    Rect band;
    SetRectFromSize(band, static_cast<int32_t>(vs.width), static_cast<int32_t>(vs.height));
    if (IsRectEmpty(band) || !ClipRect(r, band)) return;
    if (markOnly)
        MarkDirtyRect(0, r.left, r.right, r.top, r.bottom + 1, 0);
    else
        RestoreBackgroundRect(r.left, r.top, r.right, r.bottom);
}
