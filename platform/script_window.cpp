/*
 * Manages windows created by scripts in one global list keyed by increasing ids; each is a
 * hidden-then-shown SDL window or, when headless, an in-memory 32-bit surface. Painting takes
 * 8-bit indexed pixels and a 768-byte palette and converts the palette to the surface's pixel
 * format through a 256-entry lookup, kept until the palette or format changes. Stored positions
 * are the frame's top-left corner, converted to and from SDL's client-area positions by the border
 * sizes. The event source maps SDL window ids back to these ids and reports moves through
 * ScriptWindowReportedMove.
 */
#include "platform/script_window.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/sdl_window.h"
#include "platform/window.h"

namespace platform {

namespace {

// Three bytes, red, green and blue, for each of the 256 palette indices.
constexpr int kColourBytes = 768;

struct ScriptWindow {
    ScriptWindowId id = 0;
    SDL_Window* window = nullptr;    // nullptr headless
    SDL_Surface* surface = nullptr;  // headless: the window's picture in memory
    void* owner = nullptr;
    std::string title;
    int x = 0, y = 0;  // the frame's top-left corner
    int width = 1, height = 1;
    bool shown = false;
    // The conversion of the last colours painted with, for this surface's
    // pixel format.
    uint8_t colours[kColourBytes] = {};
    // Palette index to pixel value in the surface's format, valid while lookupFormat equals the
    // surface's format and colours matches the palette.
    uint32_t lookup[256] = {};
    uint32_t lookupFormat = 0;  // 0: none built
};

struct ScriptWindows {
    std::vector<ScriptWindow*> windows;
    // Ids start at 1 and only grow, so 0 can mean no window and a destroyed window's id is not
    // handed out again.
    ScriptWindowId nextId = 1;
};

ScriptWindows g_sw;

// Linear search; nullptr for 0 or for any destroyed id.
ScriptWindow* Find(ScriptWindowId id) {
    for (ScriptWindow* w : g_sw.windows)
        if (w->id == id) return w;
    return nullptr;
}

// The frame's extents above and left of the client area (0 without a window
// manager, or before it has framed the window).
void FrameOffset(const ScriptWindow& w, int* left, int* top) {
    *left = *top = 0;
    int bottom, right;
    // A failed query may leave the outputs partly written, so both are reset to 0.
    if (w.window && SDL_GetWindowBordersSize(w.window, top, left, &bottom, &right) != 0) *left = *top = 0;
}

// The window as the main window's own (X11 transient-for), so that the
// window manager keeps it with the main window and above it.
void MarkOwned(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_Window* main = MainSdlWindow();
    if (!main) return;
    SDL_SysWMinfo own, owner;
    SDL_VERSION(&own.version);
    SDL_VERSION(&owner.version);
    if (!SDL_GetWindowWMInfo(window, &own) || !SDL_GetWindowWMInfo(main, &owner)) return;
    if (own.subsystem != SDL_SYSWM_X11 || owner.subsystem != SDL_SYSWM_X11) return;
    XSetTransientForHint(own.info.x11.display, own.info.x11.window, owner.info.x11.window);
#else
    (void)window;
#endif
}

SDL_Surface* Surface(ScriptWindow& w) {
    if (w.window) return SDL_GetWindowSurface(w.window);
    return w.surface;
}

// The headless picture: an in-memory surface of the client size.
bool MakeHeadlessSurface(ScriptWindow& w) {
    // 32-bit RGB888, so ConvertRows takes its 4-byte path; the surface starts black.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w.width, w.height, 32, SDL_PIXELFORMAT_RGB888);
    if (!s) return false;
    SDL_FillRect(s, nullptr, 0);
    // The old surface is freed only once the new one exists, so a failed allocation keeps the
    // previous picture.
    if (w.surface) SDL_FreeSurface(w.surface);
    w.surface = s;
    // The surface changed, so the lookup is rebuilt on the next paint.
    w.lookupFormat = 0;
    return true;
}

template <typename Pixel>
void ConvertRows(SDL_Surface* s, const uint8_t* pixels, int width, int height, int pitch,
                 const uint32_t* lookup) {
    for (int y = 0; y < height; ++y) {
        // Source rows step by the caller's pitch, destination rows by the surface's; each source
        // byte is a palette index.
        const uint8_t* src = pixels + static_cast<size_t>(y) * static_cast<size_t>(pitch);
        auto* dst =
            reinterpret_cast<Pixel*>(static_cast<uint8_t*>(s->pixels) + static_cast<size_t>(y) * s->pitch);
        for (int x = 0; x < width; ++x) dst[x] = static_cast<Pixel>(lookup[src[x]]);
    }
}

}  // namespace

ScriptWindowId CreateScriptWindow(int x, int y, int width, int height, void* owner) {
    auto* w = new ScriptWindow;
    w->owner = owner;
    w->x = x;
    w->y = y;
    // Sizes are clamped to at least 1 pixel.
    w->width = std::max(width, 1);
    w->height = std::max(height, 1);
    if (Headless()) {
        if (!MakeHeadlessSurface(*w)) {
            delete w;
            return 0;
        }
    } else {
        w->window = SDL_CreateWindow("", x, y, w->width, w->height, SDL_WINDOW_HIDDEN);
        if (!w->window) {
            delete w;
            return 0;
        }
        MarkOwned(w->window);
    }
    // The id is taken only after the window or surface exists, so a failed creation uses no id and
    // returns 0.
    w->id = g_sw.nextId++;
    g_sw.windows.push_back(w);
    // Shown before placing, so the window manager has framed it when FrameOffset reads the
    // borders.
    ShowScriptWindow(w->id, true);
    // Framed now: the frame, not the client area, goes where it was asked.
    int left, top;
    FrameOffset(*w, &left, &top);
    // Asked for (100, 50) with a 4-pixel left border and a 24-pixel title bar, the client area
    // goes to (104, 74) and the frame's corner lands at (100, 50).
    if (w->window && (left != 0 || top != 0)) SDL_SetWindowPosition(w->window, x + left, y + top);
    return w->id;
}

void DestroyScriptWindow(ScriptWindowId id) {
    for (size_t i = 0; i < g_sw.windows.size(); ++i) {
        ScriptWindow* w = g_sw.windows[i];
        if (w->id != id) continue;
        // Capture is released before the window goes, so it never names a destroyed id.
        if (MouseCaptureOwner() == id) SetMouseCaptureOwner(id, false);
        if (w->window) SDL_DestroyWindow(w->window);
        if (w->surface) SDL_FreeSurface(w->surface);
        delete w;
        g_sw.windows.erase(g_sw.windows.begin() + static_cast<long>(i));
        return;
    }
}

bool ScriptWindowExists(ScriptWindowId id) {
    return Find(id) != nullptr;
}

void* ScriptWindowOwner(ScriptWindowId id) {
    const ScriptWindow* w = Find(id);
    return w ? w->owner : nullptr;
}

void SetScriptWindowTitle(ScriptWindowId id, const char* title) {
    ScriptWindow* w = Find(id);
    if (!w) return;
    // A null title is stored as empty; the pointer ScriptWindowTitle returns stays valid until the
    // next title change or destroy.
    w->title = title ? title : "";
    if (w->window) SDL_SetWindowTitle(w->window, w->title.c_str());
}

const char* ScriptWindowTitle(ScriptWindowId id) {
    const ScriptWindow* w = Find(id);
    return w ? w->title.c_str() : "";
}

void ShowScriptWindow(ScriptWindowId id, bool shown) {
    ScriptWindow* w = Find(id);
    if (!w) return;
    w->shown = shown;
    if (!w->window) return;
    if (shown)
        SDL_ShowWindow(w->window);
    else
        SDL_HideWindow(w->window);
}

bool ScriptWindowShown(ScriptWindowId id) {
    const ScriptWindow* w = Find(id);
    return w && w->shown;
}

void MoveScriptWindow(ScriptWindowId id, int x, int y) {
    ScriptWindow* w = Find(id);
    if (!w) return;
    w->x = x;
    w->y = y;
    if (!w->window) return;
    int left, top;
    FrameOffset(*w, &left, &top);
    SDL_SetWindowPosition(w->window, x + left, y + top);
}

// The stored frame corner, not queried from SDL; (0, 0) for an unknown id.
void ScriptWindowPosition(ScriptWindowId id, int* x, int* y) {
    const ScriptWindow* w = Find(id);
    *x = w ? w->x : 0;
    *y = w ? w->y : 0;
}

void SizeScriptWindow(ScriptWindowId id, int width, int height) {
    ScriptWindow* w = Find(id);
    if (!w) return;
    w->width = std::max(width, 1);
    w->height = std::max(height, 1);
    if (w->window) {
        // SDL keeps the client area's corner, and so the frame's.
        SDL_SetWindowSize(w->window, w->width, w->height);
        // The window surface may change with the size, so the lookup is rebuilt on the next paint.
        w->lookupFormat = 0;
    } else {
        // Headless, the picture is replaced by a black surface of the new size, losing what was
        // painted.
        MakeHeadlessSurface(*w);
    }
}

void ScriptWindowClientSize(ScriptWindowId id, int* width, int* height) {
    const ScriptWindow* w = Find(id);
    *width = w ? w->width : 0;
    *height = w ? w->height : 0;
    // With a real window, SDL's current size overrides the stored one.
    if (w && w->window) SDL_GetWindowSize(w->window, width, height);
}

void PaintScriptWindow(ScriptWindowId id, const uint8_t* pixels, int width, int height, int pitch,
                       const uint8_t* colours) {
    ScriptWindow* w = Find(id);
    if (!w || !pixels) return;
    SDL_Surface* s = Surface(*w);
    if (!s) return;
    // Rebuilt only when the format or any of the 768 palette bytes differs; repeated paints with
    // one palette reuse the 256 mapped values.
    if (w->lookupFormat != s->format->format || std::memcmp(w->colours, colours, kColourBytes) != 0) {
        std::memcpy(w->colours, colours, kColourBytes);
        for (int i = 0; i < 256; ++i)
            w->lookup[i] = SDL_MapRGB(s->format, colours[3 * i], colours[3 * i + 1], colours[3 * i + 2]);
        w->lookupFormat = s->format->format;
    }
    // Clipped to the surface; a smaller source leaves the rest of the surface as it was.
    width = std::min(width, s->w);
    height = std::min(height, s->h);
    if (width > 0 && height > 0) {
        SDL_LockSurface(s);
        // Only 4- and 2-byte formats are converted; any other depth leaves the pixels unchanged,
        // though the window is still updated.
        if (s->format->BytesPerPixel == 4)
            ConvertRows<uint32_t>(s, pixels, width, height, pitch, w->lookup);
        else if (s->format->BytesPerPixel == 2)
            ConvertRows<uint16_t>(s, pixels, width, height, pitch, w->lookup);
        SDL_UnlockSurface(s);
    }
    if (w->window) SDL_UpdateWindowSurface(w->window);
}

// Reads back one surface pixel as 0xRRGGBB, or -1 for an unknown window or a point outside the
// surface.
int32_t ScriptWindowPixel(ScriptWindowId id, int x, int y) {
    ScriptWindow* w = Find(id);
    if (!w) return -1;
    SDL_Surface* s = Surface(*w);
    if (!s || x < 0 || y < 0 || x >= s->w || y >= s->h) return -1;
    SDL_LockSurface(s);
    const uint8_t* p = static_cast<const uint8_t*>(s->pixels) + static_cast<size_t>(y) * s->pitch +
                       static_cast<size_t>(x) * s->format->BytesPerPixel;
    uint32_t value = 0;
    if (s->format->BytesPerPixel == 4)
        std::memcpy(&value, p, 4);
    else if (s->format->BytesPerPixel == 2) {
        uint16_t v16;
        std::memcpy(&v16, p, 2);
        value = v16;
    }
    SDL_UnlockSurface(s);
    uint8_t r, g, b;
    SDL_GetRGB(value, s->format, &r, &g, &b);
    return static_cast<int32_t>(r) << 16 | static_cast<int32_t>(g) << 8 | b;
}

void CaptureScriptWindowMouse(ScriptWindowId id, bool on) {
    // Turning capture on needs an existing window; turning it off goes through for any id.
    if (on && !Find(id)) return;
    SetMouseCaptureOwner(id, on);
}

bool ScriptWindowHoldsCapture(ScriptWindowId id) {
    // Id 0 is never reported as holding capture.
    return id > 0 && MouseCaptureOwner() == id;
}

// 0 when headless, when SDL gives no window-manager info, or when the window is not on X11.
unsigned long ScriptWindowX11Id(ScriptWindowId id) {
    const ScriptWindow* w = Find(id);
    if (!w || !w->window) return 0;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(w->window, &info)) return 0;
#if defined(SDL_VIDEO_DRIVER_X11)
    if (info.subsystem == SDL_SYSWM_X11) return static_cast<unsigned long>(info.info.x11.window);
#endif
    return 0;
}

