#include "gfx/rle_row_decoders.h"

void DecodeWizRleRow(uint8_t* dst, const uint8_t* codes, const uint8_t* end, int32_t skip, int32_t count) {
    ForwardWriter w{dst, dst + count};
    WalkRleRowFast(codes, end, skip, count, w);
}

void DecodeWizRleRowMirrored(uint8_t* dst, const uint8_t* codes, const uint8_t* end, int32_t skip,
                             int32_t count) {
    MirroredWriter w{dst, dst - count};
    WalkRleRowFast(codes, end, skip, count, w);
}
