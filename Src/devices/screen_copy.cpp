// Dirty strips to rectangles, and the copy of those rectangles into the back
// buffer (plain or smoothed to 16-bit colour).
#include "devices/screen_copy.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/error_report.h"
#include "devices/display.h"
#include "gfx/pixel_kernels.h"
#include "gfx/virtual_screens.h"
#include "script/system_vars.h"
#include "script/variables.h"

namespace {

constexpr int kWeightSum = 64;
// Virtual screens 0..3.
constexpr int kScreenCount = 4;

struct ScreenCopyState {
    DirtyRect rects[kMaxDirtyRects] = {};
    int count = 0;
    bool smoothing = false;
    bool smoothDark = false;
    int darkThreshold = kDefaultDarkThreshold;
    int mulA = kDefaultSmoothMulA;
    int mulB = kDefaultSmoothMulB;
    uint16_t table555[256] = {};
    // Per colour, the weighted red, green and blue side by side in one word
    // (w x red) << 32 | (w x green) << 16 | (w x blue), for w = A and w = B:
    // five weighted colours sum to at most 64 x 255 per field, so the fields
    // never carry into each other, and a pixel takes five lookups.
    uint64_t tableA[256] = {};
    uint64_t tableB[256] = {};
    uint8_t plain[256] = {};
};

ScreenCopyState g_copy;

// A run of merged strips while StripsToRects walks the screen.
struct StripRun {
    bool open = false;
    int left = 0, right = 0, top = 0, bottom = 0;
};

}  // namespace

void ClearDirtyRects() {
    g_copy.count = 0;
}

void AddDirtyRect(int screen, int left, int top, int right, int bottom, bool clip) {
    if (g_copy.count >= kMaxDirtyRects) return;
    if (clip) {
        const VirtualScreen& vs = GetVirtualScreen(screen);
        left = std::max(left, 0);
        top = std::max(top, 0);
        right = std::min(right, static_cast<int>(vs.width) - 1);
        bottom = std::min(bottom, static_cast<int>(vs.height) - 1);
    }
    g_copy.rects[g_copy.count++] = DirtyRect{screen, left, top, right, bottom};
}

int DirtyRectCount() {
    return g_copy.count;
}

const DirtyRect* DirtyRects() {
    return g_copy.rects;
}

bool StripsToRects(int screen) {
    const VirtualScreen& vs = GetVirtualScreen(screen);
    if (vs.height == 0) return false;
    int tops[kNumStrips], bottoms[kNumStrips];
    for (int s = 0; s < kNumStrips; ++s) {
        tops[s] = static_cast<int>(vs.dirtyTop[s]);
        bottoms[s] = static_cast<int>(vs.dirtyBottom[s]);
    }
    // Every strip is read once: all are clean from here on.
    SetAllStripBounds(screen, static_cast<int>(vs.height), 0);
    const int before = g_copy.count;
    StripRun run;
    auto add = [&] { AddDirtyRect(screen, run.left, run.top, run.right, run.bottom, true); };
    auto start = [&](int x, int t, int b) { run = StripRun{true, x, x + kStripWidth - 1, t, b}; };

    if (GetGlobalVar(kVarDisplay126) != 0) {
        for (int s = 0; s < kNumStrips; ++s) {
            const int x = s * kStripWidth, t = tops[s], b = bottoms[s];
            if (t > b) continue;
            if (!run.open) {
                start(x, t, b);
            } else {
                run.right = x + kStripWidth - 1;
                run.top = std::min(run.top, t);
                run.bottom = std::max(run.bottom, b);
            }
        }
        if (run.open) add();
        return g_copy.count > before;
    }

    int up = -12, down = 12;
    for (int s = 0; s < kNumStrips; ++s) {
        const int x = s * kStripWidth, t = tops[s], b = bottoms[s];
        if (t > b) {
            if (run.open) {
                add();
                run.open = false;
            }
            continue;
        }
        if (!run.open) {
            start(x, t, b);
            up = -12;
            down = 12;
            continue;
        }
        const int dt = t - run.top, db = b - run.bottom;
        bool grow;
        if (dt == 0 && db == 0) {
            grow = true;
        } else if (dt <= 0 && db >= 0) {
            grow = !(dt < up || db > down);
            if (grow) {
                up -= dt;
                down -= db;
            }
        } else if (dt >= 0 && db <= 0) {
            grow = dt < 8 && db > -8;
        } else {
            grow = false;
        }
        if (grow) {
            run.right += kStripWidth;
            run.top = std::min(run.top, t);
            run.bottom = std::max(run.bottom, b);
        } else {
            // The slack budgets carry over to the new run.
            add();
            start(x, t, b);
        }
    }
    if (run.open) add();
    return g_copy.count > before;
}

