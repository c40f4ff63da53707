// Pixel kernels over 8-bit buffers: the clipping rule that the run-length and
// raw drawers share, the clipped run-length image drawers, raw rectangle blits
// and the row loop of the masked copy. Every kernel is handed its buffers; none
// keeps state or allocates.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gfx/pixel_buffers.h"
#include "core/rect.h"

// Places a w x h image at (x, y) on a buffer of bufferWidth x bufferHeight:
// the destination rectangle (x, y, x + w - 1, y + h - 1) is cut to the clip
// rectangle, itself first cut to the buffer (the buffer alone without one), and
// the source rectangle (0, 0, w - 1, h - 1) loses as much on each side.
// Answers false, leaving both untouched, when nothing remains to draw.
bool ClipImagePlacement(int32_t bufferWidth, int32_t bufferHeight, const Rect* clip, int32_t x, int32_t y,
                        int32_t w, int32_t h, Rect& dst, Rect& src);

// A w x h run-length image at (x, y), clipped by the shared rule.
void DrawRleImageClipped(uint8_t* dst, RleCodes codes, int32_t width, int32_t height, int32_t x, int32_t y,
                         int32_t w, int32_t h, const Rect* clip);
// DecodeWizRleImage (rle_rows.h) called directly.
void DecodeRleImageAt(uint8_t* dst, int32_t pitch, Point point, RleCodes codes, const Rect& src);

// Copies the source rectangle to dst at dstPoint. A source rectangle with
// left > right or top > bottom is read backwards, which mirrors it. No
// clipping: the caller clips both rectangles to their bitmaps.
void BlitRawRect(const BitmapRef& dst, Point dstPoint, const BitmapRef& src, const Rect& srcRect);
// The same, leaving the destination alone under source pixels of colour
// transparent.
void BlitRawRectTransparent(const BitmapRef& dst, Point dstPoint, const BitmapRef& src, const Rect& srcRect,
                            int32_t transparent);
// Copies width x height bytes row by row, skipping source bytes of colour
// transparent, four bytes at a time; width is a multiple of 4.
void CopyRectTransparent(uint8_t* dst, int32_t dstPitch, const uint8_t* src, int32_t srcPitch, int32_t width,
                         int32_t height, uint8_t transparent);

// Row worker of the masked copy: copies source pixels to the destination where
// the mask row's codes are opaque, after passing skip pixels, for count pixels.
using MaskRowWorker = void (*)(uint8_t* dst, const uint8_t* src, const uint8_t* codes, const uint8_t* end,
                               int32_t skip, int32_t count, const void* workerArg);

// The row loop of the masked copies: passes the mask rows above maskRect by
// their byte counts, then hands each row of maskRect that is not empty to the
// worker with the destination at (dstRect.left, dstRect.top) and the source at
// srcPoint. Both move by their pitch per row, upwards when dstRect.top lies
// below dstRect.bottom (the rectangle is then walked from top to bottom in
// mask rows but from bottom to top in the buffers).
void DrawMaskCopyRows(uint8_t* dst, int32_t dstPitch, const Rect& dstRect, const uint8_t* src,
                      int32_t srcPitch, int32_t srcBytesPerPixel, Point srcPoint, RleCodes maskRows,
                      const Rect& maskRect, const void* workerArg, MaskRowWorker worker);
