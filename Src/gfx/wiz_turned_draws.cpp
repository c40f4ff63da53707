/*
 * Draws an image state turned, scaled or through a mask. DrawWizRotatedScaled turns the image's
 * four corners about its centre; in builds with the newer draws and at scale 256, angles 0 and 180
 * go to DrawWizImage with 180 as both flips, and 90 and 270 go to DrawWizRotated90. Every other
 * case warps the image onto the four corners. DrawWizMasked copies pixels of a raw source image,
 * sized as the destination, wherever a mask image's rows allow. Destinations are taken late
 * because loading an image can move the screen buffers.
 */
#include "gfx/wiz_turned_draws.h"

#include <algorithm>

#include "core/build_profile.h"
#include "core/error_report.h"
#include "gfx/buffer_draw.h"
#include "gfx/image_warp.h"
#include "gfx/pixel_kernels.h"
#include "gfx/polygons.h"
#include "gfx/rle_rows.h"
#include "gfx/warp.h"
#include "gfx/wiz_draw.h"
#include "gfx/wiz_image.h"
#include "script/system_vars.h"
#include "script/variables.h"
#include "store/block_finder.h"
#include "store/globs.h"
#include "system/tracked_memory.h"

namespace {

constexpr int32_t kUnscaled = 256;
constexpr int32_t kBothFlips = kWizFlagMirrorX | kWizFlagMirrorY;

int32_t ClampToInt32(int64_t v) {
    // Values beyond int32 are held at INT32_MIN or INT32_MAX instead of wrapping.
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// The w x h rectangle at (x, y), its far edges held at the int32 ends.
Rect PlacedRect(int32_t x, int32_t y, int32_t w, int32_t h) {
    // Right and bottom are inclusive, so a 0 x 0 image gives right = x - 1, an empty rectangle.
    return Rect{x, y, ClampToInt32(int64_t{x} + w - 1), ClampToInt32(int64_t{y} + h - 1)};
}

// The target, else screen 0's pixel buffer (flag 16) or background; false
// when screen 0 has no such buffer.
bool DrawDestination(const BitmapRef* target, int32_t flags, BitmapRef& dst) {
    if (target) {
        dst = *target;
        return true;
    }
    // The background is asked for unless flag 16 is set; a null pixel pointer means screen 0 has
    // no such buffer.
    GetScreenBitmap(dst, (flags & kWizFlagForeground) == 0);
    return dst.pixels != nullptr;
}

WizHeader RequireStateHeader(int image, int state) {
    WizHeader h;
    if (!ReadWizHeader(kGlobImages, image, state, h))
        DRISKERROR("%s %d state %d missing header", GlobTypeName(kGlobImages), image, state);
    return h;
}

// Bits per pixel of a raw compression; 0 for any other.
int RawBitsPerPixel(int32_t compression) {
    switch (compression) {
        case kWizRaw:
            return 8;
        case kWizRaw16:
            return 16;
        case kWizRaw32:
            return 32;
        default:
            return 0;
    }
}

}  // namespace

void DrawWizRotated90(int image, int state, int32_t x, int32_t y, int shadow, int32_t angle, int32_t scale,
                      const Rect* clip, int32_t flags, const BitmapRef* target, const uint8_t* paletteMap) {
    const WizHeader h = RequireStateHeader(image, state);
    // The turned image is height pixels wide and width pixels high.
    const Rect turned = PlacedRect(x, y, h.height, h.width);
    Rect seen = turned;
    // A clip that misses the turned rectangle draws nothing; the draws themselves still clip
    // against clip.
    if (clip && !ClipRect(seen, *clip)) return;

    // The destination is taken after anything that may load the image and
    // so move the screen buffers.
    BitmapRef dst;
    if (h.compression == kWizRle) {
        const uint8_t* data = GetWizData(kGlobImages, image, state);
        if (!data) DRISKERROR("%s %d state %d missing data block", GlobTypeName(kGlobImages), image, state);
        if (!DrawDestination(target, flags, dst)) return;
        // Run-length states are drawn straight from their codes, given the unturned width and
        // height.
        DrawWizRleRotated(dst.pixels, GetWizRleCodes(data), dst.width, dst.height, x, y, h.width, h.height,
                          clip, flags, nullptr, paletteMap);
    } else {
        // Drawn as it looks into a buffer of its own, then copied turned.
        uint8_t* buffer = DrawWizImageWithHeader(
            h, kGlobImages, image, state, 0, 0, nullptr,
            (flags & (kWizFlagLoadPalette | kWizFlagRemap)) | kWizFlagNewBuffer, nullptr, paletteMap);
        // The buffer draw kept only flags 1 and 2 and added 32, so it answered a new buffer drawn
        // at (0, 0) without clip or target; mirrors and clip are applied in the turned copy.
        if (!buffer) return;
        if (!DrawDestination(target, flags, dst)) {
            // The buffer is freed on this path and after the copy, so it never outlives the call.
            PM_free(buffer);
            return;
        }
        const BitmapRef src{buffer, h.width, h.height};
        const int32_t transparent = GetGlobalVar(kVarTransparentColour);
        const bool mirrorX = flags & kWizFlagMirrorX, mirrorY = flags & kWizFlagMirrorY;
        // Variable 117 at -1 means no transparent colour, so the opaque copy is used.
        if (transparent == -1)
            DrawRawRotatedOpaque(dst, x, y, src, nullptr, clip, mirrorX, mirrorY);
        else
            DrawRawRotatedTransparent(dst, x, y, src, nullptr, clip, mirrorX, mirrorY, transparent);
        PM_free(buffer);
    }
    // The whole turned rectangle is shown, not its clipped part.
    if (!target) ShowScreenRect(turned, (flags & kWizFlagForeground) != 0);
}

void DrawWizRotatedScaled(int image, int state, int32_t x, int32_t y, int shadow, int32_t angle,
                          int32_t scale, const Rect* clip, int32_t flags, const BitmapRef* target,
                          const uint8_t* paletteMap) {
    const WizHeader h = RequireStateHeader(image, state);
    // The corners centred on the origin.
    const int32_t left = -(h.width / 2), right = h.width - h.width / 2 - 1;
    const int32_t top = -(h.height / 2), bottom = h.height - h.height / 2 - 1;
    Point points[4] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
    if (scale != kUnscaled)
        for (Point& p : points) {
            // Scale is in 256ths: 512 doubles, so corner -2 becomes -4; the 64-bit product keeps
            // large scales from overflowing.
            p.x = ClampToInt32(int64_t{p.x} * scale / kUnscaled);
            p.y = ClampToInt32(int64_t{p.y} * scale / kUnscaled);
        }
    if (angle != 0) RotatePoints(points, 4, angle);
    OffsetPoints(points, 4, x, y);

    if (scale == kUnscaled && Build().hasNewerImageDraws) {
        // Brings any angle into 0..359, negative ones included: -90 gives 270.
        const int32_t a = (angle % 360 + 360) % 360;
        Point min{}, max{};
        // At right angles the turned corners still form an axis-aligned rectangle, whose top-left
        // min is where the image is placed.
        if (a % 90 == 0) GetPointsBounds(min, max, points, 4);
        uint8_t* buffer = nullptr;
        switch (a) {
            case 0:
                buffer = DrawWizImage(kGlobImages, image, state, min.x, min.y, shadow, clip, flags, target,
                                      paletteMap);
                break;
            case 180:
                // Turning by 180 equals flipping both ways, so both mirror bits are toggled.
                buffer = DrawWizImage(kGlobImages, image, state, min.x, min.y, shadow, clip,
                                      flags ^ kBothFlips, target, paletteMap);
                break;
            case 90:
                DrawWizRotated90(image, state, min.x, min.y, shadow, angle, scale, clip, flags, target,
                                 paletteMap);
                return;
            case 270:
                // 270 is drawn as 90 with both mirror bits toggled.
                DrawWizRotated90(image, state, min.x, min.y, shadow, angle, scale, clip, flags ^ kBothFlips,
                                 target, paletteMap);
                return;
            default:
                break;
        }
        // Angles that are not multiples of 90 fall through to the warp below.
        if (a == 0 || a == 180) {
            // A buffer that flag 32 made has no taker here.
            if (buffer && (flags & kWizFlagNewBuffer)) PM_free(buffer);
            return;
        }
    }
    // The warp gets the shadow image's mixing table and variable 117 as its transparent colour.
    const uint8_t* table = GetShadowMixingTable(image, shadow);
    WarpImageWithHeader(&h, image, state, points, flags, GetGlobalVar(kVarTransparentColour), clip, target,
                        paletteMap, table);
}

void DrawWizMasked(int maskImage, int state, int32_t x, int32_t y, int sourceImage, int sourceState,
                   int32_t flags, int palette, const Rect* clip, const BitmapRef* target) {
    // Builds without the newer image draws make no masked draw at all.
    if (!Build().hasNewerImageDraws) return;
    // Both resident before any address is taken, the screen's included.
    StickGlobPair(kGlobImages, sourceImage, kGlobImages, maskImage);
    UnstickGlobPair(kGlobImages, sourceImage, kGlobImages, maskImage);
    BitmapRef dst;
    if (!DrawDestination(target, flags, dst)) return;
    Rect bounds;
    SetRectFromSize(bounds, dst.width, dst.height);
    // An empty destination, or a clip that misses it or leaves it empty, draws nothing; otherwise
    // bounds is the area the mask may touch.
    if (IsRectEmpty(bounds) || (clip && (!ClipRect(bounds, *clip) || IsRectEmpty(bounds)))) return;

    // The source: raw pixels of the destination's size, width x height
    // pixels of its depth.
    const WizHeader s = RequireWizHeader(kGlobImages, sourceImage, sourceState);
    const int bits = RawBitsPerPixel(s.compression);
    if (bits == 0) DRISKERROR("Source image %d must be uncompressed.", sourceImage);
    const uint8_t* sourceData = GetWizData(kGlobImages, sourceImage, sourceState);
    // The data must hold width x height pixels of bits / 8 bytes, counted in 64 bits: 320 x 200 at
    // 16 bits needs 128000 bytes after the header.
    if (!sourceData || s.width < 0 || s.height < 0 ||
        BlockSize(sourceData) - kBlockHeaderSize <
            uint64_t{uint32_t(s.width)} * uint32_t(s.height) * (bits / 8))
        DRISKERROR("Image %d missing data block", sourceImage);
    // Source pixels are read at the destination's own coordinates, so the two sizes must match
    // exactly.
    if (s.width != dst.width || s.height != dst.height)
        DRISKERROR("Source image %d and dest image size mismatch (%d,%d) need (%d,%d)", sourceImage, s.width,
                   s.height, dst.width, dst.height);

    const WizHeader m = RequireWizHeader(kGlobImages, maskImage, state);
    // Only run-length (1) and mask rows (7) are accepted; they pick the two draw routines below.
    if (m.compression != kWizRle && m.compression != kWizMaskRows)
        DRISKERROR("Mask image %d must be a maskable compression type.", maskImage);
    const uint8_t* maskData = GetWizData(kGlobImages, maskImage, state);
    if (!maskData) DRISKERROR("Image %d missing data block", maskImage);

    const Rect maskRect = PlacedRect(x, y, m.width, m.height);
    Rect seen = maskRect;
    // A mask placed wholly outside bounds draws nothing.
    if (!ClipRect(seen, bounds)) return;
    const uint8_t* src = sourceData + kBlockHeaderSize;
    const RleCodes codes = GetWizRleCodes(maskData);
    if (m.compression == kWizRle)
        DrawMaskedSourceImage(dst.pixels, codes, dst.width, dst.height, src, s.width, s.height, bits, x, y,
                              m.width, m.height, &bounds, flags, 0);
    else
        DrawSourceThroughMask(dst.pixels, codes, dst.width, dst.height, src, s.width, s.height, bits, x, y,
                              m.width, m.height, &bounds, flags);
    // Only draws to screen 0 without flag 32 update the screen, over the mask's whole placed
    // rectangle and not its clipped part.
    if (!target && !(flags & kWizFlagNewBuffer))
        ShowScreenRect(maskRect, (flags & (kWizFlagMarkOnly | kWizFlagForeground)) != 0);
}
