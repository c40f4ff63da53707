/*
 * Allocates and frees palette records through the tool memory layer, and fills them from the
 * shared default table.
 */
#include "Libs/Orbenlib/raw_palette.h"

#include <cstring>

#include "Libs/Orbenlib/toolmem.h"

RawPalette* RAWPAL_New() {
    return static_cast<RawPalette*>(TOOLMEM_Calloc(1, sizeof(RawPalette), "RAWPAL"));
}

void RAWPAL_Free(RawPalette* p) {
    TOOLMEM_Free(p);
}

void RAWPAL_SetDefault(RawPalette* p) {
    std::memcpy(p->rgb, kDefaultPalette.data(), sizeof p->rgb);
}
