// Pixel kernels over 8-bit buffers: the clipped run-length image drawers, raw
// rectangle blits and the masked copies (clipped and laid out by the rules of
// image_clip.h). Every kernel is handed its buffers; none allocates, and
// none keeps state but the pixel queries, which find their row through the
// row index (rle_row_index.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/rect.h"
#include "gfx/pixel_buffers.h"

// A w x h run-length image at (x, y), clipped by the shared rule.
void DrawRleImageClipped(uint8_t* dst, RleCodes codes, int32_t width, int32_t height, int32_t x, int32_t y,
                         int32_t w, int32_t h, const Rect* clip);
// DecodeWizRleImage (rle_rows.h) called directly.
void DecodeRleImageAt(uint8_t* dst, int32_t pitch, Point point, RleCodes codes, const Rect& src);
// DrawRleImageClipped with the opaque pixels (fill and literal runs) through
// a 256-byte remap table.
void DrawRleRemapClipped(uint8_t* dst, RleCodes codes, int32_t width, int32_t height, int32_t x, int32_t y,
                         int32_t w, int32_t h, const Rect* clip, const uint8_t* remap);
// Mask modes of DrawRleMaskClipped: leave the bits, clear them, set them.
inline constexpr int32_t kMaskLeave = 0;
inline constexpr int32_t kMaskClear = 1;
inline constexpr int32_t kMaskSet = 2;
// A w x h run-length image at (x, y) on a one-bit mask of width x height
// pixels (width / 8 bytes a row, bit 7 the leftmost pixel), clipped by the
// shared rule: transparent runs apply transparentMode to their bits, fill and
// literal runs opaqueMode.
void DrawRleMaskClipped(uint8_t* mask, RleCodes codes, int32_t width, int32_t height, int32_t x, int32_t y,
                        int32_t w, int32_t h, const Rect* clip, int32_t transparentMode, int32_t opaqueMode);
// DecodeRleImageAt with each opaque pixel p over the destination pixel d
// written as table[p * 256 + d] (a 65536-byte table); no clipping.
void DrawRleThroughTable(uint8_t* dst, int32_t pitch, Point point, RleCodes codes, const Rect& src,
                         const uint8_t* table);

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

// Pixel queries on a w x h run-length image. A pixel outside the image, or
// one that a row cut short by the data's end does not reach, is transparent.
// 1 when pixel (x, y) is opaque, else 0.
int32_t RleHitTest(RleCodes codes, int32_t x, int32_t y, int32_t w, int32_t h);
// The colour of pixel (x, y); defaultColour when it is transparent.
int32_t RleGetPixel(RleCodes codes, int32_t x, int32_t y, int32_t w, int32_t h, int32_t defaultColour);
// Adds, per colour, the opaque pixels of rect into counts[256].
void RleHistogram(uint32_t* counts, RleCodes codes, const Rect& rect);

// Raw blits through tables, with BlitRawRect's rectangles and mirroring:
// destination := table[source * 256 + destination] (65536-byte table);
void BlitRawRectTable(const BitmapRef& dst, Point dstPoint, const BitmapRef& src, const Rect& srcRect,
                      const uint8_t* table);
// destination := table[source] (256-byte table);
void BlitRawRectRemap(const BitmapRef& dst, Point dstPoint, const BitmapRef& src, const Rect& srcRect,
                      const uint8_t* table);
// the same, leaving the destination alone under the transparent colour.
void BlitRawRectRemapTransparent(const BitmapRef& dst, Point dstPoint, const BitmapRef& src,
                                 const Rect& srcRect, const uint8_t* table, int32_t transparent);

// A srcWidth x srcHeight raw image at (x, y) on a width x height buffer,
// clipped by the shared rule. Flag 0x400 mirrors it left to right, 0x800 top
// to bottom (the clipped source rectangle is mirrored inside the image and
// read backwards into the same destination rectangle). With a table: flag 2
// makes it a remap table (the transparent colour skipped unless it is -1),
// otherwise it is a mixing table; without one, the transparent colour (-1:
// none) is skipped.
void DrawRawImage(uint8_t* dst, const uint8_t* src, int32_t width, int32_t height, int32_t x, int32_t y,
                  int32_t srcWidth, int32_t srcHeight, const Rect* clip, int32_t flags, const uint8_t* table,
                  int32_t transparent);