namespace {

// Back-buffer row that shows absolute picture row y.
int BackRow(int y, bool bottomUp) {
    return bottomUp ? kBackBufferHeight - 1 - y : y;
}

// Copies rows of width bytes. The rectangles from the strips are whole
// strips wide, and most are narrow: a row of 8, 16, ... 64 bytes goes as one
// copy of a known size, inlined, instead of a library call per row.
template <int kWidth>
void CopyFixedRows(uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* src, ptrdiff_t srcPitch, int rows) {
    for (; rows > 0; --rows, dst += dstPitch, src += srcPitch) std::memcpy(dst, src, kWidth);
}

void CopyRows(uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* src, ptrdiff_t srcPitch, int width, int rows) {
    switch (width) {
        case 8:
            return CopyFixedRows<8>(dst, dstPitch, src, srcPitch, rows);
        case 16:
            return CopyFixedRows<16>(dst, dstPitch, src, srcPitch, rows);
        case 24:
            return CopyFixedRows<24>(dst, dstPitch, src, srcPitch, rows);
        case 32:
            return CopyFixedRows<32>(dst, dstPitch, src, srcPitch, rows);
        case 40:
            return CopyFixedRows<40>(dst, dstPitch, src, srcPitch, rows);
        case 48:
            return CopyFixedRows<48>(dst, dstPitch, src, srcPitch, rows);
        case 56:
            return CopyFixedRows<56>(dst, dstPitch, src, srcPitch, rows);
        case 64:
            return CopyFixedRows<64>(dst, dstPitch, src, srcPitch, rows);
        default:
            break;
    }
    for (; rows > 0; --rows, dst += dstPitch, src += srcPitch)
        std::memcpy(dst, src, static_cast<size_t>(width));
}

// Makes r absolute in the plain back buffer (mirrored when it is bottom-up)
// and answers where the rectangle's first row lands: the row for the top of
// the picture, the entry's last row when the buffer is bottom-up. nullptr
// when the rectangle holds no pixel.
uint8_t* PlainTarget(const BackBuffer& back, DirtyRect& r, const VirtualScreen& vs, int& width, int& rows) {
    width = r.right - r.left + 1;
    rows = r.bottom - r.top + 1;
    r.top += static_cast<int32_t>(vs.top);
    r.bottom += static_cast<int32_t>(vs.top);
    if (back.bottomUp) {
        // Written mirrored, so that the picture stays upright.
        const int top = kBackBufferHeight - r.bottom - 1;
        const int bottom = top + std::abs(r.bottom - r.top);
        r.top = top;
        r.bottom = bottom;
    }
    if (width <= 0 || rows <= 0) return nullptr;
    return back.pixels8 + static_cast<ptrdiff_t>(back.bottomUp ? r.bottom : r.top) * kBackBufferWidth +
           r.left;
}

ptrdiff_t PlainPitch(const BackBuffer& back) {
    return back.bottomUp ? -kBackBufferWidth : kBackBufferWidth;
}

void CopyPlain(const BackBuffer& back, DirtyRect& r, const uint8_t* source, const VirtualScreen& vs) {
    const uint8_t* from = source + static_cast<ptrdiff_t>(r.top) * kBufferPitch + r.left;
    int width = 0, rows = 0;
    if (uint8_t* to = PlainTarget(back, r, vs, width, rows))
        CopyRows(to, PlainPitch(back), from, kBufferPitch, width, rows);
}

// CopyPlain of a screen whose pixels all hold colour.
void FillPlain(const BackBuffer& back, DirtyRect& r, uint8_t colour, const VirtualScreen& vs) {
    int width = 0, rows = 0;
    uint8_t* to = PlainTarget(back, r, vs, width, rows);
    if (!to) return;
    const ptrdiff_t pitch = PlainPitch(back);
    if (width == kBackBufferWidth) {
        // Whole rows lie back to back: one fill, which the library does with
        // its block store instead of a vector loop per row.
        uint8_t* first = pitch > 0 ? to : to + (rows - 1) * pitch;
        std::memset(first, colour, static_cast<size_t>(rows) * kBackBufferWidth);
        return;
    }
    for (; rows > 0; --rows, to += pitch) std::memset(to, colour, static_cast<size_t>(width));
}

void CopySmoothed(const BackBuffer& back, DirtyRect& r, const uint8_t* source, const VirtualScreen& vs) {
    // One more pixel on every side, as far as a pixel keeps all four
    // neighbours inside the band.
    const int left = std::max(r.left - 1, 1);
    const int top = std::max(r.top - 1, 1);
    const int right = std::min(r.right + 1, static_cast<int>(vs.width) - 1);
    const int bottom = std::min(r.bottom + 1, static_cast<int>(vs.height) - 1);
    const int absTop = top + static_cast<int>(vs.top);
    const int absBottom = bottom + static_cast<int>(vs.top);
    r.left = left;
    r.right = right;
    if (back.bottomUp) {
        r.top = kBackBufferHeight - absBottom - 1;
        r.bottom = r.top + std::abs(absBottom - absTop);
    } else {
        r.top = absTop;
        r.bottom = absBottom;
    }
    if (right < left || bottom < top) return;
    uint16_t* dst = back.pixels16 + BackRow(absTop, back.bottomUp) * kBackBufferWidth + left;
    ConvertTo16BitSmoothed(dst, source + top * kBufferPitch + left, right - left + 1, bottom - top + 1,
                           back.bottomUp);
}

}  // namespace

