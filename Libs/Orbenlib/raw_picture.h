// A bitmap with its palette, as the picture loaders return them. The
// picture owns both; either may be none.
#pragma once

#include <cstdint>

#include "Libs/Orbenlib/raw_bitmap.h"
#include "Libs/Orbenlib/raw_palette.h"

struct RawPicture {
    RawBitmap* bitmap;
    RawPalette* palette;
};

// A picture of a zeroed bitmap and a zeroed palette; none when any
// allocation fails (nothing is then left allocated) or the size is refused
// as by RAWBITM_New.
RawPicture* RAWPICT_New(int32_t width, int32_t height);
// A picture that takes over bitmap and palette; none when memory is short,
// and the parts then stay with the caller.
RawPicture* RAWPICT_FromParts(RawBitmap* bitmap, RawPalette* palette);
// Frees the bitmap and the palette where present, then the record.
void RAWPICT_Free(RawPicture* pic);