// ---- For the event source (sdl_window.h) ----

ScriptWindowId ScriptWindowOfSdl(uint32_t sdlWindowId) {
    // Only real windows match; headless ones have no SDL id.
    for (const ScriptWindow* w : g_sw.windows)
        if (w->window && SDL_GetWindowID(w->window) == sdlWindowId) return w->id;
    return 0;
}

// SDL reports the client-area corner; subtracting the frame offset stores and returns the frame
// corner, so client (104, 74) with borders 4 and 24 gives (100, 50). An unknown id echoes the
// client position.
void ScriptWindowReportedMove(ScriptWindowId id, int clientX, int clientY, int* frameX, int* frameY) {
    ScriptWindow* w = Find(id);
    *frameX = clientX;
    *frameY = clientY;
    if (!w) return;
    int left, top;
    FrameOffset(*w, &left, &top);
    *frameX = w->x = clientX - left;
    *frameY = w->y = clientY - top;
}

void ShowScriptWindowSurfaceAgain(ScriptWindowId id) {
    ScriptWindow* w = Find(id);
    // lookupFormat is nonzero only after a paint since creation or the last resize, so an
    // unpainted surface is not shown.
    if (w && w->window && w->lookupFormat != 0) SDL_UpdateWindowSurface(w->window);
}

bool ScriptWindowClientOrigin(ScriptWindowId id, int* x, int* y) {
    const ScriptWindow* w = Find(id);
    if (!w || !w->window) return false;
    // The client area's corner as SDL has it, not the stored frame corner.
    SDL_GetWindowPosition(w->window, x, y);
    return true;
}

// Destroys the front window each time, since each call erases it from the list.
void DestroyAllScriptWindows() {
    while (!g_sw.windows.empty()) DestroyScriptWindow(g_sw.windows.front()->id);
}

}  // namespace platform
