#include "gfx/wiz_draw.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "core/build_profile.h"
#include "core/error_report.h"
#include "gfx/buffer_draw.h"
#include "gfx/image_clip.h"
#include "gfx/image_warp.h"
#include "gfx/mask_planes.h"
#include "gfx/palettes.h"
#include "gfx/pixel_kernels.h"
#include "gfx/virtual_screens.h"
#include "gfx/wiz_draw_queue.h"
#include "gfx/wiz_image.h"
#include "gfx/wiz_queries.h"
#include "script/system_vars.h"
#include "script/variables.h"
#include "store/block_finder.h"
#include "store/glob_heap.h"
#include "store/globs.h"
#include "store/room.h"
#include "system/tracked_memory.h"

namespace {

constexpr int kDepthPlane = 1;
constexpr uint32_t kRemapStampOffset = kBlockHeaderSize;
constexpr uint32_t kRemapMapOffset = kBlockHeaderSize + 4;

struct WizClip {
    Rect rect{};
    bool enabled = false;
};
WizClip g_wizClip;

// The pictures that print draws made, oldest first, until they are taken.
std::vector<WizPrintPicture> g_printPictures;

// Frees the pictures that nobody took.
void DropPrintPictures() {
    for (WizPrintPicture& p : g_printPictures) PM_free(p.pixels);
    g_printPictures.clear();
}

bool IsRawCompression(int32_t compression) {
    return compression == kWizRaw || compression == kWizRaw16 || compression == kWizRaw32;
}

// The state's remap table, rebuilt from its palette for the current palette
// when the stamp says it was made for another (a fixed stamp never is).
void RefreshRemap(int type, int number, int state) {
    uint8_t* rmap = GetWizRemap(type, number, state);
    if (!rmap)
        DRISKERROR("%s %d state %d is missing a remap palette block", GlobTypeName(type), number, state);
    const uint32_t stamp = ReadLE32(rmap + kRemapStampOffset);
    if (stamp == kWizFixedRemapStamp || stamp == GetPaletteStamp()) return;
    const uint8_t* rgbs = GetWizPalette(type, number, state);
    if (!rgbs) DRISKERROR("%s %d state %d missing palette block", GlobTypeName(type), number, state);
    WriteLE32(rmap + kRemapStampOffset, GetPaletteStamp());
    BuildRemapTable(rmap + kRemapMapOffset, GetCurrentPalette(), rgbs + kBlockHeaderSize);
}

// A new buffer of the image's size for flags 4 and 32; sides and size come
// from the image, so a side of 0 or less or a size beyond the whole heap is
// refused like memory that cannot be had.
uint8_t* NewImageBuffer(const WizHeader& h, int32_t flags) {
    const bool newer = Build().hasWizPaletteMaps;
    const int64_t size = int64_t{h.width} * h.height;
    uint8_t* buffer = nullptr;
    if (h.width > 0 && h.height > 0 && size <= HeapTotalSize()) {
        const char* label = newer ? "Wiz operation buffer" : "Wiz print buffer";
        // A print buffer is cleared: the picture's transparent pixels are
        // printed as colour 0, not as what the memory held. A flag-32 buffer
        // is filled with the transparent colour instead.
        buffer = static_cast<uint8_t*>((flags & kWizFlagNewBuffer)
                                           ? PM_malloc(static_cast<size_t>(size), label)
                                           : PM_calloc(static_cast<size_t>(size), 1, label));
    }
    if (!buffer) {
        if (newer)
            DRISKWARNING("Not enough for image operation (print / other)");
        else
            DRISKWARNING("Not enough memory to print");
        return nullptr;
    }
    if (flags & kWizFlagNewBuffer)
        std::memset(buffer, GetGlobalVar(kVarTransparentColour) & 0xFF, static_cast<size_t>(size));
    return buffer;
}

// The opaque pixels of a run-length state set or clear their bits in depth
// plane 1 of the room (which the caller has seen to exist).
void DrawIntoDepthPlane(RleCodes codes, const WizHeader& h, int32_t x, int32_t y, const Rect& clip,
                        int32_t flags) {
    const MaskPlane m = GetMaskPlane(kDepthPlane);
    if (!m.base) return;
    const int32_t rows =
        static_cast<int32_t>(std::min<int64_t>(GetVirtualScreen(0).height, m.bytes / kTextMaskPitch));
    DrawRleMaskClipped(const_cast<uint8_t*>(m.base), codes, kNumStrips * kStripWidth, rows, x, y, h.width,
                       h.height, &clip, kMaskLeave, (flags & kWizFlagSetDepth) ? kMaskSet : kMaskClear);
}

// The older builds draw a run-length state through a mixing table with the
// table draw of the actors' shadows, clipped here.
void DrawRleThroughTableClipped(const BitmapRef& dst, RleCodes codes, const WizHeader& h, int32_t x,
                                int32_t y, const Rect& clip, const uint8_t* table) {
    Rect d, s;
    if (!ClipImagePlacement(dst.width, dst.height, &clip, x, y, h.width, h.height, d, s)) return;
    DrawRleThroughTable(dst.pixels, dst.width, Point{d.left, d.top}, codes, s, table);
}

// After a draw onto screen 0: the image's rectangle, cut to the screen, goes
// from the background to the screen, or is only marked dirty.
void ShowDrawnRect(const WizHeader& h, int32_t x, int32_t y, int32_t flags) {
    const auto edge = [](int64_t v) {
        return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
    };
    ShowScreenRect(Rect{x, y, edge(int64_t{x} + h.width - 1), edge(int64_t{y} + h.height - 1)},
                   (flags & (kWizFlagMarkOnly | kWizFlagForeground)) != 0);
}

// DrawWizImage once the state's header is read.
uint8_t* DrawStateImage(const WizHeader& h, int type, int number, int state, int32_t x, int32_t y, int shadow,
                        const Rect* clip, int32_t flags, const BitmapRef* target, const uint8_t* paletteMap) {
    const char* name = GlobTypeName(type);
    if (!Build().hasWizPaletteMaps)
        paletteMap = nullptr;
    else if (!paletteMap)
        paletteMap = GetCurrentPaletteMap();
    if (!IsDrawableWizCompression(h.compression))
        DRISKERROR("%s %d has invalid compression type %d", name, number, h.compression);
    // Raw states hold width x height bytes; less counts as no data.
    const uint8_t* data = GetWizData(type, number, state);
    const uint8_t* rawPixels =
        IsRawCompression(h.compression) ? GetWizRawPixels(type, number, state) : nullptr;
    if (!data || (IsRawCompression(h.compression) && !rawPixels))
        DRISKERROR("%s %d state %d missing data block", name, number, state);

    if (flags & kWizFlagLoadPalette) {
        const uint8_t* rgbs = GetWizPalette(type, number, state);
        if (!rgbs) DRISKERROR("%s %d state %d missing palette block", name, number, state);
        SetPaletteColors(rgbs + kBlockHeaderSize, kPaletteColours);
    }
    if (flags & kWizFlagRemap) RefreshRemap(type, number, state);

    // Everything that may end the draw with a report is looked at before a
    // buffer is taken. None of these lookups allocates from the heap: the
    // image's blocks stay where they were found.
    const uint8_t* table = nullptr;
    if (flags & kWizFlagRemap) {
        table = GetWizRemap(type, number, state) + kRemapMapOffset;
    } else if (shadow != 0) {
        const uint8_t* xmap = GetWizXMap(kGlobImages, shadow);
        table = xmap ? xmap + kBlockHeaderSize : nullptr;
    }
    const bool depth = !IsRawCompression(h.compression) && (flags & (kWizFlagSetDepth | kWizFlagClearDepth));
    int32_t transparent = -1;
    if (IsRawCompression(h.compression)) {
        if (h.compression != kWizRaw)
            DRISKERROR("Raw data type mismatch for mode %d vs %d", h.compression, kWizRaw);
        transparent = GetWizRawTransparentColour(type, number, state);
    } else if (depth && ZPlaneCount() <= kDepthPlane) {
        DRISKERROR("No zplane %d (limit 0 to %d)", kDepthPlane, ZPlaneCount() - 1);
    }

    // The destination.
    BitmapRef dst{};
    uint8_t* buffer = nullptr;
    bool toScreen = false;
    if (flags & (kWizFlagPrint | kWizFlagNewBuffer)) {
        buffer = NewImageBuffer(h, flags);
        if (!buffer) return nullptr;
        dst = BitmapRef{buffer, h.width, h.height};
        clip = nullptr;
    } else if (target) {
        dst = *target;
    } else {
        GetScreenBitmap(dst, (flags & kWizFlagForeground) == 0);
        if (!dst.pixels) return nullptr;
        toScreen = true;
    }
    Rect bounds;
    SetRectFromSize(bounds, dst.width, dst.height);
    if (IsRectEmpty(bounds) || (clip && (!ClipRect(bounds, *clip) || IsRectEmpty(bounds)))) {
        if (buffer) PM_free(buffer);
        return nullptr;
    }

    if (IsRawCompression(h.compression)) {
        DrawRawImage(dst.pixels, rawPixels, dst.width, dst.height, x, y, h.width, h.height, &bounds, flags,
                     table, transparent);
    } else {
        const RleCodes codes = GetWizRleCodes(data);
        if (depth)
            DrawIntoDepthPlane(codes, h, x, y, bounds, flags);
        else if (!Build().hasWizPaletteMaps && table &&
                 !(flags & (kWizFlagRemap | kWizFlagMirrorX | kWizFlagMirrorY)))
            DrawRleThroughTableClipped(dst, codes, h, x, y, bounds, table);
        else
            DrawWizRle(dst.pixels, codes, dst.width, dst.height, x, y, h.width, h.height, &bounds, flags,
                       table, paletteMap);
    }

    if (flags & kWizFlagPrint) {
        // The picture waits with the palette it was drawn for until the
        // printing side takes it.
        WizPrintPicture picture{buffer, h.width, h.height, {}};
        std::copy_n(GetCurrentPalette(), picture.colours.size(), picture.colours.begin());
        g_printPictures.push_back(std::move(picture));
        return nullptr;
    }
    if (toScreen) ShowDrawnRect(h, x, y, flags);
    return dst.pixels;
}

}  // namespace

