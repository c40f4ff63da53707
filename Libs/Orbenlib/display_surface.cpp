/*
 * Holds the process-wide surface state and each surface's palette. The first creation reads
 * ForceWindowsSystemPalette once and sets mode 200; each creation then allocates the surface and
 * its cleared 8-bit pixels and builds an identity palette, whose rgb copy and 4-byte lookup follow
 * the entries. GDIBM_SetPalette writes the unreserved entries, and GDIBM_ApplyPalette rebuilds the
 * lookup and calls the repaint hook. GDIBM_ConvertRow turns a row of indices into screen pixels
 * through that lookup.
 */
#include "Libs/Orbenlib/display_surface.h"

#include <cstring>

#include "Libs/Orbenlib/toolini.h"
#include "Libs/Orbenlib/toolmem.h"
#include "platform/presenter.h"
#include "platform/zoom_row.h"

namespace {

struct SurfaceModule {
    int mode = kSurfaceModeNone;
    bool settingRead = false;
    int forceSystemPalette = 1;
    const uint8_t* screenPalette = nullptr;  // tests: a palette screen's colours
    SurfaceRepaintHook repaint = nullptr;
    void (*freed)(const DisplaySurface*) = nullptr;
};
// One instance shared by every function here; GDIBM_ResetForTest replaces it whole.
SurfaceModule g;

// The screen pixel of a colour: the bytes red, green, blue, 0 in memory.
uint32_t ScreenPixel(uint8_t red, uint8_t green, uint8_t blue) {
    // The bytes are copied in memory order, so the pixel has this layout on any byte order: (10,
    // 20, 30) is the bytes 10, 20, 30, 0.
    const uint8_t bytes[4] = {red, green, blue, 0};
    uint32_t pixel;
    std::memcpy(&pixel, bytes, sizeof pixel);
    return pixel;
}

void BuildLookup(DisplaySurface* s) {
    for (int i = 0; i < 256; ++i)
        s->lookup[i] = ScreenPixel(s->palette[i].red, s->palette[i].green, s->palette[i].blue);
}

}  // namespace

int GDIBM_SurfaceMode() {
    return g.mode;
}

void GDIBM_ScreenPaletteEntries(int first, int count, uint8_t* rgb) {
    for (int i = 0; i < count; ++i)
        for (int c = 0; c < 3; ++c) {
            const int entry = first + i;
            // Without a test palette, or for an entry outside 0..255, each component reads as 0.
            rgb[3 * i + c] =
                g.screenPalette && entry >= 0 && entry < 256 ? g.screenPalette[3 * entry + c] : 0;
        }
}

int GDIBM_ProbeDIBSection() {
    g.mode = kSurfaceModeDib;
    return 1;
}

int GDIBM_BuildIdentityPalette(DisplaySurface* s, uint8_t flags) {
    const platform::DisplaySystem screen = platform::ScreenDisplaySystem();
    const int size = screen.paletteSize;
    const int reservedCount = screen.reservedColours;
    // The system palette is used only with the setting at 1, a palette of at most 256 entries and
    // some reserved colours; anything else takes the four ramps.
    if (g.forceSystemPalette == 1 && size <= 256 && reservedCount > 0) {
        if (size > 0) {
            uint8_t system[768];
            GDIBM_ScreenPaletteEntries(0, size, system);
            for (int i = 0; i < size; ++i) {
                s->palette[i] = {system[3 * i], system[3 * i + 1], system[3 * i + 2], flags};
                s->reserved[i] = 0;
            }
        }
        // The static colours, half at each end; a display without a palette
        // (size 0) marks none.
        const int half = reservedCount / 2;
        // With 20 reserved and size 256, half is 10: entries 0-9 and 246-255 are reserved with
        // flags 0. An odd count loses its last colour to the division.
        for (int j = 0; j < half; ++j)
            for (int entry : {j, size - half + j})
                if (entry >= 0 && entry < size) {
                    s->palette[entry].flags = 0;
                    s->reserved[entry] = 1;
                }
    } else {
        // Each ramp has 64 steps of 4, so entry 64 + i has red 4i and entry 127 has red 252.
        for (int i = 0; i < 64; ++i) {
            const auto v = static_cast<uint8_t>(4 * i);
            s->palette[i] = {v, v, v, flags};
            s->palette[64 + i] = {v, 0, 0, flags};
            s->palette[128 + i] = {0, v, 0, flags};
            s->palette[192 + i] = {0, 0, v, flags};
        }
        std::memset(s->reserved, 0, sizeof s->reserved);
    }
    for (int i = 0; i < 256; ++i) {
        s->rgb[3 * i] = s->palette[i].red;
        s->rgb[3 * i + 1] = s->palette[i].green;
        s->rgb[3 * i + 2] = s->palette[i].blue;
    }
    BuildLookup(s);
    return 1;
}

