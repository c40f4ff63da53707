#include "Libs/Orbenlib/bitmap_window.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Every bitmap window alive, so that a palette change repaints the ones
// showing the surface.
std::vector<BitmapWnd*>& LiveWindows() {
    static std::vector<BitmapWnd*> windows;
    return windows;
}

void RepaintWindowsShowing(DisplaySurface* surface) {
    for (BitmapWnd* w : LiveWindows())
        if (w->Record().surface == surface) w->redraw();
}

// One draw of a surface's rectangle: the rows the toolkit asks for,
// converted through the surface's lookup straight into the toolkit's line
// buffer.
struct RowSource {
    const DisplaySurface* surface;
    int32_t left, top;
    std::vector<uint32_t> scratch;  // for a line buffer not aligned for 4-byte pixels
};

void ConvertLine(void* data, int x, int y, int w, uchar* buffer) {
    auto* source = static_cast<RowSource*>(data);
    const int32_t sx = source->left + x, sy = source->top + y;
    if (reinterpret_cast<uintptr_t>(buffer) % alignof(uint32_t) == 0) {
        GDIBM_ConvertRow(source->surface, sx, sy, w, reinterpret_cast<uint32_t*>(buffer));
        return;
    }
    source->scratch.resize(size_t(w));
    GDIBM_ConvertRow(source->surface, sx, sy, w, source->scratch.data());
    std::memcpy(buffer, source->scratch.data(), size_t(w) * sizeof(uint32_t));
}

void FillWhite(int x, int y, int w, int h) {
    if (w <= 0 || h <= 0) return;
    fl_rectf(x, y, w, h, 255, 255, 255);
}

}  // namespace

void GDIBM_BlitRect(int32_t x, int32_t y, const DisplaySurface* surface, const TOOLRECT* source) {
    if (GDIBM_SurfaceMode() != kSurfaceModeDib || !surface) return;
    // Cut to the surface, moving the destination with the source's top-left.
    int32_t left = std::min(source->left, source->right), top = std::min(source->top, source->bottom);
    int32_t right = left + TOOLRECT_Width(source) - 1, bottom = top + TOOLRECT_Height(source) - 1;
    if (left < 0) {
        x -= left;
        left = 0;
    }
    if (top < 0) {
        y -= top;
        top = 0;
    }
    right = std::min(right, surface->width - 1);
    bottom = std::min(bottom, surface->height - 1);
    if (right < left || bottom < top) return;
    RowSource rows{surface, left, top, {}};
    fl_draw_image(ConvertLine, &rows, x, y, right - left + 1, bottom - top + 1, 4);
}

void GDIBM_Blit(int32_t x, int32_t y, const DisplaySurface* surface) {
    if (!surface) return;
    TOOLRECT whole;
    TOOLRECT_FromSize(&whole, surface->width, surface->height);
    GDIBM_BlitRect(x, y, surface, &whole);
}

BitmapWnd::BitmapWnd(int x, int y, int w, int h, const char* label) : Fl_Widget(x, y, w, h, label) {
    GDIBM_SetRepaintHook(RepaintWindowsShowing);
    LiveWindows().push_back(this);
}

BitmapWnd::~BitmapWnd() {
    auto& live = LiveWindows();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    if (record_.owned) GDIBM_FreeSurface(record_.surface);
}

void BitmapWnd::draw() {
    int cx, cy, cw, ch;
    fl_clip_box(x(), y(), w(), h(), cx, cy, cw, ch);
    if (cw <= 0 || ch <= 0) return;
    const DisplaySurface* s = record_.surface;
    if (!s) {
        FillWhite(cx, cy, cw, ch);
        return;
    }
    // The part of the damaged area the surface covers, in widget
    // coordinates; the copy never reads past the surface's pixels.
    const int left = cx - x(), top = cy - y();
    const int right = std::min(left + cw, s->width), bottom = std::min(top + ch, s->height);
    if (right > left && bottom > top) {
        TOOLRECT source;
        TOOLRECT_Set(&source, left, top, right - 1, bottom - 1);
        GDIBM_BlitRect(cx, cy, s, &source);
    }
    // White to the right of the surface and below it.
    const int surfaceRight = x() + s->width, surfaceBottom = y() + s->height;
    FillWhite(std::max(cx, surfaceRight), cy, cx + cw - std::max(cx, surfaceRight), ch);
    FillWhite(cx, std::max(cy, surfaceBottom), std::min(cx + cw, surfaceRight) - cx,
              cy + ch - std::max(cy, surfaceBottom));
}

int SetBitmapWndSurface(Fl_Widget* widget, DisplaySurface* surface, int owned) {
    auto* window = dynamic_cast<BitmapWnd*>(widget);
    if (!window) return 0;
    BitmapWndRecord& record = window->Record();
    if (record.surface == surface) return 1;
    if (record.owned) GDIBM_FreeSurface(record.surface);
    record.surface = surface;
    record.owned = owned;
    window->redraw();
    Fl::flush();
    return 1;
}

DisplaySurface* GetBitmapWndSurface(Fl_Widget* widget) {
    auto* window = dynamic_cast<BitmapWnd*>(widget);
    return window ? window->Record().surface : nullptr;
}
