// 8-bit bitmaps in memory: rows top-down, stride = width, a palette index a
// pixel.
#pragma once

#include <cstdint>

#include "Libs/Orbenlib/toolrect.h"

struct RawBitmap {
    int32_t width;
    int32_t height;
    int32_t size;  // width * height
    uint8_t* pixels;
};

// A new bitmap with every pixel 0; none when width or height is below 1,
// when width x height passes 2^31 - 1, or when memory is short (nothing is
// then left allocated).
RawBitmap* RAWBITM_New(int32_t width, int32_t height);
void RAWBITM_Free(RawBitmap* b);
void RAWBITM_Fill(RawBitmap* b, uint8_t colour);
// Fills r cut to the bitmap; nothing when they do not overlap.
void RAWBITM_FillRect(RawBitmap* b, const TOOLRECT* r, uint8_t colour);
// Copies srcRect of src to dstRect of dst, both cut where dstRect leaves
// dst. The source rectangle must lie inside src.
void RAWBITM_CopyRect(RawBitmap* dst, const TOOLRECT* dstRect, const RawBitmap* src, const TOOLRECT* srcRect);
// The same with mirroring: a source rectangle whose left is right of its
// right copies each row right to left, one whose top is below its bottom
// takes the rows upward. The destination always runs left to right and top
// to bottom.
void RAWBITM_CopyRectMirrored(RawBitmap* dst, const TOOLRECT* dstRect, const RawBitmap* src,
                              const TOOLRECT* srcRect);
// The whole of src with its top-left corner at (x, y) of dst.
void RAWBITM_Blit(RawBitmap* dst, int32_t x, int32_t y, const RawBitmap* src);

// The mirrored row copy: dst[i] = last[-i] for i in 0..count-1. The chosen
// kernel is the widest the processor has; the others are here for the tests.
void RAWBITM_ReverseRow(uint8_t* dst, const uint8_t* last, int32_t count);
void RAWBITM_ReverseRowPlain(uint8_t* dst, const uint8_t* last, int32_t count);
void RAWBITM_ReverseRowSsse3(uint8_t* dst, const uint8_t* last, int32_t count);
void RAWBITM_ReverseRowAvx2(uint8_t* dst, const uint8_t* last, int32_t count);
bool RAWBITM_HasSsse3();
bool RAWBITM_HasAvx2();
