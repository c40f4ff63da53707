#include "platform/cursor.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "platform/sdl_window.h"
#include "platform/window.h"

namespace platform {
namespace {

struct CursorEntry {
    CursorImage image;
    SDL_Cursor* sdl = nullptr;
};

struct CursorSystem {
    std::map<CursorId, CursorEntry> cursors;
    CursorId nextId = 1;
    CursorId arrow = 0;
    CursorId current = 0;
    PointerPlace headlessPlace = PointerPlace::kOutside;
    bool refuseColour = false;
};

CursorSystem g_cs;

// SDL takes no hot spot outside the cursor: one on its right or bottom edge
// (the image's spot may be 32) moves onto the last column or row.
int HotSpotInside(int v, int size) {
    return std::clamp(v, 0, size - 1);
}

CursorId Keep(CursorEntry entry) {
    const CursorId id = g_cs.nextId++;
    g_cs.cursors.emplace(id, std::move(entry));
    return id;
}

bool SdlCursors() {
    return !Headless();
}

}  // namespace

CursorId CreateMonochromeCursor(const uint8_t* andPlane, const uint8_t* xorPlane, int hotX, int hotY) {
    CursorEntry entry;
    CursorImage& image = entry.image;
    image.kind = CursorKind::kMonochrome;
    image.hotX = HotSpotInside(hotX, kCursorWidth);
    image.hotY = HotSpotInside(hotY, kCursorHeight);
    // SDL's planes: mask 1 where the cursor covers the screen, data 1 for
    // black there; mask 0 with data 1 inverts the screen.
    for (int i = 0; i < kCursorPlaneBytes; ++i) {
        image.data[i] = static_cast<uint8_t>(~(andPlane[i] ^ xorPlane[i]));
        image.mask[i] = static_cast<uint8_t>(~andPlane[i]);
    }
    if (SdlCursors()) {
        entry.sdl =
            SDL_CreateCursor(image.data, image.mask, kCursorWidth, kCursorHeight, image.hotX, image.hotY);
        if (!entry.sdl) return 0;
    }
    return Keep(std::move(entry));
}

CursorId CreateColourCursor(const uint32_t* argb, int hotX, int hotY) {
    if (g_cs.refuseColour) return 0;
    CursorEntry entry;
    CursorImage& image = entry.image;
    image.kind = CursorKind::kColour;
    image.hotX = HotSpotInside(hotX, kCursorWidth);
    image.hotY = HotSpotInside(hotY, kCursorHeight);
    std::memcpy(image.argb, argb, sizeof image.argb);
    if (SdlCursors()) {
        SDL_Surface* surface =
            SDL_CreateRGBSurfaceWithFormat(0, kCursorWidth, kCursorHeight, 32, SDL_PIXELFORMAT_ARGB8888);
        if (!surface) return 0;
        for (int y = 0; y < kCursorHeight; ++y)
            std::memcpy(static_cast<uint8_t*>(surface->pixels) + y * surface->pitch,
                        image.argb + y * kCursorWidth, kCursorWidth * sizeof(uint32_t));
        entry.sdl = SDL_CreateColorCursor(surface, image.hotX, image.hotY);
        SDL_FreeSurface(surface);
        if (!entry.sdl) return 0;
    }
    return Keep(std::move(entry));
}

CursorId ArrowCursor() {
    if (g_cs.arrow != 0) return g_cs.arrow;
    CursorEntry entry;
    entry.image.kind = CursorKind::kArrow;
    if (SdlCursors()) entry.sdl = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
    g_cs.arrow = Keep(std::move(entry));
    return g_cs.arrow;
}

void DestroyCursor(CursorId cursor) {
    auto it = g_cs.cursors.find(cursor);
    if (it == g_cs.cursors.end()) return;
    // SDL puts its default cursor back when the one set is freed.
    if (it->second.sdl) SDL_FreeCursor(it->second.sdl);
    g_cs.cursors.erase(it);
    if (cursor == g_cs.arrow) g_cs.arrow = 0;
}

void SetCursor(CursorId cursor) {
    auto it = g_cs.cursors.find(cursor);
    if (it == g_cs.cursors.end()) return;
    g_cs.current = cursor;
    // The frame sets the cursor every time: the server hears only of changes.
    if (it->second.sdl && SDL_GetCursor() != it->second.sdl) SDL_SetCursor(it->second.sdl);
}

CursorId CurrentCursor() {
    return g_cs.current;
}

const CursorImage* GetCursorImage(CursorId cursor) {
    auto it = g_cs.cursors.find(cursor);
    return it == g_cs.cursors.end() ? nullptr : &it->second.image;
}

PointerPlace MainWindowPointerPlace() {
    if (!MainWindowExists()) return PointerPlace::kOutside;
    SDL_Window* window = MainSdlWindow();
    if (!window) return g_cs.headlessPlace;
    // Over another window of ours (a script window, which may lie over the
    // main window) the pointer is not in the main window.
    SDL_Window* under = SDL_GetMouseFocus();
    if (under && under != window) return PointerPlace::kOutside;
    int px, py, x, y, width, height;
    SDL_GetGlobalMouseState(&px, &py);
    SDL_GetWindowPosition(window, &x, &y);
    SDL_GetWindowSize(window, &width, &height);
    if (px >= x && py >= y && px < x + width && py < y + height) return PointerPlace::kClient;
    int left, top, right, bottom;
    FrameExtents(&left, &top, &right, &bottom);
    if (px >= x - left && py >= y - top && px < x + width + right && py < y + height + bottom)
        return PointerPlace::kFrame;
    return PointerPlace::kOutside;
}

void SetHeadlessPointerPlace(PointerPlace place) {
    g_cs.headlessPlace = place;
}

void RefuseColourCursors(bool refuse) {
    g_cs.refuseColour = refuse;
}

void ResetCursors() {
    for (auto& [id, entry] : g_cs.cursors)
        if (entry.sdl) SDL_FreeCursor(entry.sdl);
    g_cs = CursorSystem{};
}

}  // namespace platform
