// Run-length image rows: the row decoders and the draws built on them.
//
// The row format and the two plain row decoders, DecodeWizRleRow and
// DecodeWizRleRowMirrored, are in rle_row_decoders.h, shared with the front
// ends' image library.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/rect.h"
#include "gfx/image_clip.h"
#include "gfx/pixel_buffers.h"
#include "gfx/rle_row_decoders.h"

// Draw flags of the run-length draws (the flips, kWizFlagMirrorX and
// kWizFlagMirrorY, are in image_clip.h).
inline constexpr int32_t kWizFlagRemap =
    2;  // the table is a 256-byte remap table, else a 65536-byte mixing table

// Down a column from dst, stepping by step bytes (negative: upwards): pixel p.
void DecodeWizRleRowToColumn(uint8_t* dst, const uint8_t* codes, const uint8_t* end, int32_t skip,
                             int32_t count, ptrdiff_t step);
// table[p] (256-byte table).
void RemapRleRow(uint8_t* dst, const uint8_t* codes, const uint8_t* end, int32_t skip, int32_t count,
                 const uint8_t* table);
void RemapRleRowMirrored(uint8_t* dst, const uint8_t* codes, const uint8_t* end, int32_t skip, int32_t count,
                         const uint8_t* table);
void RemapRleColumn(uint8_t* dst, const uint8_t* codes, const uint8_t* end, int32_t skip, int32_t count,
                    const uint8_t* table, ptrdiff_t step);
// table[p * 256 + d], d the destination pixel (65536-byte table).
void TranslateRleRow(uint8_t* dst, const uint8_t* codes, const uint8_t* end, int32_t skip, int32_t count,
                     const uint8_t* table);
void TranslateRleRowMirrored(uint8_t* dst, const uint8_t* codes, const uint8_t* end, int32_t skip,
                             int32_t count, const uint8_t* table);
void TranslateRleColumn(uint8_t* dst, const uint8_t* codes, const uint8_t* end, int32_t skip, int32_t count,
                        const uint8_t* table, ptrdiff_t step);
// Mask rows: the source pixel at the same position wherever the mask is
// opaque, whatever its colour. The mirrored worker moves dst and src leftwards
// together. The worker argument is not used.
void MaskCopyRow(uint8_t* dst, const uint8_t* src, const uint8_t* codes, const uint8_t* end, int32_t skip,
                 int32_t count, const void* workerArg);
void MaskCopyRowMirrored(uint8_t* dst, const uint8_t* src, const uint8_t* codes, const uint8_t* end,
                         int32_t skip, int32_t count, const void* workerArg);

// Decodes the rectangle src of the image to the point at (dst + point.y * pitch
// + point.x), with no clipping: the caller sees to it that the rectangle lands
// inside the buffer and inside the image's width.
void DecodeWizRleImage(uint8_t* dst, int32_t pitch, Point point, RleCodes codes, const Rect& src);
// The same with each opaque pixel p through table: table[p] with flag 2
// (a 256-byte remap table), else table[p * 256 + d], d the pixel under it.
void DecodeWizRleImageWithTable(uint8_t* dst, int32_t pitch, Point point, RleCodes codes, const Rect& src,
                                const uint8_t* table, int32_t flags);

// Draws a width x height run-length image with its top-left at (x, y) into a
// dstWidth x dstHeight buffer, clipped to it and to clip. Flags 0x400 and 0x800
// mirror it in x and y. A palette map other than the current palette's own
// becomes a remap table; otherwise a given table is a remap table (flag 2) or a
// mixing table.
void DrawWizRle(uint8_t* dst, RleCodes codes, int32_t dstWidth, int32_t dstHeight, int32_t x, int32_t y,
                int32_t width, int32_t height, const Rect* clip, int32_t flags, const uint8_t* table,
                const uint8_t* paletteMap);
// The forms of the draw without a table that decode its rows left to right:
// the fast walk of DecodeWizRleRow (a jump on each literal's length, quickest
// where lengths repeat), and on processors with AVX-512 every code's pixels
// moved by one masked load and store (no branch on the length, quickest on
// pictures, where they vary), the form DrawWizRle uses where it is available.
enum class FlatRleForm { kWalk, kMasked };
bool IsFlatRleFormAvailable(FlatRleForm form);
void DrawWizRleAs(FlatRleForm form, uint8_t* dst, RleCodes codes, int32_t dstWidth, int32_t dstHeight,
                  int32_t x, int32_t y, int32_t width, int32_t height, const Rect* clip, int32_t flags,
                  const uint8_t* table, const uint8_t* paletteMap);
// The same turned 90 degrees clockwise: the image covers (x, y, x + height - 1,
// y + width - 1); source row r goes to column x + height - 1 - r. The flips
// apply before the turn. Not in builds without the turned and masked draws.
void DrawWizRleRotated(uint8_t* dst, RleCodes codes, int32_t dstWidth, int32_t dstHeight, int32_t x,
                       int32_t y, int32_t width, int32_t height, const Rect* clip, int32_t flags,
                       const uint8_t* table, const uint8_t* paletteMap);
// The forms of the turned draw without a table: down the destination's
// columns one source row at a time (the form the others are checked
// against), and 32 rows at a time through transposed tiles: the rows decoded
// by DecodeWizRleRow and the tiles moved with SSE2, or the rows decoded four
// at a time through AVX-512 masked moves and the tiles moved with AVX2 (on
// processors that have them; the quickest form available is the one used).
enum class TurnedRleForm { kColumns, kBanded, kBandedMasked };
bool IsTurnedRleFormAvailable(TurnedRleForm form);
void DrawWizRleRotatedAs(TurnedRleForm form, uint8_t* dst, RleCodes codes, int32_t dstWidth,
                         int32_t dstHeight, int32_t x, int32_t y, int32_t width, int32_t height,
                         const Rect* clip, int32_t flags, const uint8_t* table, const uint8_t* paletteMap);
// Copies source pixels into the destination wherever the run-length mask
// image, placed at (x, y) and clipped and flipped as by DrawWizRle, is opaque.
// Draws nothing unless the source is 8 bits per pixel and of the destination's
// size. Not in builds without the turned and masked draws.
void DrawMaskedSourceImage(uint8_t* dst, RleCodes mask, int32_t dstWidth, int32_t dstHeight,
                           const uint8_t* src, int32_t srcWidth, int32_t srcHeight, int32_t srcBitsPerPixel,
                           int32_t x, int32_t y, int32_t maskWidth, int32_t maskHeight, const Rect* clip,
                           int32_t flags, int32_t extra);