DisplaySurface* GDIBM_CreateSurface(int32_t width, int32_t height, uint8_t flags) {
    if (g.mode == kSurfaceModeNone) {
        // settingRead keeps the setting from being read again; only the test reset clears it.
        if (!g.settingRead) {
            g.forceSystemPalette = TOOLINI_GetInt("ForceWindowsSystemPalette", 1);
            g.settingRead = true;
        }
        if (!GDIBM_ProbeDIBSection()) return nullptr;
    }
    // The product is taken in 64 bits, so 65536 x 65536 is refused rather than wrapping.
    if (width < 1 || height < 1 || int64_t(width) * height > INT32_MAX) return nullptr;
    auto* s = static_cast<DisplaySurface*>(TOOLMEM_Calloc(1, sizeof(DisplaySurface), "display_surface"));
    if (!s) return nullptr;
    s->width = width;
    s->height = height;
    // Cleared, so that a surface never shows what the memory held before.
    auto* bits = static_cast<uint8_t*>(TOOLMEM_Calloc(size_t(width) * size_t(height), 1, "display_surface"));
    if (!bits || !GDIBM_BuildIdentityPalette(s, flags)) {
        TOOLMEM_Free(bits);
        TOOLMEM_Free(s);
        return nullptr;
    }
    // The stride is the width, matching the row offsets GDIBM_ConvertRow computes.
    s->pixels = {width, height, width * height, bits};
    s->bits = bits;
    return s;
}

void GDIBM_FreeSurface(DisplaySurface* s) {
    if (!s) return;
    // The hook runs before the memory is released, so it still sees the surface.
    if (g.freed) g.freed(s);
    TOOLMEM_Free(s->pixels.pixels);
    TOOLMEM_Free(s);
}

void GDIBM_SetPalette(DisplaySurface* s, const uint8_t* rgb, int apply) {
    for (int i = 0; i < 256; ++i) {
        // A reserved entry keeps its system colour; palette and rgb change together for the
        // others.
        if (s->reserved[i]) continue;
        s->palette[i].red = s->rgb[3 * i] = rgb[3 * i];
        s->palette[i].green = s->rgb[3 * i + 1] = rgb[3 * i + 1];
        s->palette[i].blue = s->rgb[3 * i + 2] = rgb[3 * i + 2];
    }
    // With apply other than 1 the lookup keeps the old colours until GDIBM_ApplyPalette.
    if (apply == 1) GDIBM_ApplyPalette(s);
}

void GDIBM_ApplyPalette(DisplaySurface* s) {
    BuildLookup(s);
    // On a true-colour screen a palette change is a repaint of the windows
    // that show the surface.
    if (g.repaint) g.repaint(s);
}

void GDIBM_ConvertRow(const DisplaySurface* s, int32_t x, int32_t y, int32_t count, uint32_t* out) {
    // The row starts at y * width + x, computed in size_t. The caller keeps x..x+count-1 and y
    // inside the surface.
    platform::ZoomRow(out, s->bits + size_t(y) * size_t(s->width) + size_t(x), count, 1, s->lookup);
}

void GDIBM_SetRepaintHook(SurfaceRepaintHook hook) {
    g.repaint = hook;
}

void GDIBM_UseScreenPaletteForTest(const uint8_t* rgb) {
    g.screenPalette = rgb;
}

void GDIBM_SetFreeHookForTest(void (*hook)(const DisplaySurface*)) {
    g.freed = hook;
}

void GDIBM_ResetForTest() {
    // The hook survives the reset because bitmap windows set it only in their constructors.
    const SurfaceRepaintHook repaint = g.repaint;
    g = SurfaceModule{};
    g.repaint = repaint;
}
