/*
 * Fits an image onto a buffer and drives masked copies over run-length mask rows.
 * ClipImagePlacement cuts the placement to the buffer and an optional clip, giving matching
 * destination and source rectangles. DrawMaskRowsPlaced mirrors the mask rectangle for flags 0x400
 * and 0x800, picks the start corner and worker, then hands over to DrawMaskCopyRows.
 * DrawMaskCopyRows passes the mask rows above the rectangle and calls the worker for each
 * non-empty row.
 */
#include "gfx/image_clip.h"

#include <algorithm>
#include <cstddef>

#include "gfx/rle_row_walk.h"

// Example: a 640x480 buffer, no clip, x = -10, w = 30 gives left -10 and right 19, so dst columns
// 0..19 and src columns 10..29.
bool ClipImagePlacement(int32_t bufferWidth, int32_t bufferHeight, const Rect* clip, int32_t x, int32_t y,
                        int32_t w, int32_t h, Rect& dst, Rect& src) {
    // The image's far edges are worked out in 64 bits: x + w - 1 of an image
    // from a data file may not fit in 32.
    int64_t boundLeft = 0, boundTop = 0, boundRight = int64_t{bufferWidth} - 1,
            boundBottom = int64_t{bufferHeight} - 1;
    if (clip) {
        // A clip that misses the buffer is refused at once, before the bounds are narrowed to it.
        if (clip->left > boundRight || clip->top > boundBottom || clip->right < boundLeft ||
            clip->bottom < boundTop)
            return false;
        boundLeft = std::max<int64_t>(boundLeft, clip->left);
        boundTop = std::max<int64_t>(boundTop, clip->top);
        boundRight = std::min<int64_t>(boundRight, clip->right);
        boundBottom = std::min<int64_t>(boundBottom, clip->bottom);
    }
    const int64_t left = x, top = y, right = int64_t{x} + w - 1, bottom = int64_t{y} + h - 1;
    const int64_t dl = std::max(left, boundLeft), dt = std::max(top, boundTop);
    const int64_t dr = std::min(right, boundRight), db = std::min(bottom, boundBottom);
    // An empty intersection returns false with dst and src left as they were.
    if (dl > dr || dt > db) return false;
    dst = Rect{static_cast<int32_t>(dl), static_cast<int32_t>(dt), static_cast<int32_t>(dr),
               static_cast<int32_t>(db)};
    // Each source edge moves in by what its destination edge lost: the left edge by dl - left, the
    // right edge by right - dr from w - 1.
    src = Rect{static_cast<int32_t>(dl - left), static_cast<int32_t>(dt - top),
               static_cast<int32_t>(int64_t{w} - 1 - (right - dr)),
               static_cast<int32_t>(int64_t{h} - 1 - (bottom - db))};
    return true;
}

void DrawMaskCopyRows(uint8_t* dst, int32_t dstPitch, const Rect& dstRect, const uint8_t* src,
                      int32_t srcPitch, int32_t srcBytesPerPixel, Point srcPoint, RleCodes maskRows,
                      const Rect& maskRect, const void* workerArg, MaskRowWorker worker) {
    // A null pointer means the mask data ends before maskRect.top, so nothing is drawn.
    const uint8_t* p = SkipRleRows(maskRows, maskRect.top);
    if (!p) return;
    const bool upwards = dstRect.top > dstRect.bottom;
    const ptrdiff_t dstStep = upwards ? -static_cast<ptrdiff_t>(dstPitch) : dstPitch;
    const ptrdiff_t srcStep = upwards ? -static_cast<ptrdiff_t>(srcPitch) : srcPitch;
    // With an upward walk, dstRect.top holds the bottom row, so out starts there and steps back by
    // the pitch.
    uint8_t* out = dst + static_cast<ptrdiff_t>(dstRect.top) * dstPitch + dstRect.left;
    const uint8_t* in = src + static_cast<ptrdiff_t>(srcPoint.y) * srcPitch +
                        static_cast<ptrdiff_t>(srcPoint.x) * srcBytesPerPixel;
    const int32_t count = maskRect.right - maskRect.left + 1;
    // The row count comes from maskRect, not dstRect, whose top and bottom may be swapped and
    // whose width may be a single column.
    for (int32_t r = 0; r <= maskRect.bottom - maskRect.top; ++r) {
        const uint8_t* rowCodes;
        const uint8_t* rowEnd;
        // Mask data that runs out early ends the copy, leaving later rows undrawn.
        if (!NextRleRow(p, maskRows.end, rowCodes, rowEnd)) return;
        if (rowCodes != rowEnd)
            worker(out + r * dstStep, in + r * srcStep, rowCodes, rowEnd, maskRect.left, count, workerArg);
    }
}

void DrawMaskRowsPlaced(uint8_t* dst, int32_t pitch, const uint8_t* src, RleCodes maskRows, const Rect& d,
                        Rect m, int32_t maskWidth, int32_t maskHeight, int32_t flags, const void* workerArg,
                        MaskRowWorker forward, MaskRowWorker mirrored) {
    // The mask rectangle is mirrored within the whole mask, so the rows and columns read are the
    // ones that land on d once flipped.
    if (flags & kWizFlagMirrorX) MirrorRectX(m, Rect{0, 0, maskWidth - 1, maskHeight - 1});
    if (flags & kWizFlagMirrorY) MirrorRectY(m, Rect{0, 0, maskWidth - 1, maskHeight - 1});
    // The worker starts at the rectangle's first pixel of its first row: the
    // right edge with 0x400, the bottom row (rectangle walked upwards) with
    // 0x800. The source is read at the same place.
    const int32_t startX = (flags & kWizFlagMirrorX) ? d.right : d.left;
    // Only the start column matters to the row loop; for a y flip, top and bottom are swapped so
    // DrawMaskCopyRows walks upwards.
    const Rect rowRect = (flags & kWizFlagMirrorY) ? Rect{startX, d.bottom, startX, d.top}
                                                   : Rect{startX, d.top, startX, d.bottom};
    // The source shares the destination's pitch at one byte per pixel and is read at the same
    // point.
    DrawMaskCopyRows(dst, pitch, rowRect, src, pitch, 1, Point{startX, rowRect.top}, maskRows, m, workerArg,
                     (flags & kWizFlagMirrorX) ? mirrored : forward);
}
