/*
 * Keeps the last presented picture in one file-wide state and paints rectangles of it into the
 * main window surface; the picture is either 8-bit indices with a 768-byte palette or 5-5-5
 * pixels. PresentRects and PresentRects16 swap in the new back buffer. PresentKept then rebuilds
 * the colour lookup for the surface's pixel format when it is stale, paints each rectangle through
 * PaintPictureRect and PaintRows, and updates the window once. PaintRect repaints a window area
 * from the kept picture with black borders. A non-null picture16 selects the 5-5-5 path in the
 * lookup, the painting and the BMP writer alike.
 */
#include "platform/presenter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <type_traits>
#include <vector>

#include "platform/lookup_row.h"
#include "platform/sdl_window.h"
#include "platform/zoom_row.h"

namespace platform {

namespace {

constexpr int kPictureBytes = kPictureWidth * kPictureHeight;
constexpr int kMaxUpdateRects = 256;

// Shown before any back buffer was presented.
const uint8_t kBlackPicture[kPictureBytes] = {};

constexpr int kHiColours = 32768;

struct PresenterState {
    const uint8_t* picture = kBlackPicture;
    const uint16_t* picture16 = nullptr;  // a 5-5-5 picture, when the last one presented was
    uint8_t palette[768] = {};
    uint32_t lookup[256] = {};
    uint32_t lookupFormat = 0;  // pixel format the lookup was built for; 0 = stale
    LookupPlanes planes;        // the lookup as byte planes, for the zoom-1 row kernel
    // Indexed by the 15-bit pixel value, 32768 entries once built, with its own format key so
    // palette changes never invalidate it.
    std::vector<uint32_t> lookup555;
    uint32_t lookup555Format = 0;
    DisplaySystem system;
    // Tells a set system from none, so ScreenDisplaySystem can fall back to the defaults.
    bool systemSet = false;
};

PresenterState g_pr;

// Each table is rebuilt only when the surface's format differs from the one it was built for;
// SetPresenterPalette and ResetPresenter force a rebuild by zeroing the key.
void BuildLookup(const SDL_PixelFormat* format) {
    if (g_pr.picture16) {
        if (g_pr.lookup555Format == format->format) return;
        g_pr.lookup555.resize(kHiColours);
        // 5-bit levels widened to 8 bits with their top bits repeated, so
        // that 31 is full brightness.
        auto level = [](int v) { return static_cast<uint8_t>(v << 3 | v >> 2); };
        // Each index splits into red bits 10-14, green 5-9 and blue 0-4: 0x7C00 gives red 31,
        // green 0, blue 0, and level(31) = 248 | 7 = 255, level(16) = 128 | 4 = 132.
        for (int c = 0; c < kHiColours; ++c)
            g_pr.lookup555[c] = SDL_MapRGB(format, level(c >> 10 & 31), level(c >> 5 & 31), level(c & 31));
        g_pr.lookup555Format = format->format;
        return;
    }
    if (g_pr.lookupFormat == format->format) return;
    for (int i = 0; i < 256; ++i)
        g_pr.lookup[i] =
            SDL_MapRGB(format, g_pr.palette[3 * i], g_pr.palette[3 * i + 1], g_pr.palette[3 * i + 2]);
    // The planes must follow the lookup they are made from, so they are rebuilt here together with
    // it.
    MakeLookupPlanes(g_pr.planes, g_pr.lookup);
    g_pr.lookupFormat = format->format;
}

// Where the picture's top-left corner lies in a client area of this size.
void PictureOrigin(const SDL_Surface* s, int zoomX, int zoomY, int* x, int* y) {
    *x = std::max(0, (s->w - kPictureWidth * zoomX) / 2);
    *y = std::max(0, (s->h - kPictureHeight * zoomY) / 2);
}

// An 8-bit picture at zoom 1 into 32-bit pixels goes through the planes
// when the row kernel may be used (planes not null).
template <typename Pixel, typename Source>
void PaintRows(SDL_Surface* s, const PictureRect& r, int zoomX, int zoomY, int ox, int oy,
               const Source* picture, const uint32_t* lookup, const LookupPlanes* planes = nullptr) {
    // width counts picture pixels; count below counts surface pixels, cut at the surface's right
    // edge.
    const int width = r.right - r.left + 1;
    for (int y = r.top; y <= r.bottom; ++y) {
        const int wy = oy + y * zoomY;
        // wy only grows, so once a row falls below the surface all later rows do too.
        if (wy >= s->h) break;
        auto* row =
            reinterpret_cast<Pixel*>(static_cast<uint8_t*>(s->pixels) + static_cast<size_t>(wy) * s->pitch);
        const int x0 = ox + r.left * zoomX;
        const int count = std::min(width * zoomX, s->w - x0);
        // x0 is the same for every row, so a rectangle starting right of the surface paints
        // nothing at all.
        if (count <= 0) return;
        const Source* src = picture + y * kPictureWidth + r.left;
        Pixel* dst = row + x0;
        // Resolved at compile time: only an 8-bit picture into 32-bit pixels can take the plane
        // path, and other pairings always go through ZoomRow with the lookup.
        if constexpr (std::is_same_v<Pixel, uint32_t> && std::is_same_v<Source, uint8_t>) {
            if (planes && zoomX == 1)
                ConvertRowByPlanes(dst, src, count, *planes);
            else
                ZoomRow(dst, src, count, zoomX, lookup);
        } else {
            ZoomRow(dst, src, count, zoomX, lookup);
        }
        // The further rows of a zoomed pixel repeat the first one.
        for (int k = 1; k < zoomY && wy + k < s->h; ++k)
            std::memcpy(
                reinterpret_cast<uint8_t*>(row) + static_cast<size_t>(k) * s->pitch + x0 * sizeof(Pixel), dst,
                static_cast<size_t>(count) * sizeof(Pixel));
    }
}

// Paints a picture rectangle into the surface and answers its window area.
SDL_Rect PaintPictureRect(SDL_Surface* s, PictureRect r, int zoomX, int zoomY) {
    // The rectangle is inclusive, so clamping keeps its edges within 0..639 and 0..479; one left
    // without width or height yields an empty area.
    r.left = std::max(r.left, 0);
    r.top = std::max(r.top, 0);
    r.right = std::min(r.right, kPictureWidth - 1);
    r.bottom = std::min(r.bottom, kPictureHeight - 1);
    if (r.left > r.right || r.top > r.bottom) return SDL_Rect{0, 0, 0, 0};
    int ox, oy;
    // A 1600 x 1000 surface at zoom 2 gives origin (160, 20); a surface smaller than the zoomed
    // picture gets origin 0, and the picture's right or bottom is cut off.
    PictureOrigin(s, zoomX, zoomY, &ox, &oy);
    SDL_LockSurface(s);
    if (g_pr.picture16) {
        const uint32_t* lookup = g_pr.lookup555.data();
        // Only 4- and 2-byte surfaces are painted; the area below is computed for any depth.
        if (s->format->BytesPerPixel == 4)
            PaintRows<uint32_t>(s, r, zoomX, zoomY, ox, oy, g_pr.picture16, lookup);
        else if (s->format->BytesPerPixel == 2)
            PaintRows<uint16_t>(s, r, zoomX, zoomY, ox, oy, g_pr.picture16, lookup);
    } else if (s->format->BytesPerPixel == 4) {
        PaintRows<uint32_t>(s, r, zoomX, zoomY, ox, oy, g_pr.picture, g_pr.lookup,
                            HasLookupRowKernel() ? &g_pr.planes : nullptr);
    } else if (s->format->BytesPerPixel == 2) {
        PaintRows<uint16_t>(s, r, zoomX, zoomY, ox, oy, g_pr.picture, g_pr.lookup);
    }
    SDL_UnlockSurface(s);
    // Inclusive picture edges become a half-open window area of whole zoomed pixels.
    SDL_Rect area{ox + r.left * zoomX, oy + r.top * zoomY, (r.right - r.left + 1) * zoomX,
                  (r.bottom - r.top + 1) * zoomY};
    SDL_Rect clipped;
    const SDL_Rect whole{0, 0, s->w, s->h};
    // An area wholly off the surface comes back empty, and PresentKept then leaves it out of the
    // update list.
    if (!SDL_IntersectRect(&area, &whole, &clipped)) return SDL_Rect{0, 0, 0, 0};
    return clipped;
}

}  // namespace

void SetPresenterPalette(const uint8_t* colours, int first, int last) {
    first = std::max(first, 0);
    last = std::min(last, 255);
    if (first > last) return;
    // colours is the whole 256-triple table: first 16, last 31 copies 48 bytes from offset 48 into
    // the same place.
    std::memcpy(g_pr.palette + 3 * first, colours + 3 * first, static_cast<size_t>(3 * (last - first + 1)));
    // Forces the 8-bit lookup to be remapped on the next paint; the 5-5-5 table does not depend on
    // the palette and keeps its key.
    g_pr.lookupFormat = 0;
}

namespace {

// When MainWindowSurface gives null nothing is painted, yet the picture just set by the caller
// stays kept for later PaintRect calls.
void PresentKept(const PictureRect* rects, int count, int zoomX, int zoomY) {
    SDL_Surface* s = MainWindowSurface();
    if (!s) return;
    BuildLookup(s->format);
    SDL_Rect areas[kMaxUpdateRects];
    int n = 0;
    // Painting stops once kMaxUpdateRects non-empty areas are collected, so later rectangles of a
    // longer list are neither painted nor updated.
    for (int i = 0; i < count && n < kMaxUpdateRects; ++i) {
        const SDL_Rect a = PaintPictureRect(s, rects[i], zoomX, zoomY);
        if (a.w > 0 && a.h > 0) areas[n++] = a;
    }
    if (n > 0) SDL_UpdateWindowSurfaceRects(MainSdlWindow(), areas, n);
}

}  // namespace

void PresentRects(const uint8_t* back, const PictureRect* rects, int count, int zoomX, int zoomY) {
    g_pr.picture = back;
    // Clearing picture16 switches every later paint and the BMP writer back to the 8-bit path.
    g_pr.picture16 = nullptr;
    PresentKept(rects, count, zoomX, zoomY);
}

void PresentRects16(const uint16_t* back, const PictureRect* rects, int count, int zoomX, int zoomY) {
    // The 8-bit picture is left as it was, so PresentedPicture still returns the earlier buffer.
    g_pr.picture16 = back;
    PresentKept(rects, count, zoomX, zoomY);
}

void SnapToZoom(int* left, int* top, int* right, int* bottom, int zoomX, int zoomY, int offsetX,
                int offsetY) {
    // Rounds v down to a whole zoomed pixel measured from origin, flooring also left of it: with
    // origin 160 and zoom 2, 163 becomes 162 and 159 becomes 158, where plain division would give
    // 160.
    auto down = [](int v, int origin, int zoom) {
        const int d = v - origin;
        return origin + (d >= 0 ? d / zoom : -((-d + zoom - 1) / zoom)) * zoom;
    };
    // Right and bottom are exclusive, so rounding up adds zoom - 1 first: 163 becomes 164, and 164
    // stays 164.
    auto up = [&](int v, int origin, int zoom) { return down(v + zoom - 1, origin, zoom); };
    *left = down(*left, offsetX, zoomX);
    *top = down(*top, offsetY, zoomY);
    *right = up(*right, offsetX, zoomX);
    *bottom = up(*bottom, offsetY, zoomY);
}

void PaintRect(int left, int top, int right, int bottom, int zoomX, int zoomY) {
    SDL_Surface* s = MainWindowSurface();
    if (!s) return;
    BuildLookup(s->format);
    int ox, oy;
    PictureOrigin(s, zoomX, zoomY, &ox, &oy);
    SnapToZoom(&left, &top, &right, &bottom, zoomX, zoomY, ox, oy);
    // Black around the picture, then the picture's part of the area.
    const SDL_Rect area{left, top, right - left, bottom - top};
    const SDL_Rect pictureArea{ox, oy, kPictureWidth * zoomX, kPictureHeight * zoomY};
    // The whole area goes black first; picture pixels then overwrite their part, leaving black
    // only outside the picture.
    SDL_FillRect(s, &area, SDL_MapRGB(s->format, 0, 0, 0));
    SDL_Rect inside;
    // With origin 160 and zoom 2, inside.x 162 and width 4 give picture columns 1 to 2.
    if (SDL_IntersectRect(&area, &pictureArea, &inside))
        PaintPictureRect(
            s,
            PictureRect{(inside.x - ox) / zoomX, (inside.y - oy) / zoomY,
                        (inside.x + inside.w - ox) / zoomX - 1, (inside.y + inside.h - oy) / zoomY - 1},
            zoomX, zoomY);
    SDL_Rect shown;
    const SDL_Rect whole{0, 0, s->w, s->h};
    // One update covers both border and picture, clipped to the window.
    if (SDL_IntersectRect(&area, &whole, &shown)) SDL_UpdateWindowSurfaceRects(MainSdlWindow(), &shown, 1);
}

const uint8_t* PresentedPicture() {
    return g_pr.picture;
}

const uint16_t* PresentedPicture16() {
    return g_pr.picture16;
}

const uint8_t* PresentedPalette() {
    return g_pr.palette;
}

bool WritePresentedPicture(const char* path) {
    // BMP: file header, information header, 256 colours (blue, green, red,
    // 0), rows bottom-up (640 bytes each, already a multiple of 4).
    std::vector<uint8_t> out;
    // Values go out little-endian, as BMP stores them.
    auto u16 = [&](uint32_t v) {
        out.push_back(static_cast<uint8_t>(v));
        out.push_back(static_cast<uint8_t>(v >> 8));
    };
    auto u32 = [&](uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    // A 5-5-5 picture is written as such (16 bits per pixel, no colour
    // table: the format's own layout).
    const bool hi = g_pr.picture16 != nullptr;
    const uint32_t paletteBytes = hi ? 0 : 1024;
    const uint32_t pixelBytes = hi ? 2 * kPictureBytes : kPictureBytes;
    // A 14-byte file header and a 40-byte information header come before the colour table: 1078
    // bytes for 8-bit, 54 for 5-5-5.
    const uint32_t dataOffset = 14 + 40 + paletteBytes;
    out.push_back('B');
    out.push_back('M');
    // Total file size: 1078 + 307200 = 308278 bytes for 8-bit, 54 + 614400 = 614454 for 5-5-5.
    u32(dataOffset + pixelBytes);
    u32(0);
    u32(dataOffset);
    u32(40);
    u32(kPictureWidth);
    // A positive height marks the rows as bottom-up, matching the row loop below.
    u32(kPictureHeight);
    u16(1);
    u16(hi ? 16 : 8);
    // No compression; uncompressed 16-bit BMP pixels are 5-5-5, the same layout the picture keeps.
    u32(0);
    u32(pixelBytes);
    // 2835 pixels per metre in each direction, about 72 dpi.
    u32(2835);
    u32(2835);
    u32(hi ? 0 : 256);
    u32(hi ? 0 : 256);
    for (uint32_t i = 0; i < paletteBytes / 4; ++i) {
        // Palette triples are red, green, blue; BMP entries are blue, green, red and a zero byte.
        out.push_back(g_pr.palette[3 * i + 2]);
        out.push_back(g_pr.palette[3 * i + 1]);
        out.push_back(g_pr.palette[3 * i]);
        out.push_back(0);
    }
    // A 5-5-5 row is 1280 bytes, also a multiple of 4, so neither kind needs padding.
    for (int y = kPictureHeight - 1; y >= 0; --y) {
        if (hi) {
            for (int x = 0; x < kPictureWidth; ++x) u16(g_pr.picture16[y * kPictureWidth + x]);
        } else {
            out.insert(out.end(), g_pr.picture + y * kPictureWidth, g_pr.picture + (y + 1) * kPictureWidth);
        }
    }
    FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    const bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    // fclose runs even after a short write, and both must succeed.
    return std::fclose(f) == 0 && ok;
}

DisplaySystem ScreenDisplaySystem() {
    // Without a set system the defaults of DisplaySystem describe the real screen.
    return g_pr.systemSet ? g_pr.system : DisplaySystem{};
}

void UseDisplaySystem(const DisplaySystem* system) {
    // The struct is copied, so the caller's object need not outlive the call.
    g_pr.systemSet = system != nullptr;
    g_pr.system = system ? *system : DisplaySystem{};
}

// The display system stays as set; both lookup keys are zeroed, so the next paint rebuilds them
// from the all-black palette.
void ResetPresenter() {
    g_pr.picture = kBlackPicture;
    g_pr.picture16 = nullptr;
    std::memset(g_pr.palette, 0, sizeof g_pr.palette);
    g_pr.lookupFormat = 0;
    g_pr.lookup555Format = 0;
}

}  // namespace platform
