/*
 * Builds and frees picture records that own a bitmap and a palette. RAWPICT_New makes both parts,
 * while RAWPICT_FromParts wraps parts made elsewhere.
 */
#include "Libs/Orbenlib/raw_picture.h"

#include "Libs/Orbenlib/toolmem.h"

RawPicture* RAWPICT_New(int32_t width, int32_t height) {
    RawPicture* pic = static_cast<RawPicture*>(TOOLMEM_Calloc(1, sizeof(RawPicture), "RAWPICT"));
    if (!pic) return nullptr;
    pic->palette = RAWPAL_New();
    // A failed palette skips the bitmap, and the zeroed record leaves any part not made null for
    // RAWPICT_Free.
    pic->bitmap = pic->palette ? RAWBITM_New(width, height) : nullptr;
    if (!pic->bitmap) {
        RAWPICT_Free(pic);
        return nullptr;
    }
    return pic;
}

RawPicture* RAWPICT_FromParts(RawBitmap* bitmap, RawPalette* palette) {
    RawPicture* pic = static_cast<RawPicture*>(TOOLMEM_Calloc(1, sizeof(RawPicture), "RAWPICT"));
    if (!pic) return nullptr;
    pic->bitmap = bitmap;
    pic->palette = palette;
    return pic;
}

void RAWPICT_Free(RawPicture* pic) {
    if (!pic) return;
    RAWBITM_Free(pic->bitmap);
    RAWPAL_Free(pic->palette);
    TOOLMEM_Free(pic);
}