uint8_t* DrawWizImage(int type, int number, int state, int32_t x, int32_t y, int shadow, const Rect* clip,
                      int32_t flags, const BitmapRef* target, const uint8_t* paletteMap) {
    // Both made resident before any address is taken.
    if (shadow != 0) {
        StickGlobPair(kGlobImages, shadow, type, number);
        UnstickGlobPair(kGlobImages, shadow, type, number);
    }
    WizHeader h;
    if (!ReadWizHeader(type, number, state, h))
        DRISKERROR("%s %d state %d missing header", GlobTypeName(type), number, state);
    return DrawStateImage(h, type, number, state, x, y, shadow, clip, flags, target, paletteMap);
}

uint8_t* DrawWizImageWithHeader(const WizHeader& header, int type, int number, int state, int32_t x,
                                int32_t y, const Rect* clip, int32_t flags, const BitmapRef* target,
                                const uint8_t* paletteMap) {
    return DrawStateImage(header, type, number, state, x, y, 0, clip, flags, target, paletteMap);
}

uint8_t* DrawWiz(int image, int state, int32_t x, int32_t y, int32_t flags, int shadow, const Rect* clip,
                 int palette, const BitmapRef* target) {
    const uint8_t* map = palette != 0 && Build().hasWizPaletteMaps ? GetPaletteMap(palette) : nullptr;
    if (!clip && !(flags & (kWizFlagPrint | kWizFlagNewBuffer)) && g_wizClip.enabled) clip = &g_wizClip.rect;
    if (flags & kWizFlagWarp) {
        // x names the polygon; y is not used.
        WarpImageToPolygon(image, state, x, flags, GetGlobalVar(kVarTransparentColour), target, map, shadow);
        return nullptr;
    }
    return DrawWizImage(kGlobImages, image, state, x, y, shadow, clip, flags, target, map);
}

void SetWizClipRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    g_wizClip.rect = Rect{left, top, right, bottom};
    g_wizClip.enabled = true;
}

void ClearWizClipRect() {
    g_wizClip.enabled = false;
}

bool GetWizClipRect(Rect* rect) {
    if (g_wizClip.enabled) *rect = g_wizClip.rect;
    return g_wizClip.enabled;
}

std::vector<WizPrintPicture> TakeWizPrintPictures() {
    return std::exchange(g_printPictures, {});
}

void ResetWizDrawing() {
    g_wizClip = WizClip{};
    DropPrintPictures();
    ResetWizDrawQueue();
}
