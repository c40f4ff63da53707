// Display surfaces: 8-bit top-down pictures in memory with their own
// 256-colour palette, built as an identity palette against the screen's, and
// a lookup of the screen pixel of each palette entry through which rows are
// drawn. The pixels are plain memory (an embedded RawBitmap, stride = width)
// that every RawBitmap operation draws into; the toolkit draws them in
// bitmap_window.h. This header uses no toolkit.
#pragma once

#include <cstdint>

#include "Libs/Orbenlib/raw_bitmap.h"

// One logical palette entry.
struct PaletteEntry {
    uint8_t red;
    uint8_t green;
    uint8_t blue;
    uint8_t flags;
};

struct DisplaySurface {
    PaletteEntry palette[256];
    uint8_t reserved[256];  // 1: a system colour no picture's palette overwrites
    uint8_t rgb[768];       // red, green, blue of each entry, kept in step with palette
    RawBitmap pixels;       // stride = width; the bits belong to the surface
    // The screen pixel of each entry: the bytes red, green, blue, 0 in memory
    // order, the 4-byte pixels the toolkit's image draw takes. Rebuilt by
    // GDIBM_ApplyPalette (and at creation).
    uint32_t lookup[256];
    uint8_t* bits;  // pixels.pixels: the top row first
    int32_t width;
    int32_t height;
};

// The surface mode: 0 until the first surface is created, then 200 (pixels
// in memory drawn 1:1 through the toolkit) for the life of the process.
inline constexpr int kSurfaceModeNone = 0;
inline constexpr int kSurfaceModeDib = 200;
int GDIBM_SurfaceMode();

// A new surface of width x height with an identity palette (each entry
// given flags) and every pixel 0; none when the size is refused (below 1, or
// more than 2^31 - 1 pixels) or memory is short, with nothing left allocated.
DisplaySurface* GDIBM_CreateSurface(int32_t width, int32_t height, uint8_t flags);
// Frees the surface and its pixels; none is allowed.
void GDIBM_FreeSurface(DisplaySurface* surface);
// Copies each of the 768 bytes' red, green, blue triples into the entry of
// its index unless that entry is reserved; with apply 1 then applies the
// palette.
void GDIBM_SetPalette(DisplaySurface* surface, const uint8_t* rgb, int apply);
// Rebuilds the lookup from the palette and asks every bitmap window showing
// the surface to repaint.
void GDIBM_ApplyPalette(DisplaySurface* surface);
// Fills palette, reserved and rgb from the screen: the system palette with
// its static colours reserved at both ends when the screen has a palette of
// at most 256 entries with reserved colours (and ForceWindowsSystemPalette
// is 1), else four ramps of grey, red, green and blue; then the lookup.
// 1 on success.
int GDIBM_BuildIdentityPalette(DisplaySurface* surface, uint8_t flags);
// Whether surfaces work here: always, as plain memory; sets the mode to 200.
int GDIBM_ProbeDIBSection();

// Row y of the surface from column x, count pixels, through the lookup into
// out (count 4-byte screen pixels). The rows the toolkit draws.
void GDIBM_ConvertRow(const DisplaySurface* surface, int32_t x, int32_t y, int32_t count, uint32_t* out);

// The screen's palette entries first..first+count-1 into rgb (3 bytes each).
// A true-colour screen has no palette: its entries read as 0.
void GDIBM_ScreenPaletteEntries(int first, int count, uint8_t* rgb);

// Called by GDIBM_ApplyPalette with the surface; the bitmap windows install
// it to repaint those that show the surface.
using SurfaceRepaintHook = void (*)(DisplaySurface* surface);
void GDIBM_SetRepaintHook(SurfaceRepaintHook hook);

// ---- Tests ----
// A screen palette of 256 RGB triples in place of the real screen's (none
// restores it); the size and reserved count come from
// platform::UseDisplaySystem.
void GDIBM_UseScreenPaletteForTest(const uint8_t* rgb);
// Called with each surface GDIBM_FreeSurface frees (none: no hook).
void GDIBM_SetFreeHookForTest(void (*hook)(const DisplaySurface* surface));
// Back to mode 0 with the setting not yet read.
void GDIBM_ResetForTest();
