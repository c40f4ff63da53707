/*
 * Warps an image state onto four points. WarpImage reads the state's header and passes it to
 * WarpImageWithHeader. That function takes the raw pixels in place, or draws the state into a new
 * buffer when it is compressed, palette-mapped, remapped or mirrored. It then picks the target or
 * screen 0 and chooses one of three warp routines by mixing table and clip. WarpImageToPolygon
 * looks up the polygon's points and takes the shadow image's mixing table from
 * GetShadowMixingTable.
 */
#include "gfx/image_warp.h"

#include "core/error_report.h"
#include "gfx/buffer_draw.h"
#include "gfx/polygons.h"
#include "gfx/warp.h"
#include "gfx/wiz_draw.h"
#include "gfx/wiz_image.h"
#include "store/block_finder.h"
#include "store/globs.h"
#include "system/tracked_memory.h"

namespace {

// The flags that change how the state itself looks; the others choose a
// destination, which the buffer draw has of its own.
constexpr int32_t kLookFlags = kWizFlagLoadPalette | kWizFlagRemap | kWizFlagMirrorX | kWizFlagMirrorY;

}  // namespace

const uint8_t* GetShadowMixingTable(int image, int shadow) {
    // Shadow image 0 means no mixing table.
    if (shadow == 0) return nullptr;
    StickGlobPair(kGlobImages, shadow, kGlobImages, image);
    UnstickGlobPair(kGlobImages, shadow, kGlobImages, image);
    const uint8_t* xmap = GetWizXMap(kGlobImages, shadow);
    // The table starts after the XMAP block's header.
    return xmap ? xmap + kBlockHeaderSize : nullptr;
}

int WarpImage(int image, int state, const Point* points, int32_t flags, int32_t transparent, const Rect* clip,
              const BitmapRef* target, const uint8_t* paletteMap, const uint8_t* table) {
    WizHeader h;
    const bool hasHeader = ReadWizHeader(kGlobImages, image, state, h);
    return WarpImageWithHeader(hasHeader ? &h : nullptr, image, state, points, flags, transparent, clip,
                               target, paletteMap, table);
}

int WarpImageWithHeader(const WizHeader* header, int image, int state, const Point* points, int32_t flags,
                        int32_t transparent, const Rect* clip, const BitmapRef* target,
                        const uint8_t* paletteMap, const uint8_t* table) {
    // The source: the raw pixels as they are, or the state drawn as it looks.
    const WizHeader h = header ? *header : WizHeader{};
    BitmapRef src{};
    uint8_t* buffer = nullptr;
    // Only an uncompressed state with no palette map and no remap or mirror flag is warped
    // straight from its stored pixels.
    if (!header || h.compression != kWizRaw || paletteMap ||
        (flags & (kWizFlagRemap | kWizFlagMirrorX | kWizFlagMirrorY))) {
        // Only the look flags are kept, plus the new-buffer flag, so the draw returns its own
        // buffer instead of drawing to a screen.
        const int32_t look = (flags & kLookFlags) | kWizFlagNewBuffer;
        if (header) {
            // The size is checked before the buffer is made for it.
            CheckWarpSource(h.width, h.height);
            buffer = DrawWizImageWithHeader(h, kGlobImages, image, state, 0, 0, nullptr, look, nullptr,
                                            paletteMap);
        } else {
            // Without a header the draw reports it.
            buffer = DrawWizImage(kGlobImages, image, state, 0, 0, 0, nullptr, look, nullptr, paletteMap);
        }
        if (!buffer) return 0;
        src = BitmapRef{buffer, h.width, h.height};
    } else {
        uint8_t* pixels = GetWizRawPixels(kGlobImages, image, state);
        // The raw path makes no buffer, so there is nothing to free before this error.
        if (!pixels) DRISKERROR("%s %d missing data", GlobTypeName(kGlobImages), image);
        src = BitmapRef{pixels, h.width, h.height};
    }
    // The corners run top-left, top-right, bottom-right, bottom-left and pair with points in that
    // order.
    const Point corners[4] = {
        {0, 0}, {src.width - 1, 0}, {src.width - 1, src.height - 1}, {0, src.height - 1}};

    // The destination, taken after the buffer draw, which may move the
    // screen buffers.
    BitmapRef dst{};
    if (target) {
        dst = *target;
    } else {
        // Without the foreground flag, the screen's background is the destination.
        GetScreenBitmap(dst, (flags & kWizFlagForeground) == 0);
        if (!dst.pixels) {
            // The drawn buffer is freed before the error is raised.
            if (buffer) PM_free(buffer);
            DRISKERROR("Missing drawing buffer?");
        }
    }

    int drawn;
    // A mixing table takes precedence over the clip choice; that path gets the clip but not the
    // transparent colour.
    if (table)
        drawn = WarpBitmapThroughTable(dst, points, src, corners, 4, clip, table);
    else if (clip)
        drawn = WarpImageClipped(dst, points, src, corners, 4, transparent, *clip);
    else
        drawn = WarpImageUnclipped(dst, points, src, corners, 4, transparent);
    // Only a buffer this function drew is freed; raw pixels belong to the image glob.
    if (buffer) PM_free(buffer);

    // The box of all four points, unclipped, is shown, and only for screen 0 and only when
    // something was drawn.
    if (drawn && !target) {
        Point min, max;
        GetPointsBounds(min, max, points, 4);
        ShowScreenRect(Rect{min.x, min.y, max.x, max.y}, (flags & kWizFlagForeground) != 0);
    }
    return drawn;
}

int WarpImageToPolygon(int image, int state, int32_t id, int32_t flags, int32_t transparent,
                       const BitmapRef* target, const uint8_t* paletteMap, int shadow) {
    const PolygonSlot* slot = nullptr;
    // The search stops at the first slot with the id; id 0 never matches, so it ends in the error
    // below.
    for (int n = 0; n < kMaxPolygons && !slot && id != 0; ++n)
        if (GetPolygonSlot(n).id == id) slot = &GetPolygonSlot(n);
    if (!slot) DRISKERROR("Polygon %d not defined", id);
    // The slot must hold exactly kPolygonPoints points.
    CheckRange("Invalid point count", slot->pointCount, kPolygonPoints, kPolygonPoints);
    const Point points[4] = {slot->points[0], slot->points[1], slot->points[2], slot->points[3]};
    const uint8_t* table = GetShadowMixingTable(image, shadow);
    return WarpImage(image, state, points, flags, transparent, nullptr, target, paletteMap, table);
}