// The row loops DrawRawImage runs: the plain ones, a pixel (or a word) at a
// time, and on processors with AVX-512 and its byte permutes 64 pixels at a
// time (the quickest one the processor has is the one it takes).
enum class RawImageKernel { kPlain, kVector512 };
bool IsRawImageKernelAvailable(RawImageKernel kernel);
// DrawRawImage with the given row loops (an available kernel). An image
// drawn into its own buffer always takes the plain ones.
void DrawRawImageWithKernel(RawImageKernel kernel, uint8_t* dst, const uint8_t* src, int32_t width,
                            int32_t height, int32_t x, int32_t y, int32_t srcWidth, int32_t srcHeight,
                            const Rect* clip, int32_t flags, const uint8_t* table, int32_t transparent);

// The source turned a quarter turn clockwise with its top-left at (x, y): of
// the source's bounds (cut to srcClip), pixel (u, v) from the top-left lands
// at (x + rows - 1 - v, y + u); only pixels inside the destination's bounds
// (cut to dstClip) are written. The mirrors apply to the source first.
void DrawRawRotatedOpaque(const BitmapRef& dst, int32_t x, int32_t y, const BitmapRef& src,
                          const Rect* srcClip, const Rect* dstClip, bool mirrorX, bool mirrorY);
// The same, leaving the destination alone under the transparent colour.
void DrawRawRotatedTransparent(const BitmapRef& dst, int32_t x, int32_t y, const BitmapRef& src,
                               const Rect* srcClip, const Rect* dstClip, bool mirrorX, bool mirrorY,
                               int32_t transparent);

// defaultColour outside the bitmap.
int32_t GetBitmapPixel(const BitmapRef& ref, int32_t x, int32_t y, int32_t defaultColour);
// Nothing outside the bitmap.
void PutBitmapPixel(const BitmapRef& ref, int32_t x, int32_t y, int32_t colour);
// A Bresenham line from (x1, y1) to (x2, y2), the start written first; a
// point is written only inside clip and the bitmap. The points outside are
// passed arithmetically, so a line's cost is its visible part.
void DrawBitmapLine(const BitmapRef& ref, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const Rect& clip,
                    int32_t colour);
// Fills rows top..bottom (none when bottom < top) of columns left..right, only
// column left when right - left + 1 is below 2; cut to the bitmap.
void FillBitmapBox(const BitmapRef& ref, int32_t left, int32_t top, int32_t right, int32_t bottom,
                   int32_t colour);
void FillBitmapRect(const BitmapRef& ref, const Rect& rect, int32_t colour);

// Mask-copy rows (count word, then codes: bit 0 set = skip code >> 1 pixels,
// clear = copy code >> 1 pixels of the source at the same place), as row
// workers of DrawMaskCopyRows; the mirrored one moves leftwards.
void MaskRowsCopyRow(uint8_t* dst, const uint8_t* src, const uint8_t* codes, const uint8_t* end, int32_t skip,
                     int32_t count, const void* workerArg);
void MaskRowsCopyRowMirrored(uint8_t* dst, const uint8_t* src, const uint8_t* codes, const uint8_t* end,
                             int32_t skip, int32_t count, const void* workerArg);
// Copies source pixels to the destination where the maskWidth x maskHeight
// mask-copy rows, placed at (x, y), clipped by the shared rule and flipped by
// flags 0x400 and 0x800, say so. Draws nothing unless the source is 8 bits
// per pixel and of the destination's width and height.
void DrawSourceThroughMask(uint8_t* dst, RleCodes maskRows, int32_t width, int32_t height, const uint8_t* src,
                           int32_t srcWidth, int32_t srcHeight, int32_t srcBits, int32_t x, int32_t y,
                           int32_t maskWidth, int32_t maskHeight, const Rect* clip, int32_t flags);
