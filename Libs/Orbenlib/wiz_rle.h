// Draws run-length images (the interpreter's row format, decoded by the row
// decoders the library shares with it) into RawBitmaps, clipped and
// mirrored.
#pragma once

#include <cstdint>

#include "Libs/Orbenlib/raw_bitmap.h"
#include "Libs/Orbenlib/toolrect.h"

// Draw flags of the library's image draws. Other bits pass through and have
// no effect here.
inline constexpr uint32_t WIZ_FLAG_MIRROR_X = 0x10;  // mirror left-right
inline constexpr uint32_t WIZ_FLAG_MIRROR_Y = 0x20;  // mirror top-bottom

// A run-length image: its size and its rows, from the first row's count word
// to the end of the data that holds them (no row is read past end).
struct WizRleImage {
    int32_t width;
    int32_t height;
    const uint8_t* rows;
    const uint8_t* end;
};

// Writes count pixels of a row's codes [codes, end) from dst on (leftward
// for a mirrored decoder, dst then being the rightmost pixel) after passing
// skip pixels; extra is the draw's own value for decoders that need one.
using WizRleRowDecoder = void (*)(uint8_t* dst, const uint8_t* codes, const uint8_t* end, int32_t skip,
                                  int32_t count, const void* extra);

// WIZRLE_DrawClipped with the shared forward and mirrored row decoders.
void WIZRLE_Draw(RawBitmap* target, const WizRleImage* image, int32_t x, int32_t y, const TOOLRECT* source,
                 const TOOLRECT* clip, uint32_t flags);
// Draws the source rectangle of the image (the whole image when none) with
// its top-left at (x, y), cut to the clip rectangle and the target (the
// target only when no clip is given); WIZ_FLAG_MIRROR_X draws it mirrored
// left-right with the mirrored decoder, WIZ_FLAG_MIRROR_Y upside down.
void WIZRLE_DrawClipped(RawBitmap* target, const WizRleImage* image, int32_t x, int32_t y,
                        const TOOLRECT* source, const TOOLRECT* clip, const void* extra, uint32_t flags,
                        WizRleRowDecoder forward, WizRleRowDecoder mirrored);
// The row loop: passes s.top rows, then decodes rows s.top..s.bottom, each's
// pixels s.left..s.right, to destination rows from d.top on (down, or up when
// d.bottom < d.top), starting at column d.left. Empty rows draw nothing; a
// row table that ends before s.bottom stops the draw there.
void WIZRLE_DrawRows(uint8_t* pixels, int32_t stride, const TOOLRECT* d, const WizRleImage* image,
                     const TOOLRECT* s, const void* extra, WizRleRowDecoder decoder);