void UpdateBackBuffer(const BackBuffer& back, int filledScreen, uint8_t colour) {
    // Each screen's pixels are looked up once: nothing here allocates, so the
    // addresses hold for the whole copy.
    const uint8_t* sources[kScreenCount] = {};
    bool looked[kScreenCount] = {};
    for (int i = 0; i < g_copy.count; ++i) {
        DirtyRect& r = g_copy.rects[i];
        const VirtualScreen& vs = GetVirtualScreen(r.screen);
        if (!looked[r.screen]) {
            looked[r.screen] = true;
            const uint8_t* pixels = ScreenPixels(r.screen);
            sources[r.screen] = pixels ? pixels + vs.xOffset : nullptr;
        }
        const uint8_t* source = sources[r.screen];
        if (!source || vs.height == 0) continue;
        if (g_copy.smoothing && back.pixels16)
            CopySmoothed(back, r, source, vs);
        else if (back.pixels8 && r.screen == filledScreen)
            FillPlain(back, r, colour, vs);
        else if (back.pixels8)
            CopyPlain(back, r, source, vs);
    }
}

void SetSmoothing(bool on, bool smoothDark, int darkThreshold, int mulA, int mulB) {
    g_copy.smoothing = on;
    g_copy.smoothDark = smoothDark;
    g_copy.darkThreshold = darkThreshold;
    if (mulA + mulB * 4 != kWeightSum) {
        DRISKWARNING("Smooth mismatch ((A + B * 4) != (%d))", kWeightSum);
        // The weights must sum to the divisor, or the picture loses
        // brightness: 24 and 10 are the defaults and do.
        mulA = kDefaultSmoothMulA;
        mulB = kDefaultSmoothMulB;
    }
    g_copy.mulA = mulA;
    g_copy.mulB = mulB;
}

bool SmoothingOn() {
    return g_copy.smoothing;
}

void BuildSmoothingTables(const uint8_t* colours) {
    const uint32_t a = static_cast<uint32_t>(g_copy.mulA), b = static_cast<uint32_t>(g_copy.mulB);
    for (int i = 0; i < 256; ++i) {
        const uint32_t red = colours[3 * i], green = colours[3 * i + 1], blue = colours[3 * i + 2];
        g_copy.table555[i] = static_cast<uint16_t>((red >> 3) << 10 | (green >> 3) << 5 | (blue >> 3));
        g_copy.tableA[i] = uint64_t{a * red} << 32 | uint64_t{a * green} << 16 | (a * blue);
        g_copy.tableB[i] = uint64_t{b * red} << 32 | uint64_t{b * green} << 16 | (b * blue);
        const int luma = static_cast<int>(30 * red + 59 * green + 11 * blue) / 100;
        g_copy.plain[i] = !g_copy.smoothDark && luma < g_copy.darkThreshold;
    }
}

void ConvertTo16BitSmoothed(uint16_t* dst, const uint8_t* src, int width, int height, bool bottomUp) {
    const ScreenCopyState& c = g_copy;
    for (int y = 0; y < height - 1; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint8_t* p = src + x;
            const uint8_t colour = *p;
            if (c.plain[colour]) {
                dst[x] = c.table555[colour];
                continue;
            }
            const uint64_t sum = c.tableA[colour] + c.tableB[p[-1]] + c.tableB[p[1]] +
                                 c.tableB[p[-kBufferPitch]] + c.tableB[p[kBufferPitch]];
            const uint32_t red = (static_cast<uint32_t>(sum >> 32) / kWeightSum) >> 3;
            const uint32_t green = ((static_cast<uint32_t>(sum >> 16) & 0xFFFF) / kWeightSum) >> 3;
            const uint32_t blue = ((static_cast<uint32_t>(sum) & 0xFFFF) / kWeightSum) >> 3;
            dst[x] = static_cast<uint16_t>(red << 10 | green << 5 | blue);
        }
        src += kBufferPitch;
        dst += bottomUp ? -kBackBufferWidth : kBackBufferWidth;
    }
}

void ResetScreenCopy() {
    g_copy = ScreenCopyState{};
}
